#include "shell/ui/about_box.h"

#include "controls/ui/icons.h"
#include "controls/ui/picture_button.h"
#include "platform/ui/command.h"
#include "platform/ui/shell_window.h"
#include "startup/ui/dialog_parts.h"

namespace zeva::ui {

using parts::label;

QENHAKKINDA::QENHAKKINDA(QWidget* owner) : Dialog(owner, "QENHAKKINDA") {
  setWindowTitle("Hakkında...");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setToolTip(QString());
  setWindowIcon(TUVOAPP().icon());
  resize_du(244, 207);
  const QString framed = "background: rgb(192, 192, 192); color: black; border: 1px inset gray;";

  auto* t1 = label(this, " ZEVA_Tuvo S 1.2", 60, 7, 124, 22);
  t1->setObjectName("FIXEDTEXT1");
  t1->setAlignment(Qt::AlignCenter);
  t1->setFont(layout_font("Arial", 14, true));
  t1->setStyleSheet(framed);
  auto* t2 = label(this, "EN DÜŞÜK MALİYETLİ TEKLİ ve ÇOKLU KARMA", 20, 40, 204, 11);
  t2->setObjectName("FIXEDTEXT2");
  t2->setAlignment(Qt::AlignCenter);
  t2->setFont(layout_font("Arial", 10, true));
  auto* t9 = label(this, "YEM  FORMÜLÜ HAZIRLAMA PROGRAMI", 35, 55, 173, 12);
  t9->setObjectName("FIXEDTEXT9");
  t9->setAlignment(Qt::AlignCenter);
  t9->setFont(layout_font("Arial", 10, true));
  auto* t3 = label(this, "ZEVA Geliştirme Ekibi", 61, 73, 121, 12);
  t3->setObjectName("FIXEDTEXT3");
  t3->setAlignment(Qt::AlignCenter);
  QFont f3 = layout_font("Times New Roman", 11);
  f3.setItalic(true);
  f3.setUnderline(true);
  t3->setFont(f3);
  auto* t4 = label(this, "Hayvan Besleme ve Yem Teknolojisi", 42, 88, 160, 10);
  t4->setObjectName("FIXEDTEXT4");
  t4->setAlignment(Qt::AlignCenter);
  auto* t5 = label(this, "2026, Ankara", 95, 103, 54, 11);
  t5->setObjectName("FIXEDTEXT5");
  t5->setAlignment(Qt::AlignCenter);
  auto* t7 = label(this, "Tüm hakları saklıdır.", 60, 118, 124, 11);
  t7->setObjectName("FIXEDTEXT7");
  t7->setAlignment(Qt::AlignCenter);
  label(this, "Kullanım Şartları:", 12, 132, 70, 12)->setObjectName("FIXEDTEXT10");
  FIXEDTEXT8 = label(this, QString(), 8, 144, 228, 33);
  FIXEDTEXT8->setObjectName("FIXEDTEXT8");
  FIXEDTEXT8->setStyleSheet(framed);
  QFont terms = font();
  terms.setPointSizeF(terms.pointSizeF() * 0.8);
  FIXEDTEXT8->setFont(terms);
  picture_button(this, "PBTAMAM", ZVAOK2(), "Tamam", 110, 180, true);
  // Opening: the terms of use.
  FIXEDTEXT8->setText(
      " Bu programda; çok sayıda değişken bulunmakta, girdilerin seçimi ve\n"
      " sonuçların yorumlanması ise temel bilgi gerektirmektedir. Bu sebepten,\n"
      " her kullanıcı kendi riskini taşır. Yazar hiç bir sorumluluk kabul etmez.");
}

static RegisterWindow<QENHAKKINDA> register_about("QENHAKKINDA");

} // namespace zeva::ui

#include "moc_about_box.cpp"
