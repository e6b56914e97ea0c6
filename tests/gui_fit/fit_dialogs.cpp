// The selection dialogs, and the group and combination windows.
#include "dialogs/ui/add_ingredient_dialog.h"
#include "dialogs/ui/add_nutrient_dialog.h"
#include "dialogs/ui/choice_lists.h"
#include "dialogs/ui/group_windows.h"
#include "dialogs/ui/macro_value_dialog.h"
#include "dialogs/ui/name_match_dialog.h"
#include "fit_registry.h"

namespace zeva::fit {
namespace {

using namespace zeva::ui;

const std::vector<std::string> kChoices{"Etlik Piliç Başlangıç (0-10 gün)", "Yumurta Tavuğu (Yumurtlama)", "Süt Sığırı"};

int constraint_rows() { return int(formula::sb().constraints.size()); }

const bool fit_dialogs_registered = add({
    {"DATADLGSENSITIVESEARCH", [](Context&) -> QWidget* { return new DATADLGSENSITIVESEARCH(nullptr, false); }},
    {"BBESMADEKLE_DLG", [](Context&) -> QWidget* { return new BBESMADEKLE_DLG(nullptr); }},
    {"BCHOICE", [](Context&) -> QWidget* { return new BCHOICE(nullptr, "Hayvan türü seçiniz", kChoices); }},
    {"BMARKTOPBOT", [](Context&) -> QWidget* { return new BMARKTOPBOT(nullptr, "Hayvan türleri", kChoices); }},
    {"MBM_WIND", [](Context&) -> QWidget* { return new MBM_WIND(nullptr, "Ham Protein", "     18.500"); }},
    {"CB_HSEC", [](Context&) -> QWidget* {
       return new CB_HSEC(nullptr, "Soya Küspesi", {"Soya Küs. %44", "Soya Küs. %48", "Tam Yağlı Soya"});
     }},
    {"GRP_KMB_WIND", [](Context&) -> QWidget* {
       return new GRP_KMB_WIND(nullptr, GroupWindowOpening::adding(1, constraint_rows()));
     }},
    {"GRUP_KOMB_UYG_DLG", [](Context&) -> QWidget* { return new GRUP_KOMB_UYG_DLG(nullptr); }},
    {"GRUP_BELIR_DLG", [](Context&) -> QWidget* { return new GRUP_BELIR_DLG(nullptr, constraint_rows() + 1); }},
    {"KOMB_BELIR_DLG", [](Context&) -> QWidget* { return new KOMB_BELIR_DLG(nullptr, constraint_rows() + 1); }},
});

} // namespace
} // namespace zeva::fit
