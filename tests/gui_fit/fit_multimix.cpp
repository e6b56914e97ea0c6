// The multi-mix editors: the all-ingredient window over a small set, its
// dialogs, the set dialogs and the report-data dialogs of multi-mix mode.
#include <QMdiArea>
#include <QMdiSubWindow>

#include "editors/ui/all_ingredient_window.h"
#include "editors/ui/set_dialogs.h"
#include "editors/ui/set_report_dialogs.h"
#include "editors/ui/set_window_dialogs.h"
#include "fit_registry.h"
#include "formula/set_document.h"
#include "optimizer/set_table.h"
#include "platform/ui/shell_window.h"
#include "reports/mb_reports.h"
#include "support/formula_builder.h"

namespace zeva::fit {
namespace {

using namespace zeva::ui;

// Two feeds sharing soybean meal, opened as a set.
void open_small_set() {
  const std::vector<test::Nut> rows{{"AGIRLIK", "1", "", "", {1, 1}}, {"HP", "", "18", "", {8.5, 44}}};
  test::open_set_of({test::make_formula({{"Mısır", "5.0", "", "", "", true, 1, "70.000"},
                                         {"Soya Küspesi %44", "10.0", "", "", "", true, 3, "30.000"}},
                                        rows, "BR-1"),
                     test::make_formula({{"Arpa", "4.2", "", "", "", true, 2, "75.000"},
                                         {"Soya Küspesi %44", "10.5", "", "", "", true, 3, "25.000"}},
                                        rows, "BR-2")},
                    {"10", "20"});
  formula::mbset().CMBSETTANIM = "Ocak 2027";
  formula::clear_set_table(formula::mbset());
  formula::build_set_table(formula::mbset(), formula::set_cost_units(formula::mbset().merged));
}

const std::vector<mixes::ListRow> kFormulas{{"BR-1", "BR1.QXD"}, {"BR-2", "BR2.QXD"}, {"YUMURTA-UZUN-KOD", "YUMURTA_TAVUGU_1.QXD"}};

const bool fit_multimix_registered = add({
    {"OALL_ING_WIN", [](Context& c) -> QWidget* {
       open_small_set();
       auto* w = new OALL_ING_WIN(c.shell);
       c.shell->open_child(w);
       return w;
     }},
    // As four tiled windows leave it: a quarter of the canvas.
    {"OALL_ING_WIN_tiled", [](Context& c) -> QWidget* {
       open_small_set();
       auto* w = new OALL_ING_WIN(c.shell);
       QMdiSubWindow* sub = c.shell->open_child(w);
       sub->resize(sub->mdiArea()->viewport()->size() / 2);
       return w;
     }},
    {"MB_SYM_FMIKT_DLG", [](Context&) -> QWidget* {
       return new MB_SYM_FMIKT_DLG(nullptr, {{"BR-1", 3.0}, {"YUMURTA-UZUN-KOD", 12.345}});
     }},
    // The split of a solution the set was changed after: the note under the list.
    {"MB_SYM_FMIKT_DLG_outdated", [](Context&) -> QWidget* {
       return new MB_SYM_FMIKT_DLG(nullptr, {{"BR-1", 3.0}, {"YUMURTA-UZUN-KOD", 12.345}}, reports::kOutdatedSolution);
     }},
    {"BEN_HM_DLG", [](Context&) -> QWidget* { return new BEN_HM_DLG(nullptr, 3, "Soya Küspesi %44"); }},
    {"HMFIYAT_ARALIGI_WIN",
     [](Context&) -> QWidget* { return new HMFIYAT_ARALIGI_WIN(nullptr, "Soya Küspesi %44", "10.500"); }},
    {"KYF_KOD_SECIM", [](Context&) -> QWidget* { return new KYF_KOD_SECIM(nullptr, kFormulas); }},
    {"YENIDOSYAWINDOW", [](Context&) -> QWidget* { return new YENIDOSYAWINDOW(nullptr); }},
    {"FPROD_IMP_WIND", [](Context&) -> QWidget* {
       return new FPROD_IMP_WIND(nullptr, {{"BR-1", "10.000"}, {"YUMURTA-UZUN-KOD", "1.000"}});
     }},
    {"FEKLE_CIKAR_DWIN", [](Context&) -> QWidget* { return new FEKLE_CIKAR_DWIN(nullptr, kFormulas); }},
    {"FEKLE_DWIND", [](Context&) -> QWidget* { return new FEKLE_DWIND(nullptr, kFormulas); }},
    {"MB_RAPVERI_DLG",
     [](Context&) -> QWidget* { return new MB_RAPVERI_DLG(nullptr, {1, "Örnek Yem Fabrikası", "Zir. Müh."}); }},
    {"KYPARMGIR_WIN", [](Context&) -> QWidget* {
       reports::RAPORVERI p;
       p.CSKADIX = "Örnek Yem Fabrikası";
       p.CKYADIX = "Etlik Piliç Başlangıç";
       return new KYPARMGIR_WIN(nullptr, formula::sb(), p);
     }},
});

} // namespace
} // namespace zeva::fit
