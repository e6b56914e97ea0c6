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
#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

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

// The file dialog's detail columns: the size, type and date of a file in Turkish, and
// every column wide enough for its caption and its entries.
TEST(QtTranslations, FileDialogColumnsAreTurkishAndWholeWidth) {
  ASSERT_TRUE(ui::load_qt_translations());
  const std::filesystem::path folder = fresh_dir("files");
  for (const char* name : {"ORNEK1.QXD", "BROYLER BÜYÜTME YEMİ 2026.QXD"}) {
    const std::filesystem::path p = folder / name;
    std::ofstream(p) << "x";
    // A December date: its month would be written in English.
    std::filesystem::last_write_time(
        p, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 30 * 7));
  }
  QStringList size, type, date, cut;
  bool shown = false;
  QTimer::singleShot(20, [&] {
    std::function<void()> look;
    look = [&] {
      auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      auto* list = d ? d->findChild<QTreeView*>("treeView") : nullptr;
      if (!list || list->model()->rowCount(list->rootIndex()) < 2) {
        QTimer::singleShot(20, look);
        return;
      }
      QAbstractItemModel* m = list->model();
      // The columns that are narrower than their caption or an entry, or the scroll bar they need.
      const auto narrow = [&] {
        QStringList narrow_now;
        int total = 0;
        for (int c = 0; c < m->columnCount(list->rootIndex()); ++c) {
          int need = list->header()->sectionSizeHint(c);
          for (int r = 0; r < m->rowCount(list->rootIndex()); ++r) {
            const QString text = m->index(r, c, list->rootIndex()).data().toString();
            need = std::max(need, list->fontMetrics().horizontalAdvance(text) + (c == 0 ? 16 + 4 : 0) + 6);
          }
          if (list->columnWidth(c) < need) narrow_now << m->headerData(c, Qt::Horizontal).toString();
          total += list->columnWidth(c);
        }
        if (total > list->viewport()->width()) narrow_now << "kaydırma";
        return narrow_now;
      };
      // The dialog sizes its columns once it has read the folder's details.
      (void)QTest::qWaitFor([&] { return narrow().isEmpty(); }, 10000);  // cut says what stayed narrow
      shown = true;
      for (int r = 0; r < m->rowCount(list->rootIndex()); ++r) {
        size << m->index(r, 1, list->rootIndex()).data().toString();
        type << m->index(r, 2, list->rootIndex()).data().toString();
        date << m->index(r, 3, list->rootIndex()).data().toString();
      }
      cut = narrow();
      save_screenshot(d, "qt_tr_file_dialog_columns");
      d->reject();
    };
    look();
  });
  ui::FileDialogRequest req;
  req.title = "Aç";
  req.folder = folder;
  req.filters = {{"ZEVA_Tuvo Veri Dosyası", "*.QXD"}};
  EXPECT_FALSE(ui::ask_open_file(req).has_value());
  ASSERT_TRUE(shown);
  for (const QString& t : type) EXPECT_FALSE(t.contains("unknown", Qt::CaseInsensitive)) << t.toStdString();
  for (const QString& s : size) EXPECT_FALSE(s.contains("byte")) << s.toStdString();
  const QStringList english = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "AM", "PM"};
  for (const QString& d : date)
    for (const QString& e : english) EXPECT_FALSE(d.contains(e)) << d.toStdString();
  EXPECT_TRUE(cut.isEmpty()) << cut.join(", ").toStdString();
}

} // namespace
} // namespace zeva::test
