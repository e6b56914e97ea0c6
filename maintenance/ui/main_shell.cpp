#include "maintenance/ui/main_shell.h"

#include <QPointer>

#include <system_error>

#include "common/folder_set.h"
#include "common/ui/messages.h"
#include "common/turkish_text.h"
#include "maintenance/backup.h"
#include "maintenance/conversion.h"
#include "maintenance/farms.h"
#include "maintenance/startup.h"
#include "maintenance/state.h"
#include "maintenance/ui/animal_type_editor.h"
#include "maintenance/ui/dialogs.h"
#include "maintenance/ui/matrix_editor.h"
#include "maintenance/ui/nutrient_editor.h"
#include "platform/ui/command.h"
#include "startup/startup.h"
#include "startup/ui/shell_base.h"
#include "updater/ui/ftp_window.h"

namespace zeva::maint_ui {

using ui::end_popup;
using ui::item;
using ui::popup;
using ui::separator;
using ui::tool_separator;

const std::array<int, 11>& farm_command_ids() {
  using namespace menu_id;
  static const std::array<int, 11> ids = {kClose,   kConvert28,  kConvert27,       kConvert26,   kConvert25, kRestore,
                                          kBackup, kAnimalNutrients, kAnimalTypes, kMatrix,    kNutrients};
  return ids;
}

ui::MenuTable EMPTYSHELLMENU() {
  using T = ui::ToolImage;
  return ui::MenuTable{
      "EMPTYSHELLMENU",
      {
          popup(28369, "&Dosya", "FILE", "Referans matris dosya işlemleri", "File"),
          item(28370, "&Yeni...", "YENIISLETMEAC", "Yeni bir işletme aç"),
          separator(),
          item(28372, "&Aç...", "ISLETMEAC", "Mevcut bir işletmeyi, verilerini güncellemek üzere, aç"),
          item(28373, "&Kapat", "ISLKAPAT", "Açık işletme veritabanlarını kapat", {}, false),
          separator(),
          item(28375, "&Çıkış...\tAlt+F4", "FILEEXIT", "Programdan çıkış", "Alt+F4", true, "File_Exit"),
          end_popup(),
          popup(28376, "&Veri Girişleri", "_VERI_GIRISLERI"),
          item(28377, "&Besin Maddesi Tanımları", "BMEDITWIN", "Referans matris besin maddesi tanımları", {}, false),
          item(28378, "&Referans Matris Yazımı", "RM_YAZIM", "Referans matris yazımı ve ilgili ugulamalar", {}, false),
          separator(),
          item(28380, "H. Türü &Kod-Ad Yazımı", "HTKODEDITWIN", "Hayvan türü kod-ad yazımı", {}, false),
          item(28381, "H. Türü BM &Özellikleri", "HTBMSSELWIN", "Hayvan türü BM özellikleri belirleme", {}, false),
          end_popup(),
          popup(28382, "Veri&tabanı", "_VERITABANI"),
          item(28383, "&Yedekle...", "TUMDBF_YEDEKLE", "Tüm veritabanı dosyalarını yedekle", {}, false),
          separator(),
          item(28385, "Yedekten &Al", "OK_12DONUS", "Tüm veri tabanı dosyalarını yedkten al", {}, false),
          separator(),
          popup(28387, "Önceki VT &Dönüştür", "_ONCEKI_VT", "Önceki veritabanlarını, ZEVA_Mose 2.7'ye aktar!"),
          item(28388, "&ZEVA_Mose 2.5 Verileri", "OK_25DONUS", "ZEVA_Mose 2.5 veritabanını (seçili işletmeye) dönüştür",
               {}, false),
          separator(),
          item(28390, "Z&EVA_Mose 2.6 Verileri", "OK_26DONUS",
               "ZVA_Mose 2.6 veritabanlarını (seçili işletmeye) dönüştür", {}, false),
          separator(),
          item(28392, "ZE&VA_Mose 2.7 Verileri", "OK_27DONUS",
               "Ydeklenen ZVA_Mose 2.7 veritabanlarını (seçili işletmeye) dönüştür", {}, false),
          separator(),
          item(28394, "ZEV&A_Mose 2.8 Verileri", "OK_28DONUS",
               "Yedekten ZEVA_Mose 2.8 veritabanlarını seçili işletmeye aktar", {}, false),
          end_popup(),
          end_popup(),
          popup(28395, "&Araçlar", "_ARACLAR"),
          item(28396, "&Yeni Kullanıcı Ekle", "ADDNEWUSER", "Yeni kullanııcı ekle"),
          item(28397, "Ad ve Parola &Değiştir", "CHANGEUANDP", "Kullanıcı ad ve parolasını değiştir"),
          separator(),
          item(28399, "&Temel İşletme Bilgileri", "TEMELISLBILDEG", "Temel işletme bilgilerini gör/değiştir"),
          separator(),
          item(28401, "Programı &Güncelle", "ZVAFTP", "İnternetten program güncelleme arayüzünü çağır"),
          separator(),
          item(28406, "Ana &Pencere Boyut. Sakla", "SAVESCREENSIZEPOS",
               "Ana pencere boyutlarını, açılışta tekrar hatırlanmak üzere, sakla "),
          end_popup(),
          popup(28407, "&Yardım", "HELP"),
          item(28408, "&İndeks\tF1", "HELPINDEX", "Yardım indeksi", "F1"),
          item(28409, "İçin&dekiler\tF2", "HELPCONTENTS", "İçindekiler listesi", "F2", true, "HelpContents"),
          separator(),
          item(32031, "&Hakkında...\tF4", "HAKKINDA", "ZEVA_Dav 1.2 hakkında...", "F4"),
          end_popup(),
      },
      {
          {28375, T::Exit, "Programı sonlandır"},
          tool_separator(),
          {28370, T::New, "Yeni işletme aç"},
          tool_separator(),
          {28372, T::Open, "İşletme aç"},
          {28373, T::Close, "Açık işletmeyi kapat"},
          tool_separator(),
          {28377, T::Nutrients, "Besin maddesi tanımları yazımı"},
          {28378, T::Matrix, "Referans matris  yazımı"},
          {28380, T::Table, "Hayvan türü yazımı"},
          {28381, T::Both, "Hayvan türü besin maddesi özellikleri"},
          tool_separator(),
          {28383, T::Save, "Yedekle"},
          tool_separator(),
          {28408, T::Help, "Yardım"},
      }};
}

namespace {

// The wait notice of a long operation, owned by the shell.
maint::NoticeHooks notice_for(QWidget* owner) {
  auto notice = std::make_shared<QPointer<ALERT>>();
  maint::NoticeHooks hooks;
  hooks.show = [owner, notice] {
    *notice = new ALERT(owner);
    (*notice)->show_centred();
  };
  hooks.close = [notice] {
    if (!*notice) return;
    (*notice)->hide();
    (*notice)->end_dialog(0);
    *notice = nullptr;
  };
  hooks.tell = notices_in(owner);
  hooks.ask = questions_in(owner);
  return hooks;
}

} // namespace

SSHELLWINDOW::SSHELLWINDOW(QWidget* parent) : ui::ProgramShell(parent, "ZEVA_Zov12.chm") {
  setObjectName("SSHELLWINDOW");
  setWindowIcon(QIV_MAIN().icon());
  setWindowTitle(maint::kShellCaption);
  set_menu(EMPTYSHELLMENU());
  MENUDISABLES();
  resize(1024, 738);
  // The backup root with the base farm's backup folder.
  startup::CREADEFYEDDIRS();
}

SSHELLWINDOW::~SSHELLWINDOW() = default;

void DOSERRMESS(int error_code) { MESS2(std::system_category().message(error_code)); }

void SSHELLWINDOW::MENUENABLES() {
  for (int id : farm_command_ids()) menu()->enable(id);
}

void SSHELLWINDOW::MENUDISABLES() {
  for (int id : farm_command_ids()) menu()->disable(id);
}

bool SSHELLWINDOW::CLOSINGCHILDS() {
  CLOSECHILDREN();
  // An editor whose save failed stays open with its rows.
  if (!children_list().empty()) return false;
  // Every farm command starts here: a table set that a program died putting
  // in place is finished or rolled back before the command reads the tables.
  return farm_settled_first(this);
}

// ---- editors ----------------------------------------------------------------------------------

void SSHELLWINDOW::RM_YAZIM() {
  if (!CLOSINGCHILDS()) return;
  auto* editor = new RM_EDIT_WINDOW(this);
  if (!editor->POSTINIT()) {
    delete editor;
    return;
  }
  open_child(editor);
  editor->BROWSER->setFocus();
}

bool SSHELLWINDOW::close_all_editors() {
  if (!CLOSINGCHILDS()) return false;
  for (auto* w : findChildren<BM_EDIT_WIN*>(Qt::FindDirectChildrenOnly))
    if (!w->is_ended()) w->PBIPTAL();
  for (auto* w : findChildren<HAY_TUR_KOD_WIND*>(Qt::FindDirectChildrenOnly))
    if (!w->is_ended()) w->PBCIKIS();
  for (auto* w : findChildren<BM_EDIT_WIN*>(Qt::FindDirectChildrenOnly))
    if (!w->is_ended()) return false;
  for (auto* w : findChildren<HAY_TUR_KOD_WIND*>(Qt::FindDirectChildrenOnly))
    if (!w->is_ended()) return false;
  return true;
}

// Each editor command first closes the registered editors (the matrix and
// flags editors); the nutrient and codes editors are windows of their own and stay.

void SSHELLWINDOW::BMEDITWIN() {
  if (CLOSINGCHILDS()) BM_EDIT_WIN::open(this);
}

void SSHELLWINDOW::HTKODEDITWIN() {
  if (CLOSINGCHILDS()) HAY_TUR_KOD_WIND::open(this);
}

void SSHELLWINDOW::HTBMSSELWIN() {
  if (CLOSINGCHILDS()) BM_HAYTUR_WIND::open(this);
}

// ---- farms ------------------------------------------------------------------------------------

bool SSHELLWINDOW::ISLETMEAC() {
  OPOPENDLG dlg(this);
  if (dlg.show_modal() != 1) return false;
  // An editor left open would save into the folder of whichever farm is open then.
  if (!close_all_editors()) return false;
  Notice failure, warning, settled;
  const bool opened = maint::open_farm(dlg.ISLNAME, &failure, &warning, &settled);
  show_notice(this, settled);
  if (!opened) {
    show_notice(nullptr, failure);
    return false;
  }
  show_notice(this, warning);
  // The user who logged on takes over only with the farm: a farm that did not
  // open leaves the former user on the former farm.
  startup::state().CURRENTUSER = trim(dlg.LOGONID);
  setWindowTitle(QString::fromStdString("ZEVA_Dav 1.2 - " + folder_set().FARMCODE + " İşletme Verileri"));
  MENUENABLES();
  return true;
}

void SSHELLWINDOW::ISLKAPAT() {
  if (!close_all_editors()) return;
  maint::close_farm();
  setWindowTitle(maint::kShellCaption);
  MENUDISABLES();
}

void SSHELLWINDOW::YENIISLETMEAC() {
  ISLETME_DETAY_DLG dlg(this);
  if (dlg.show_modal() != 1) return;
  if (!close_all_editors()) return;
  if (!maint::YENIISLETME(dlg.FIELDS, notices_in(this),
                          [this](const std::string& s) { STATUSMESSAGE(QString::fromStdString(s)); }))
    return;
  // The new farm is the open farm, so the caption names it.
  setWindowTitle(QString::fromStdString("ZEVA_Dav 1.2 - " + folder_set().FARMCODE + " İşletme Verileri"));
  MENUENABLES();
}

void SSHELLWINDOW::TEMELISLBILDEG() {
  ISLETME_DETAY_DLG dlg(this, true);
  if (dlg.show_modal() != 1) return;
  Notice failure;
  if (!maint::write_base_farm(dlg.FIELDS, &failure, notices_in(this))) show_notice(this, failure);
}

// ---- backup and conversions ---------------------------------------------------------------------

bool SSHELLWINDOW::TUMDBF_YEDEKLE() {
  if (!CLOSINGCHILDS()) return false;
  XQFOLDERDIALOGWINDOW dlg(this);
  dlg.show_modal();
  maint::ZVADEFAULTS();
  return maint::backup_farm(dlg.SFFTXTVAL, notice_for(this));
}

bool SSHELLWINDOW::conversion(const char* method) {
  // A conversion replaces the tables whose rows an open editor holds.
  if (!close_all_editors()) return false;
  const maint::ConversionCommand* command = maint::find_conversion_command(method);
  XQFDLGFORRMDONUS dlg(this, *command);
  dlg.show_modal();
  maint::ZVADEFAULTS();
  return maint::run_conversion_command(*command, dlg.SFFTXTVAL, notice_for(this));
}

bool SSHELLWINDOW::OK_12DONUS() { return conversion("OK_12DONUS"); }
bool SSHELLWINDOW::OK_25DONUS() { return conversion("OK_25DONUS"); }
bool SSHELLWINDOW::OK_26DONUS() { return conversion("OK_26DONUS"); }
bool SSHELLWINDOW::OK_27DONUS() { return conversion("OK_27DONUS"); }
bool SSHELLWINDOW::OK_28DONUS() { return conversion("OK_28DONUS"); }

// ---- about, updater, exit ---------------------------------------------------------------------

void SSHELLWINDOW::HAKKINDA() {
  HELPABOUT about(this);
  about.show_modal();
}

// The update window, modal; open editors stay as they are.
void SSHELLWINDOW::ZVAFTP() { ui::FTPWIN::ZVAFTP(this); }

bool SSHELLWINDOW::QUERYCLOSE() {
  if (!SORU(this, "Çıkış...", "ZEVA_Dav 1.2'den çıkmak istediğinizden emin misiniz?")) return false;
  // Open editors close through their own close processing (save questions);
  // one whose save failed keeps the program open.
  return close_all_editors();
}

} // namespace zeva::maint_ui

#include "moc_main_shell.cpp"
