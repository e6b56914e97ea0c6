// The formulation program's dialogs and windows, and those of the libraries under it.
#include <QLineEdit>

#include "controls/ui/calendar_control.h"
#include "controls/ui/hyperlink_text.h"
#include "controls/ui/shell_painted.h"
#include "controls/ui/tip_of_day.h"
#include "fit_registry.h"
#include "formula/formula_model.h"
#include "common/text_numbers.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/ui/progress_dialogs.h"
#include "optimizer/ui/sweep_window.h"
#include "reports/ui/pad_host.h"
#include "reports/ui/pad_menus.h"
#include "reports/ui/pad_window.h"
#include "reports/ui/report_data_dialog.h"
#include "shell/ui/about_box.h"
#include "startup/ui/user_dialogs.h"
#include "shell/ui/shell_window.h"
#include "shell/ui/single_dialogs.h"

namespace zeva::fit {
namespace {

using namespace zeva::ui;

PADWIN* open_pad(Context& c) {
  PadHost* host = static_cast<SSHELLWINDOW*>(c.shell)->pads();
  host->RE_NEWEDITWINDOW(QStringLiteral("Adsız1"));
  return host->pads().back();
}

const bool fit_formulation_registered = add({
    {"ISLETMEGIRDLG", [](Context&) -> QWidget* { return new ISLETMEGIRDLG(nullptr); }},
    {"QENHAKKINDA", [](Context&) -> QWidget* { return new QENHAKKINDA(nullptr); }},
    {"LOGONDIALOG", [](Context&) -> QWidget* { return new LOGONDIALOG(nullptr); }},
    {"NEWPASSWORDDIALOG_add", [](Context&) -> QWidget* { return new NEWPASSWORDDIALOG(nullptr, "Yeni Kullanıcı", true); }},
    {"NEWPASSWORDDIALOG_change",
     [](Context&) -> QWidget* { return new NEWPASSWORDDIALOG(nullptr, "Kullanıcı Adı ve Şifre Değiştir", false); }},
    {"YENIDOSYADLG", [](Context&) -> QWidget* { return new YENIDOSYADLG(nullptr); }},
    {"ISLETME_KYEM_DETAY", [](Context&) -> QWidget* { return new ISLETME_KYEM_DETAY(nullptr); }},
    {"KOD_GIR_WIN", [](Context&) -> QWidget* { return new KOD_GIR_WIN(nullptr); }},
    {"DATAFILE_DETAY", [](Context&) -> QWidget* { return new DATAFILE_DETAY(nullptr); }},
    {"KYPARMGIR_WIN_SB", [](Context&) -> QWidget* { return new KYPARMGIR_WIN_SB(nullptr, formula::sb()); }},
    {"ALERT", [](Context&) -> QWidget* { return new ALERT(nullptr); }},
    {"ACTALERT", [](Context&) -> QWidget* { return new ACTALERT(nullptr); }},
    {"ACIKYADLG", [](Context&) -> QWidget* { return new ACIKYADLG(nullptr); }},
    {"SSHELLWINDOW", [](Context&) -> QWidget* { return new SSHELLWINDOW(); }},
    {"PADWIN", [](Context& c) -> QWidget* { return open_pad(c); }},
    {"MARGINDIALOG", [](Context& c) -> QWidget* { return new MARGINDIALOG(open_pad(c)); }},
    {"WINTIPOFDAY", [](Context&) -> QWidget* { return new WINTIPOFDAY(nullptr); }},
    {"DLGPECALENDAR", [](Context&) -> QWidget* { return new DLGPECALENDAR(nullptr, nullptr); }},
    {"NEWDIALOGWINDOW", [](Context&) -> QWidget* { return new NEWDIALOGWINDOW(nullptr, "NEWDIALOGWINDOW"); }},
    {"NEWDATADIALOG", [](Context&) -> QWidget* { return new NEWDATADIALOG(nullptr, "NEWDATADIALOG"); }},
    {"NEWDATAWINDOW", [](Context& c) -> QWidget* {
       auto* w = new NEWDATAWINDOW(c.shell, "NEWDATAWINDOW");
       c.shell->open_child(w);
       return w;
     }},
    {"ACF_SHELLWINDOW", [](Context&) -> QWidget* { return new ACF_SHELLWINDOW(); }},
    {"MEKO_ANAL_WIND", [](Context& c) -> QWidget* {
       auto& G = optimizer::state();
       G.CMEKOYMADI = "Soya Küspesi %44";
       G.AMEKOANAL = {{"     20.000", "    1120.00", "    5120.00", "     35.000"},
                      {"     22.000", "    1100.00", "    5230.00", "     35.000"}};
       G.AMEKOYMLIST = {{"2", "Buğday", "     10.800", "     27.200", "     27.900"}};
       auto* w = new MEKO_ANAL_WIND(c.shell, G.AMEKOANAL);
       c.shell->open_child(w);
       return w;
     }},
    // The largest set at the largest price: figures of 17 digits, written whole.
    {"MEKO_ANAL_WIND_largest", [](Context& c) -> QWidget* {
       auto& G = optimizer::state();
       G.CMEKOYMADI = "Soya Küspesi %44";
       const double tons = 9999999.999, price = 9999999.99;
       auto step = [&](double p) {
         std::vector<std::string> r;
         for (double x : {p, p * tons * 1000, p * tons * 1000, tons}) r.push_back(format_whole(x, 20, 2));
         return r;
       };
       G.AMEKOANAL = {step(price - 1), step(price)};
       G.AMEKOYMLIST = {{"2", "Buğday", "9999999.999", "9999999.999", "9999999.999"}};
       auto* w = new MEKO_ANAL_WIND(c.shell, G.AMEKOANAL);
       c.shell->open_child(w);
       return w;
     }},
});

} // namespace
} // namespace zeva::fit
