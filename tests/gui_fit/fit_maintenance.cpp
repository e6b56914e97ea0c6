// The maintenance program's dialogs and windows.
#include <QFontMetrics>

#include "fit_registry.h"
#include "maintenance/conversion.h"
#include "maintenance/startup.h"
#include "maintenance/ui/animal_type_editor.h"
#include "maintenance/ui/dialogs.h"
#include "maintenance/matrix_table.h"
#include "maintenance/ui/column_math_dialog.h"
#include "maintenance/ui/ingredient_form.h"
#include "maintenance/ui/main_shell.h"
#include "maintenance/ui/matrix_editor.h"
#include "maintenance/ui/price_stock_dialog.h"
#include "maintenance/ui/nutrient_dialog.h"
#include "maintenance/ui/nutrient_editor.h"
#include "startup/ui/splash_screen.h"

namespace zeva::fit {
namespace {

using namespace zeva::maint_ui;

// The farm's matrix in memory, as the matrix editor holds it, for its dialogs;
// it goes with the dialog.
struct MatrixHolder : QObject {
  MatrixHolder() {
    maint::read_matrix_nutrients(&nutrients, nullptr);
    maint::MatrixData m;
    maint::load_matrix(&m, nullptr);
    fields = m.fields;
    rows = std::make_unique<ARRAYSERVER>(m.fields, m.rows);
    rows->GOTO(2);
  }
  std::vector<maint::MatrixNutrient> nutrients;
  std::vector<FieldDesc> fields;
  std::unique_ptr<ARRAYSERVER> rows;
  maint::MatrixHandBack handback;
};

template <class D, class Make>
QWidget* with_matrix(Make make) {
  auto* holder = new MatrixHolder;
  D* d = make(*holder);
  holder->setParent(d);
  return d;
}

const bool fit_maintenance_registered = add({
    {"maint_OPOPENDLG", [](Context&) -> QWidget* { return new OPOPENDLG(nullptr); }},
    {"maint_ISLETME_DETAY_DLG", [](Context&) -> QWidget* { return new ISLETME_DETAY_DLG(nullptr); }},
    {"maint_ISLETME_DETAY_DLG_base", [](Context&) -> QWidget* { return new ISLETME_DETAY_DLG(nullptr, true); }},
    {"maint_XQFOLDERDIALOGWINDOW", [](Context&) -> QWidget* { return new XQFOLDERDIALOGWINDOW(nullptr); }},
    {"maint_XQFDLGFORRMDONUS", [](Context&) -> QWidget* {
       return new XQFDLGFORRMDONUS(nullptr, *maint::find_conversion_command("OK_26DONUS"));
     }},
    {"maint_ALERT", [](Context&) -> QWidget* { return new maint_ui::ALERT(nullptr); }},
    {"maint_HELPABOUT", [](Context&) -> QWidget* { return new HELPABOUT(nullptr); }},
    {"maint_SPLASHSCREEN", [](Context&) -> QWidget* {
       return new ui::SPLASHSCREEN(nullptr, QString::fromUtf8(maint::kSplashText));
     }},
    {"maint_SSHELLWINDOW", [](Context&) -> QWidget* { return new maint_ui::SSHELLWINDOW(); }},
    {"maint_RM_EDIT_WINDOW", [](Context& c) -> QWidget* {
       auto* w = new RM_EDIT_WINDOW(c.shell);
       if (!w->POSTINIT()) {
         delete w;
         return nullptr;
       }
       c.shell->open_child(w);
       return w;
     }},
    {"maint_AYARDIM_DLG", [](Context&) -> QWidget* { return new AYARDIM_DLG(nullptr); }},
    {"maint_COLONMATHS", [](Context&) -> QWidget* {
       return with_matrix<COLONMATHS>([](MatrixHolder& m) { return new COLONMATHS(nullptr, m.fields); });
     }},
    {"maint_FIAT_STOK_YAZ_WIN", [](Context&) -> QWidget* {
       return with_matrix<FIAT_STOK_YAZ_WIN>(
           [](MatrixHolder& m) { return new FIAT_STOK_YAZ_WIN(nullptr, *m.rows, 2, m.handback); });
     }},
    {"maint_YM_YAZ_WIND", [](Context&) -> QWidget* {
       return with_matrix<YM_YAZ_WIND>([](MatrixHolder& m) {
         auto* d = new YM_YAZ_WIND(nullptr, *m.rows, m.nutrients, m.handback);
         d->HAYTURBMFILTRELE({1, d->CB_HAYTUR->itemText(d->CB_HAYTUR->findData(1)).trimmed().toStdString()});
         return d;
       });
     }},
    // The editors over the example's farm, the base farm.
    {"maint_BM_EDIT_WIN", [](Context& c) -> QWidget* { return BM_EDIT_WIN::open(c.shell); }},
    {"maint_BM_EKLE_DLG", [](Context&) -> QWidget* {
       return new BM_EKLE_DLG(nullptr, {"Metabolik Enerji (Kanatlı)", "MEK", "kcal/kg", "0"});
     }},
    {"maint_BM_EKLE_DLG_new", [](Context&) -> QWidget* { return new BM_EKLE_DLG(nullptr, {"", "", "", ""}); }},
    {"maint_HAY_TUR_KOD_WIND", [](Context& c) -> QWidget* { return HAY_TUR_KOD_WIND::open(c.shell); }},
    {"maint_BM_HAYTUR_WIND", [](Context& c) -> QWidget* {
       // The field under the grid showing the animal type with the longest name.
       BM_HAYTUR_WIND* w = BM_HAYTUR_WIND::open(c.shell);
       if (!w) return nullptr;
       const QFontMetrics fm(w->SLE_HAYTUR->font());
       const auto& names = w->type_names();
       auto width = [&](std::size_t n) { return fm.horizontalAdvance(QString::fromStdString(names[n])); };
       std::size_t widest = 0;
       for (std::size_t n = 1; n < names.size(); ++n)
         if (width(n) > width(widest)) widest = n;
       w->HTGOSTER(int(widest) + 4);  // its flag column
       return w;
     }},
});

} // namespace
} // namespace zeva::fit
