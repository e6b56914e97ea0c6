#include "reports/ui/pad_menus.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <cmath>
#include <functional>

#include "common/text_numbers.h"
#include "platform/ui/shell_window.h"
#include "reports/ui/pad_window.h"

namespace zeva::ui {

MenuTable STANDARDPADMENU() {
  return MenuTable{
      QStringLiteral("STANDARDPADMENU"),
      {
          popup(29860, "&Dosya", "FILE", {}, "File"),
          item(29861, "&Yeni...", "RE_FILENEW", "Yeni bir dosya oluştur", {}, true, "File_New"),
          separator(),
          item(29863, "&Aç...", "RE_FILEOPEN", "Bir dosya aç", {}, true, "File_Open"),
          item(29864, "Ka&pat", "CLOSE", "Açık dosyayı kapat"),
          separator(),
          item(kPadSaveItem, "&Kaydet", "RTFSAVE", "Açık dosyadaki değişiklikleri kaydet", {}, false, "File_Save"),
          item(29867, "&Farklı Kaydet", "RTFSAVEAS", "Farklı kaydet diyaloğunu çağır", {}, true, "File_Save_As"),
          separator(),
          item(29869, "Ya&zdır...", "FILEPRINT", "Mevcut metni yazdır", {}, true, "File_Print"),
          item(29870, "Yazıcı Aya&rı", "FILEPRINTERSETUP", "Yazıcı ayarları diyaloğunu çağır", {}, true,
               "File_Printer_Setup"),
          separator(),
          item(29872, "&Çıkış...", "CLOSEALL", "Tüm alt pencereleri kapat"),
          end_popup(),
          popup(29873, "Ya&zım", "EDIT", "Yazım işlemleri", "Edit"),
          item(29874, "&Kes\tCtrl+X", "CUT", "Panoya kopyala ve sil", "Ctrl+X", true, "Cut"),
          item(29875, "Ko&pyala\tCtrl+C", "COPY", "Panoya kopyala", "Ctrl+C", true, "Copy"),
          item(29876, "&Yapıştır\tCtrl+V", "PASTE", "Panodan yapıştır", "Ctrl+V", true, "Paste"),
          separator(),
          item(29878, "&Font", "SETFONT", "Font diyaloğunu çağır", {}, true, "SetFont"),
          separator(),
          item(29880, "&Marjlar", "SETMARGINS", "Sayfa maj ayarı diyaloğunu çağır"),
          popup(29881, "&Düzenle", "YAZıM_DÜZENLE", {}),
          item(29882, "&Sol", "YAZıM_DÜZENLE_SOL", {}),
          item(29883, "&Orta", "YAZıM_DÜZENLE_ORTA", "Ortala"),
          item(29884, "Sa&ğ", "YAZıM_DÜZENLE_SAĞ", "Sağa daya"),
          end_popup(),
          separator(),
          item(29886, "&Tümünü Seç", "SELECTALL", "Rapor editöründeki metnin tamamını seç..."),
          end_popup(),
          popup(29887, "&Pencere", "WINDOW", "Alt pencereleri düzenle"),
          item(29888, "&Küçült", "WINDOWCASCADE", "Alt pencereyi küçült", {}, true, "WindowCascade"),
          separator(),
          item(29890, "&Diz...", "WINDOWTILE", "Alt pencereleri dizili olarak düzenle", {}, true, "WindowTile"),
          end_popup(),
          popup(29891, "&Araçlar", "_ARAÇLAR", {}),
          item(29892, "&Hesap Makinesi", "WIN_HESMAK", "Hesap makinesini çağır"),
          end_popup(),
          popup(29893, "&Yardım", "HELP", {}),
          item(29894, "&İndeks\tF1", "HELPINDEX", "Yardım indeksi", "F1"),
          item(29895, "İçin&dekiler\tF2", "HELPCONTENTS", "İçindekiler listesi", "F2"),
          item(29896, "İ&lgili Yardım\tF3", "RE_CONTEXTHELP", "İlgili yardım", "F3"),
          separator(),
          item(29898, "&Hakkında...\tF4", "QENHAKKINDA", "ZEVA_Tuvo 1.2 hakkında...", "F4"),
          end_popup(),
      },
      {
          {29872, ToolImage::Exit, "Çıkış..."},
          tool_separator(),
          {29861, ToolImage::New, "Yeni dosya aç"},
          {29863, ToolImage::Open, "Bir dosya aç"},
          {29864, ToolImage::Close, "Kapat"},
          {kPadSaveItem, ToolImage::Save, "Kaydet"},
          {29867, ToolImage::None, "Farklı kaydet"},
          {29869, ToolImage::Print, "Yazdır"},
          tool_separator(),
          {29874, ToolImage::Cut, "Kes"},
          {29875, ToolImage::Copy, "Kopyala"},
          {29876, ToolImage::Paste, "Yapıştır"},
          tool_separator(),
          {29878, ToolImage::None, "Font ayarı"},
          {29882, ToolImage::None, "Sola daya"},
          {29883, ToolImage::None, "Ortala"},
          {29884, ToolImage::None, "Sağa daya"},
          tool_separator(),
          {29892, ToolImage::Calculator, "Hesap makinesi"},
          tool_separator(),
          {29894, ToolImage::Help, "Yardım indeksi"},
      },
  };
}

MenuTable ED_CONT_MENU() {
  return MenuTable{
      QStringLiteral("ED_CONT_MENU"),
      {
          popup(20142, "&Yazım", "EDIT", "Yazım ", "Edit"),
          item(20143, "&Font...", "SETFONT", "Font diyaloğunu çağır", {}, true, "Undo"),
          separator(),
          item(20145, "&Marjlar", "SETMARGINS", "Sayfa maj ayarı diyaloğunu çağır"),
          popup(20146, "&Düzenle", "YAZıM_DÜZENLE", {}),
          item(20147, "&Sol", "YAZıM_DÜZENLE_SOL", "Sola daya"),
          item(20148, "&Orta", "YAZıM_DÜZENLE_ORTA", "Ortala"),
          item(20149, "Sa&ğ", "YAZıM_DÜZENLE_SAĞ", "Sağa daya"),
          end_popup(),
          separator(),
          item(20151, "&Kes\tCtrl+X", "CUT", "Panoya kopyala ve sil", "Ctrl+X", true, "Cut"),
          item(20152, "Ko&pyala\tCtrl+C", "COPY", "Panoya kopyala", "Ctrl+C", true, "Copy"),
          item(20153, "&Yapıştır\tCtrl+V", "PASTE", "Panodan yapıştır", "Ctrl+V", true, "Paste"),
          separator(),
          item(20155, "&Tümünü Seç", "SELECTALL", "Rapor editöründeki metnin tamamını seç...", {}, true, "Append"),
          end_popup(),
      },
      {},
  };
}

namespace {

QIcon drawn_icon(const std::function<void(QPainter&)>& draw) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, false);
  draw(p);
  p.end();
  return QIcon(pm);
}

QIcon align_icon(int kind) { // 0 left, 1 centre, 2 right
  return drawn_icon([kind](QPainter& p) {
    p.setPen(QColor(40, 40, 40));
    const int widths[] = {13, 9, 13, 7};
    for (int i = 0; i < 4; ++i) {
      const int w = widths[i];
      const int x = kind == 0 ? 1 : kind == 1 ? (16 - w) / 2 : 15 - w;
      p.drawLine(x, 3 + 3 * i, x + w - 1, 3 + 3 * i);
    }
  });
}

QIcon letter(const QString& text, QColor colour) {
  return drawn_icon([&](QPainter& p) {
    QFont f = p.font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, text);
  });
}

} // namespace

QIcon IDI_COCPADICON() {
  return drawn_icon([](QPainter& p) {
    p.setPen(QColor(0, 90, 0));
    p.setBrush(QColor(150, 220, 150));
    p.drawRect(2, 1, 11, 14);
    p.setPen(QColor(0, 90, 0));
    for (int y = 4; y <= 12; y += 2) p.drawLine(4, y, 11, y);
  });
}

Menu* install_pad_menu(ShellWindow* shell) {
  Menu* m = shell->set_menu(STANDARDPADMENU());
  if (!m) return m;
  if (QAction* a = m->action(29867)) a->setIcon(letter(QStringLiteral("F"), QColor(0, 90, 160)));
  if (QAction* a = m->action(29878)) a->setIcon(letter(QStringLiteral("A"), QColor(120, 40, 40)));
  if (QAction* a = m->action(29882)) a->setIcon(align_icon(0));
  if (QAction* a = m->action(29883)) a->setIcon(align_icon(1));
  if (QAction* a = m->action(29884)) a->setIcon(align_icon(2));
  m->disable(kPadSaveItem);
  return m;
}

// --- margin dialog ---------------------------------------------------------------

MARGINDIALOG::MARGINDIALOG(PADWIN* owner) : Dialog(owner, QStringLiteral("MARGINDIALOG")), owner_(owner) {
  setWindowTitle(QStringLiteral("Sayfa Marjı"));
  setWindowIcon(IDI_COCPADICON());
  resize_du(132, 56);
  auto* l1 = new QLabel(QStringLiteral("Sol marj...:"), this);
  place_du(l1, 8, 11, 34, 12);
  auto* l2 = new QLabel(QStringLiteral("Sağ marj..:"), this);
  place_du(l2, 8, 33, 34, 11);
  slelm_ = new QLineEdit(this);
  slelm_->setObjectName(QStringLiteral("SLELM"));
  place_du(slelm_, 48, 11, 44, 11);
  slerm_ = new QLineEdit(this);
  slerm_->setObjectName(QStringLiteral("SLERM"));
  place_du(slerm_, 48, 33, 44, 11);
  QPushButton* ok = add_button(QStringLiteral("PBOK"), QStringLiteral("Tamam"), 100, 3, 24, 22, true);
  ok->setToolTip(QStringLiteral("Tamam"));
  ok->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
  ok->setText({});
  QPushButton* cancel = add_button(QStringLiteral("PBCANCEL"), QStringLiteral("İptal"), 100, 29, 24, 22);
  cancel->setToolTip(QStringLiteral("İptal"));
  cancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  cancel->setText({});
  // Both fields are places on the 10-inch line.
  auto inches = [](const std::string& plain, std::string* why) -> std::optional<std::string> {
    if (text_to_number(plain) <= 10) return plain;
    *why = "Marj 10 inçlik satırın içinde olmalıdır";
    return std::nullopt;
  };
  left_ = new NumberField(slelm_, false, inches);
  right_ = new NumberField(slerm_, false, inches);
  POSTINIT();
}

void MARGINDIALOG::POSTINIT() {
  slelm_->setText(QStringLiteral("0"));
  slerm_->setText(QStringLiteral("7"));
}

void MARGINDIALOG::PBOK() {
  const std::optional<std::string> left = left_->take();
  const std::optional<std::string> right = left ? right_->take() : std::nullopt;
  if (!right) return;
  // Fractions of an inch are kept to the nearest twip; an empty field counts as 0.
  if (owner_) {
    owner_->NLEFTMARGIN = int(std::lround(text_to_number(*left) * 1440));
    owner_->NRIGHTMARGIN = int(std::lround(text_to_number(*right) * 1440));
  }
  end_dialog(1);
}

void MARGINDIALOG::PBCANCEL() { end_dialog(0); }

} // namespace zeva::ui

#include "moc_pad_menus.cpp"
