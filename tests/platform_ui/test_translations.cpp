// Qt's standard dialogs speak Turkish once the application has loaded Qt's
// Turkish texts: the file dialog the programs open, the colour dialog of the
// pad's font choice, and the print dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>

#include "platform/ui/application.h"
#include "platform/ui/file_dialogs.h"
#include "support/screenshot.h"
#include "support/test_env.h"

namespace zeva::test {
namespace {

QStringList texts_of(QWidget* w) {
  QStringList t;
  for (auto* l : w->findChildren<QLabel*>())
    if (l->isVisible()) t << l->text();
  for (auto* b : w->findChildren<QAbstractButton*>())
    if (b->isVisible()) t << b->text();
  t.replaceInStrings("&", "");
  return t;
}

// Reads the texts of the next modal dialog once it is up, saves its picture and closes it.
void read_and_close(QStringList* texts, const std::string& shot) {
  QTimer::singleShot(20, [=] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d) {
      read_and_close(texts, shot);
      return;
    }
    *texts = texts_of(d);
    save_screenshot(d, shot);
    d->reject();
  });
}

TEST(QtTranslations, StandardDialogsSpeakTurkish) {
  std::string error;
  ASSERT_TRUE(ui::load_qt_translations(&error)) << error;
  EXPECT_TRUE(ui::load_qt_translations());  // a second load changes nothing

  // The programs' own file dialog, as the open command runs it.
  QStringList file;
  read_and_close(&file, "qt_tr_file_dialog");
  ui::FileDialogRequest req;
  req.title = "Aç";
  req.folder = fresh_dir("files");
  req.filters = {{"ZEVA_Tuvo Veri Dosyası", "*.QXD"}};
  EXPECT_FALSE(ui::ask_open_file(req).has_value());
  EXPECT_TRUE(file.contains("İptal")) << file.join(" | ").toStdString();
  EXPECT_FALSE(file.contains("Cancel"));
  EXPECT_FALSE(file.contains("File name:")) << file.join(" | ").toStdString();

  QStringList colour;
  read_and_close(&colour, "qt_tr_colour_dialog");
  QColorDialog::getColor(Qt::red, nullptr, QString(), QColorDialog::DontUseNativeDialog);
  EXPECT_TRUE(colour.contains("İptal")) << colour.join(" | ").toStdString();
  EXPECT_FALSE(colour.contains("Basic colors")) << colour.join(" | ").toStdString();

  QStringList print;
  QPrinter printer;
  QPrintDialog dialog(&printer);
  read_and_close(&print, "qt_tr_print_dialog");
  dialog.exec();
  EXPECT_TRUE(print.contains("İptal")) << print.join(" | ").toStdString();
  EXPECT_FALSE(print.contains("Print")) << print.join(" | ").toStdString();
}

} // namespace
} // namespace zeva::test
