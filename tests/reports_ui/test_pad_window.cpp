// The report pad in the shell: opening reports and files, editing, saving as
// text and rich text, the close question, the margin dialog, printing, and the
// swap between the pad menu and the mode menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPageSize>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/folder_change.h"
#include "common/folder_set.h"
#include "common/report_file.h"
#include "platform/cp1254.h"
#include "platform/message_service.h"
#include "platform/ui/file_dialogs.h"
#include "reports/ui/pad_host.h"
#include "reports/ui/pad_menus.h"
#include "reports/ui/pad_window.h"
#include "support/screenshot.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace zeva::ui;
using zeva::MsgAnswer;

namespace {

void write_all(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// A shell that hosts pads the way the formulation shell does.
class PadShell : public ShellWindow {
  Q_OBJECT
public:
  PadShell() {
    PadHostHooks hooks;
    hooks.multi_mix_mode = [this] { return multi; };
    hooks.close_editors = [this] { ++editors_closed; };
    hooks.mode_menu = [this](bool m, int position) {
      set_menu(MenuTable{m ? QStringLiteral("EMPTYSHELLMENU") : QStringLiteral("EMPTYSHELLMENU_SB"),
                         {popup(1, "&Dosya", "FILE"), item(2, "&Aç", "OPENSOMETHING"), end_popup()}, {}});
      restored_position = position;
    };
    hooks.formula_list_position = [this] { return list_position; };
    hooks.help_topic = [this](const QString& t) { help = t; };
    host = new PadHost(this, hooks);
    hooks_copy = hooks;
    hooks.mode_menu(false, 1);
    resize(1000, 700);
  }
  PadHost* host = nullptr;
  PadHostHooks hooks_copy;
  bool multi = false;
  int editors_closed = 0;
  int list_position = 3;
  int restored_position = 0;
  QString help;

public slots:
  void RE_FILENEW() { host->RE_FILENEW(); }
  void RE_FILEOPEN() { host->RE_FILEOPEN(); }
  void REPORTPAD() { host->REPORTPAD(); }
};

class PadTest : public ::testing::Test {
protected:
  void SetUp() override {
    data = zeva::test::fresh_dir("data");
    zeva::folder_set().DATAFOLDER = data;
    zeva::last_report() = {};
    shell = std::make_unique<PadShell>();
    shell->show();
  }
  void TearDown() override {
    // Nothing may ask any more: discard every pad.
    for (PADWIN* p : shell->host->pads()) p->set_LCHANGE(false);
    shell.reset();
  }
  PADWIN* pad(size_t i = 0) {
    auto pads = shell->host->pads();
    return i < pads.size() ? pads[i] : nullptr;
  }
  QString menu_name() const { return shell->menu() ? shell->menu()->name() : QString(); }
  void type(PADWIN* p, const QString& text) {
    p->ODCRICHEDIT->moveCursor(QTextCursor::End);
    p->ODCRICHEDIT->insertPlainText(text);
  }
  // The last report, written as a report command writes it: in a change of
  // the data folder.
  bool report_written(const fs::path& file, const std::string& text) {
    zeva::FolderChange change;
    std::string why;
    return change.begin(data, &why) && zeva::RFILEANDTEXT(file, text, nullptr);
  }

  fs::path data;
  std::unique_ptr<PadShell> shell;
};

} // namespace

TEST_F(PadTest, ReportPadShowsTheLastReportUnderThePadMenu) {
  const fs::path report = data / "KARMA1.TXT";
  ASSERT_TRUE(report_written(report, "  ÖZET ÇÖZÜM RAPORU\nSatır 1\n"));
  write_all(report, "changed on disk"); // the remembered text is shown, not the file
  shell->REPORTPAD();
  EXPECT_EQ(shell->editors_closed, 1);
  EXPECT_EQ(menu_name(), "STANDARDPADMENU");
  EXPECT_FALSE(shell->menu()->is_enabled(kPadSaveItem));
  EXPECT_TRUE(shell->menu()->is_enabled(29867));
  ASSERT_EQ(shell->host->pads().size(), 1u);
  EXPECT_EQ(pad()->windowTitle(), "KARMA1.TXT");
  EXPECT_EQ(pad()->plain_text(), "  ÖZET ÇÖZÜM RAPORU\nSatır 1\n");
  EXPECT_FALSE(pad()->LCHANGE());
  zeva::test::save_screenshot(shell.get(), "pad_shell");
  type(pad(), "x");
  EXPECT_TRUE(pad()->LCHANGE());
  EXPECT_TRUE(shell->menu()->is_enabled(kPadSaveItem));
  pad()->set_LCHANGE(false);

  // Shortcut keys of the pad menu.
  EXPECT_EQ(shell->menu()->id_for_key(QKeySequence("Ctrl+C")), 29875);
  EXPECT_EQ(shell->menu()->id_for_key(QKeySequence("F3")), 29896);
  EXPECT_TRUE(shell->menu()->trigger(29896));
  EXPECT_EQ(shell->help, "Rapor Editörü");

  // Closing the last pad brings back the mode menu with the remembered list position.
  pad()->CLOSE();
  EXPECT_TRUE(shell->host->pads().empty());
  EXPECT_EQ(menu_name(), "EMPTYSHELLMENU_SB");
  EXPECT_EQ(shell->restored_position, 3);
}

TEST_F(PadTest, ReportPadWithoutReportsAndAfterAPdf) {
  shell->REPORTPAD();
  ASSERT_EQ(shell->host->pads().size(), 1u);
  EXPECT_EQ(pad()->windowTitle(), "Adsız1");
  pad()->CLOSE();

  // After a PDF report the last report is the PDF: the pad opens empty under
  // its name, and Save never writes text over the PDF.
  const fs::path pdf = data / "ZEVA_Tuvo_Cozum_Sonuclari.pdf";
  write_all(pdf, "%PDF-1.3 ...");
  zeva::last_report().CLASTREPFILE = pdf.string();
  shell->REPORTPAD();
  ASSERT_EQ(shell->host->pads().size(), 1u);
  EXPECT_EQ(pad()->windowTitle(), "ZEVA_Tuvo_Cozum_Sonuclari.pdf");
  EXPECT_EQ(pad()->plain_text(), "");
  type(pad(), "notes");
  zeva::ui::ScopedScriptedFileDialogs dialogs;
  dialogs->answer(std::nullopt);
  pad()->RTFSAVE();
  ASSERT_EQ(dialogs->asked().size(), 1u);
  EXPECT_EQ(dialogs->asked()[0].title, "Farklı Kaydet");
  EXPECT_EQ(zeva::test::read_file(pdf), "%PDF-1.3 ...");
  EXPECT_TRUE(pad()->LCHANGE()); // a cancelled Save As keeps the edits marked
}

TEST_F(PadTest, EditAndSaveTextBackToItsOwnFolder) {
  const fs::path elsewhere = zeva::test::fresh_dir("other");
  const fs::path file = elsewhere / "rapor.txt";
  // Windows-1254 with CR LF, as older reports were written.
  write_all(file, zeva::utf8_to_cp1254("Şeker\r\nİnce\r\n"));
  zeva::ScopedScriptedMessages msgs;
  ASSERT_TRUE(shell->host->RE_DOOPENFILE(file));
  EXPECT_EQ(pad()->plain_text(), "Şeker\nİnce\n");
  type(pad(), "Yeni satır ğ");
  EXPECT_TRUE(pad()->LCHANGE());
  pad()->RTFSAVE();
  EXPECT_FALSE(pad()->LCHANGE());
  EXPECT_EQ(zeva::test::read_file(file), "Şeker\nİnce\nYeni satır ğ");
  EXPECT_FALSE(fs::exists(data / "rapor.txt"));
  EXPECT_EQ(shell->status_text(), "Dosya başarıyla kaydedildi!");
  EXPECT_TRUE(msgs->shown().empty());

  // Saving the last report's file updates the remembered text too.
  zeva::last_report().CLASTREPFILE = file.string();
  type(pad(), "!");
  pad()->RTFSAVE();
  EXPECT_EQ(zeva::last_report().CLASTREPTEXT, "Şeker\nİnce\nYeni satır ğ!");
}

TEST_F(PadTest, SaveAsRichTextAndReadItBack) {
  shell->RE_FILENEW();
  PADWIN* p = pad();
  ASSERT_NE(p, nullptr);
  type(p, "Başlık\nikinci satır");
  QTextCursor c(p->ODCRICHEDIT->document());
  c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  p->ODCRICHEDIT->setTextCursor(c);
  p->ODCRICHEDIT->SETBOLD();
  p->MENUCOMMAND("YAZıM_DÜZENLE_ORTA");
  const fs::path target = data / "sonuc.rtf"; // lower case: still rich text
  {
    zeva::ui::ScopedScriptedFileDialogs dialogs;
    dialogs->answer(target);
    p->RTFSAVE(); // untitled: Save As
    ASSERT_EQ(dialogs->asked().size(), 1u);
    EXPECT_EQ(dialogs->asked()[0].file_name, (data / "Adsız1").string());
    EXPECT_EQ(dialogs->asked()[0].folder, data);
    ASSERT_EQ(dialogs->asked()[0].filters.size(), 2u);
    EXPECT_EQ(dialogs->asked()[0].filters[0].second, "*.TXT");
  }
  EXPECT_FALSE(p->LCHANGE());
  EXPECT_EQ(p->windowTitle(), "sonuc.rtf");
  const std::string rtf = zeva::test::read_file(target);
  ASSERT_EQ(rtf.rfind("{\\rtf1", 0), 0u) << rtf;

  ASSERT_TRUE(shell->host->RE_DOOPENFILE(target)); // a second pad of the same file
  PADWIN* q = pad(1);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->plain_text(), "Başlık\nikinci satır");
  const QTextBlock first = q->ODCRICHEDIT->document()->begin();
  EXPECT_EQ(first.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_TRUE(first.begin().fragment().charFormat().font().bold());
  EXPECT_FALSE(first.next().begin().fragment().charFormat().font().bold());
  zeva::test::save_screenshot(q, "pad_rich_text");

  // Save of a rich-text pad writes rich text again, in the file's own place.
  type(q, " son");
  q->RTFSAVE();
  EXPECT_FALSE(q->LCHANGE());
  zeva::rtf::Document saved;
  ASSERT_TRUE(zeva::rtf::read(zeva::test::read_file(target), &saved));
  EXPECT_EQ(saved.text(), "Başlık\nikinci satır son");
  EXPECT_TRUE(saved.paragraphs[0].runs[0].bold);
}

TEST_F(PadTest, SaveAsNamesAndTheOverwriteQuestion) {
  shell->RE_FILENEW();
  PADWIN* p = pad();
  type(p, "metin");
  zeva::ScopedScriptedMessages msgs;
  zeva::ui::ScopedScriptedFileDialogs dialogs;
  // No extension: the text extension is added.
  dialogs->answer(data / "rapor");
  EXPECT_TRUE(p->RTFSAVEAS());
  EXPECT_EQ(zeva::test::read_file(data / "rapor.TXT"), "metin");
  EXPECT_EQ(p->CFNAME, "rapor.TXT");
  // With the rich-text filter chosen the name gets ".RTF" and the file is rich text.
  dialogs->answer(data / "zengin", 2);
  EXPECT_TRUE(p->RTFSAVEAS());
  EXPECT_EQ(zeva::test::read_file(data / "zengin.RTF").rfind("{\\rtf1", 0), 0u);
  EXPECT_EQ(p->CFNAME, "zengin.RTF");

  // An existing file: No writes nothing and keeps the edits marked.
  type(p, " 2");
  write_all(data / "var.TXT", "old");
  msgs->answer(MsgAnswer::No);
  dialogs->answer(data / "var.TXT");
  EXPECT_FALSE(p->RTFSAVEAS());
  ASSERT_EQ(msgs->shown().size(), 1u);
  EXPECT_EQ(msgs->shown()[0].title, "Uyarı...");
  EXPECT_EQ(msgs->shown()[0].text, "var.TXT Dosyası mevcut.\n\nÜzerine yazılmasını istiyor musunuz?");
  EXPECT_EQ(zeva::test::read_file(data / "var.TXT"), "old");
  EXPECT_TRUE(p->LCHANGE());
  EXPECT_EQ(p->CFNAME, "zengin.RTF");
  // Yes overwrites.
  msgs->answer(MsgAnswer::Yes);
  dialogs->answer(data / "var.TXT");
  EXPECT_TRUE(p->RTFSAVEAS());
  EXPECT_EQ(zeva::test::read_file(data / "var.TXT"), "metin 2");
  EXPECT_FALSE(p->LCHANGE());
}

TEST_F(PadTest, FailedSaveSaysSoAndKeepsTheEdits) {
  const fs::path file = data / "r.TXT";
  write_all(file, "old");
  ASSERT_TRUE(shell->host->RE_DOOPENFILE(file));
  // The file's place is taken by a folder: nothing can be renamed over it.
  fs::remove(file);
  fs::create_directory(file);
  type(pad(), "new");
  zeva::ScopedScriptedMessages msgs;
  pad()->RTFSAVE();
  ASSERT_EQ(msgs->shown().size(), 1u);
  EXPECT_EQ(msgs->shown()[0].title, "Hata...");
  EXPECT_EQ(msgs->shown()[0].text, "r.TXT dosyası kaydedilemedi!");
  EXPECT_TRUE(pad()->LCHANGE());
  EXPECT_TRUE(fs::is_directory(file));
  EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 1); // no temporary left
  // Yes in the close question with a failing save keeps the pad open.
  msgs->answer(MsgAnswer::Yes);
  pad()->CLOSE();
  EXPECT_EQ(shell->host->pads().size(), 1u);
}

TEST_F(PadTest, CloseQuestionAnswers) {
  const fs::path file = data / "c.TXT";
  write_all(file, "abc");
  zeva::ScopedScriptedMessages msgs;

  // Cancel keeps the pad open with its edits.
  ASSERT_TRUE(shell->host->RE_DOOPENFILE(file));
  type(pad(), "1");
  msgs->answer(MsgAnswer::Cancel);
  pad()->CLOSE();
  ASSERT_EQ(msgs->shown().size(), 1u);
  EXPECT_EQ(msgs->shown()[0].text, "c.TXT Dosyasındaki metin değişti!\n\nKaydetmek istiyor musunuz?");
  EXPECT_EQ(msgs->shown()[0].buttons, zeva::MsgButtons::YesNoCancel);
  ASSERT_EQ(shell->host->pads().size(), 1u);
  EXPECT_TRUE(pad()->LCHANGE());
  EXPECT_EQ(menu_name(), "EMPTYSHELLMENU_SB"); // opened from a file: the menu stayed

  // No discards the edits.
  msgs->answer(MsgAnswer::No);
  pad()->CLOSE();
  EXPECT_TRUE(shell->host->pads().empty());
  EXPECT_EQ(zeva::test::read_file(file), "abc");

  // Yes saves, then closes.
  ASSERT_TRUE(shell->host->RE_DOOPENFILE(file));
  type(pad(), "2");
  msgs->answer(MsgAnswer::Yes);
  pad()->CLOSE();
  EXPECT_TRUE(shell->host->pads().empty());
  EXPECT_EQ(zeva::test::read_file(file), "abc2");

  // Esc closes an unchanged pad at once.
  ASSERT_TRUE(shell->host->RE_DOOPENFILE(file));
  msgs->clear();
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(pad()->ODCRICHEDIT, &esc);
  EXPECT_TRUE(shell->host->pads().empty());
  EXPECT_TRUE(msgs->shown().empty());
}

TEST_F(PadTest, MarginDialog) {
  shell->RE_FILENEW();
  PADWIN* p = pad();
  type(p, "bir\niki");
  struct Case {
    const char* left;
    const char* right;
    bool ok;
    int stored_left, stored_right;
    int px_left, px_right;
  } cases[] = {
      {"1.5", "7", true, 2160, 10080, 96, 288},
      {"1", "8", true, 1440, 11520, 96, 192},
      {"0", "10", true, 0, 14400, 0, 0},
      {"abc", "", true, 0, 0, 0, 960},
      {"2", "5", false, 0, 0, 0, 960}, // cancelled: nothing changes
  };
  for (const auto& c : cases) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<MARGINDIALOG*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      seen = true;
      EXPECT_EQ(dlg->windowTitle(), "Sayfa Marjı");
      EXPECT_EQ(dlg->DCSLELM()->text(), "0"); // always opens with 0 and 7
      EXPECT_EQ(dlg->DCSLERM()->text(), "7");
      zeva::test::save_screenshot(dlg, "pad_margin_dialog");
      dlg->DCSLELM()->setText(c.left);
      dlg->DCSLERM()->setText(c.right);
      if (c.ok) dlg->PBOK();
      else dlg->PBCANCEL();
    });
    p->SETMARGINS();
    ASSERT_TRUE(seen);
    EXPECT_EQ(p->NLEFTMARGIN, c.stored_left) << c.left;
    EXPECT_EQ(p->NRIGHTMARGIN, c.stored_right) << c.right;
    const QTextBlockFormat f = p->ODCRICHEDIT->document()->lastBlock().blockFormat();
    EXPECT_EQ(int(f.leftMargin()), c.px_left) << c.left;
    EXPECT_EQ(int(f.rightMargin()), c.px_right) << c.right;
  }
}

TEST_F(PadTest, PadMenuLifecycleCountersAndLimits) {
  zeva::ScopedScriptedMessages msgs;
  shell->REPORTPAD(); // Adsız1
  for (int i = 0; i < 9; ++i) shell->RE_FILENEW();
  ASSERT_EQ(shell->host->pads().size(), 10u);
  EXPECT_EQ(pad(9)->windowTitle(), "Adsız10");
  shell->RE_FILENEW(); // refused, but counted
  EXPECT_EQ(shell->host->pads().size(), 10u);
  ASSERT_EQ(msgs->shown().size(), 1u);
  EXPECT_EQ(msgs->shown()[0].text, "Dinamik hafızayı zorluyorsunuz...");
  write_all(data / "a.TXT", "a");
  EXPECT_FALSE(shell->host->RE_DOOPENFILE(data / "a.TXT"));
  EXPECT_EQ(msgs->shown().size(), 2u);
  pad(0)->CLOSE();
  shell->RE_FILENEW();
  EXPECT_EQ(pad(9)->windowTitle(), "Adsız12");
  EXPECT_EQ(menu_name(), "STANDARDPADMENU");

  // "Çıkış..." closes every pad, asking about the changed one, and returns to the mode menu.
  type(pad(2), "x");
  msgs->clear();
  msgs->answer(MsgAnswer::No);
  ASSERT_TRUE(shell->menu()->trigger(29872));
  EXPECT_EQ(msgs->shown().size(), 1u);
  EXPECT_TRUE(shell->host->pads().empty());
  EXPECT_EQ(menu_name(), "EMPTYSHELLMENU_SB");
  shell->REPORTPAD();
  EXPECT_EQ(pad()->windowTitle(), "Adsız1");

  // In multi-mix mode the multi-mix menu comes back.
  shell->multi = true;
  ASSERT_TRUE(shell->menu()->trigger(29872));
  EXPECT_EQ(menu_name(), "EMPTYSHELLMENU");
}

TEST_F(PadTest, OpeningFilesChecksNamesAndContent) {
  zeva::ScopedScriptedMessages msgs;
  write_all(data / "low.txt", "küçük harf");
  write_all(data / "empty.TXT", "");
  write_all(data / "x.pdf", "%PDF");
  EXPECT_TRUE(shell->host->RE_DOOPENFILE(data / "low.txt"));
  EXPECT_EQ(pad()->plain_text(), "küçük harf");
  EXPECT_FALSE(shell->host->RE_DOOPENFILE(data / "empty.TXT"));
  EXPECT_FALSE(shell->host->RE_DOOPENFILE(data / "x.pdf"));
  ASSERT_EQ(msgs->shown().size(), 2u);
  EXPECT_EQ(msgs->shown()[0].text, "empty.TXT dosyası okunamıyor...");
  EXPECT_EQ(msgs->shown()[1].text, "x.pdf bir ZEVA_Tuvo 1.2 rapor dosyası değil...");
  EXPECT_EQ(msgs->shown()[1].title, "Hata...");
  EXPECT_EQ(shell->host->pads().size(), 1u);

  // The open dialog refuses a name already shown, from whatever folder.
  const fs::path other = zeva::test::fresh_dir("other");
  write_all(other / "low.txt", "another");
  zeva::ui::ScopedScriptedFileDialogs dialogs;
  dialogs->answer(other / "low.txt");
  shell->RE_FILEOPEN();
  EXPECT_EQ(msgs->shown().back().text, "Bu dosya şu anda açık...");
  EXPECT_EQ(shell->host->pads().size(), 1u);
  ASSERT_EQ(dialogs->asked().size(), 1u);
  EXPECT_EQ(dialogs->asked()[0].title, "Aç...");
  EXPECT_EQ(dialogs->asked()[0].filters.size(), 3u);

  // Dropped files: a report opens, another kind is refused, a missing one is told.
  write_all(data / "b.TXT", "b");
  write_all(data / "c.doc", "word");
  msgs->clear();
  shell->host->DROP({data / "b.TXT", data / "c.doc", data / "missing.TXT"});
  EXPECT_EQ(shell->host->pads().size(), 2u);
  ASSERT_EQ(msgs->shown().size(), 2u);
  EXPECT_EQ(msgs->shown()[0].text, "c.doc bir ZEVA_Tuvo 1.2 rapor dosyası değil...");
  EXPECT_EQ(msgs->shown()[1].text, (data / "missing.TXT").string() + " dosyası bulunamıyor...");
}

// Hostile drops: a FIFO and a link to /dev/zero named as reports, a 200 MB
// file and binary files are each refused with their reason, at once, and no
// pad opens.
TEST_F(PadTest, DroppedFilesThatAreNoReportsAreRefusedWithoutWaiting) {
  zeva::ScopedScriptedMessages msgs;
  ASSERT_EQ(mkfifo((data / "FIFO.TXT").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", data / "SIFIR.TXT");
  { std::ofstream big(data / "BUYUK.TXT"); }
  fs::resize_file(data / "BUYUK.TXT", std::uintmax_t(200) << 20);
  std::string binary;
  for (int i = 0; i < 3000; ++i) binary += static_cast<char>((i * 151 + 3) % 256);
  write_all(data / "IKILI.TXT", binary);
  write_all(data / "IKILI.RTF", binary);
  // A read of the FIFO would wait for ever, one of /dev/zero never end.
  shell->host->DROP({data / "FIFO.TXT", data / "SIFIR.TXT", data / "BUYUK.TXT", data / "IKILI.TXT",
                     data / "IKILI.RTF"});
  EXPECT_TRUE(shell->host->pads().empty());
  const std::string d = data.string() + "/";
  std::vector<std::string> texts;
  for (const auto& m : msgs->shown()) texts.push_back(m.text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       d + "FIFO.TXT sıradan bir dosya değil (klasör, aygıt ya da FIFO); açılamaz...",
                       d + "SIFIR.TXT sıradan bir dosya değil (klasör, aygıt ya da FIFO); açılamaz...",
                       d + "BUYUK.TXT dosyası çok büyük (209715200 bayt): rapor dosyası en çok 4194304 bayt olabilir...",
                       "IKILI.TXT bir ZEVA_Tuvo 1.2 rapor dosyası değil...",
                       "IKILI.RTF bir ZEVA_Tuvo 1.2 rapor dosyası değil...",
                   }));
}

// Drops that name nothing openable say so, naming the file: a link to nothing,
// a name that is not there, a rich text cut short. A name that is not UTF-8
// arrives in the URL list as percent escapes of its bytes and opens that file.
TEST_F(PadTest, DropsOfNothingOrOfACutRichTextAreToldAndOddNamesOpen) {
  zeva::ScopedScriptedMessages msgs;
  fs::create_symlink(data / "gitmis.TXT", data / "BAG.TXT");
  write_all(data / "KESIK.RTF", "{\\rtf1 {\\fonttbl");
  const std::string odd_name = "Rapor\xFF\xFE.TXT";  // Latin-1 bytes, no UTF-8
  write_all(data / odd_name, "Latin-1 adlı rapor\n");
  // What a file manager sends: a URL list built by hand, bytes as escapes.
  const std::string base = "file://" + QUrl::toPercentEncoding(QString::fromStdString(data.string()), "/").toStdString();
  QMimeData mime;
  mime.setData("text/uri-list", QByteArray::fromStdString("# bırakılanlar\r\n" + base + "/Rapor%FF%FE.TXT\r\n" + base +
                                                          "/BAG.TXT\r\n" + base + "/YOK.TXT\r\n" + base + "/KESIK.RTF\r\n"));
  const std::vector<fs::path> files = PadHost::dropped_files(&mime);
  EXPECT_EQ(files, (std::vector<fs::path>{data / odd_name, data / "BAG.TXT", data / "YOK.TXT", data / "KESIK.RTF"}));

  // Dropped on the text of an untitled pad.
  shell->host->RE_FILENEW();
  ASSERT_EQ(shell->host->pads().size(), 1u);
  QWidget* text = pad()->ODCRICHEDIT->viewport();
  const QPoint at = text->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(text, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(text, &drop);
  QApplication::processEvents();
  ASSERT_EQ(shell->host->pads().size(), 2u);
  PADWIN* odd = pad(1);
  EXPECT_EQ(odd->plain_text(), "Latin-1 adlı rapor\n");
  EXPECT_EQ(odd->file_path, data / odd_name);
  const std::string d = data.string() + "/";
  std::vector<std::string> texts;
  for (const auto& m : msgs->shown()) texts.push_back(m.title + "|" + m.text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Hata...|" + d + "BAG.TXT bir bağlantı; gösterdiği dosya yok (" + d + "gitmis.TXT)...",
                       "Hata...|" + d + "YOK.TXT dosyası bulunamıyor...",
                       "Hata...|KESIK.RTF dosyası okunamıyor: RTF metni eksik ya da bozuk...",
                   }));
  // Edited and saved, it goes back under its own name.
  type(odd, "ek");
  odd->RTFSAVE();
  EXPECT_EQ(zeva::test::read_file(data / odd_name), "Latin-1 adlı rapor\nek");
  EXPECT_EQ(msgs->shown().size(), 3u);
}

// A file dropped on the text of an open pad opens in a pad of its own; the
// open report is left as it was.
TEST_F(PadTest, AFileDroppedOnAnOpenPadOpensInItsOwnPad) {
  zeva::ScopedScriptedMessages msgs;
  write_all(data / "A.TXT", "Birinci rapor\n");
  write_all(data / "B.TXT", "İkinci rapor\n");
  ASSERT_TRUE(shell->host->RE_DOOPENFILE(data / "A.TXT"));
  PADWIN* first = pad();
  QWidget* text = first->ODCRICHEDIT->viewport();
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString((data / "B.TXT").string()))});
  const QPoint at = text->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(text, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(text, &move);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(text, &drop);
  QApplication::processEvents();
  ASSERT_EQ(shell->host->pads().size(), 2u);
  EXPECT_EQ(pad(0)->plain_text(), "Birinci rapor\n");
  EXPECT_FALSE(pad(0)->LCHANGE());
  EXPECT_EQ(pad(1)->plain_text(), "İkinci rapor\n");
  EXPECT_EQ(pad(1)->windowTitle(), "B.TXT");
  EXPECT_TRUE(msgs->shown().empty());
  zeva::test::save_screenshot(shell.get(), "pad_dropped_on_pad");
}

TEST_F(PadTest, LongReportsAreNotCut) {
  std::string text;
  for (int i = 0; i < 1200; ++i) {
    text.append(99, char('a' + i % 26));
    text += '\n';
  }
  ASSERT_GT(text.size(), 0x10000u);
  write_all(data / "long.TXT", text);
  ASSERT_TRUE(shell->host->RE_DOOPENFILE(data / "long.TXT"));
  EXPECT_EQ(pad()->plain_text(), text);
  type(pad(), "son");
  pad()->RTFSAVE();
  EXPECT_EQ(zeva::test::read_file(data / "long.TXT"), text + "son");
}

TEST_F(PadTest, AlignmentFromThePadMenuAndPrinting) {
  shell->REPORTPAD();
  PADWIN* p = pad();
  type(p, "ortadaki satır");
  shell->mdi_area()->setActiveSubWindow(shell->mdi_area()->subWindowList().front());
  ASSERT_TRUE(shell->menu()->trigger(29884)); // "Sa&ğ"
  EXPECT_EQ(p->ODCRICHEDIT->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  ASSERT_TRUE(shell->menu()->trigger(29882)); // "&Sol"
  EXPECT_EQ(p->ODCRICHEDIT->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  ASSERT_TRUE(p->context_menu()->trigger(20148)); // "&Orta" of the context menu
  EXPECT_EQ(p->ODCRICHEDIT->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  zeva::test::save_screenshot(p, "pad_window");

  const fs::path pdf = data / "printed.pdf";
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf.string()));
  p->print_document(&printer);
  ASSERT_TRUE(fs::exists(pdf));
  std::string out;
  EXPECT_EQ(zeva::test::run_capture({"qpdf", "--check", pdf.string()}, &out), 0) << out;
  ASSERT_EQ(zeva::test::run_capture({"pdftotext", pdf.string(), "-"}, &out, false), 0);
  EXPECT_NE(out.find("ortadaki satır"), std::string::npos) << out;
}

namespace {

// Words joined into lines of exactly 100 characters, as the reports write them.
std::string hundred_column_report() {
  std::string text;
  const char* words[] = {"Mısır", "Soya", "Küspesi", "%44", "12.345", "Buğday", "Kireç", "Taşı", "0.850", "Tuz"};
  for (int l = 0; l < 12; ++l) {
    std::string line;
    for (int w = l; line.size() < 120; ++w) line += std::string(words[w % 10]) + " ";
    // Count characters, not bytes: cut to 100 letters.
    QString q = QString::fromStdString(line).left(99) + "X";
    text += q.toStdString() + "\n";
  }
  return text;
}

std::string collapse(const std::string& s) {
  return QString::fromStdString(s).simplified().toStdString();
}

} // namespace

// The pad's print keeps every 100-character line of a text report whole: in a
// smaller face on A4 and Letter, turned to landscape on A6. The printer set-up
// stays as it was.
TEST_F(PadTest, PrintingKeepsEveryReportLineWhole) {
  const std::string report = hundred_column_report();
  ASSERT_TRUE(report_written(data / "RAPOR.TXT", report));
  shell->REPORTPAD();
  ASSERT_EQ(menu_name(), "STANDARDPADMENU");
  struct Case {
    const char* name;
    QPageSize::PageSizeId size;
    bool landscape_page;
  } cases[] = {{"A4", QPageSize::A4, false}, {"Letter", QPageSize::Letter, false}, {"A6", QPageSize::A6, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pdf = data / (std::string(c.name) + ".pdf");
    QPrinter* printer = shell->host->PRINTER();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(pdf.string()));
    printer->setPageSize(QPageSize(c.size));
    printer->setPageOrientation(QPageLayout::Portrait);
    // The menu's print command; its print dialog is answered with "Yazdır".
    QTimer::singleShot(0, [] {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->accept();
    });
    ASSERT_TRUE(shell->menu()->trigger(29869));
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(printer->pageLayout().orientation(), QPageLayout::Portrait);
    std::string out;
    ASSERT_EQ(zeva::test::run_capture({"pdftotext", "-layout", pdf.string(), "-"}, &out, false), 0);
    std::istringstream printed(out);
    std::vector<std::string> lines;
    for (std::string l; std::getline(printed, l);) lines.push_back(collapse(l));
    std::istringstream in(report);
    for (std::string l; std::getline(in, l);)
      EXPECT_NE(std::find(lines.begin(), lines.end(), collapse(l)), lines.end()) << "cut: " << l << "\n" << out;
    ASSERT_EQ(zeva::test::run_capture({"pdfinfo", pdf.string()}, &out, false), 0);
    const auto at = out.find("Page size:");
    ASSERT_NE(at, std::string::npos);
    double w = 0, h = 0;
    std::sscanf(out.c_str() + at, "Page size: %lf x %lf", &w, &h);
    EXPECT_EQ(w > h, c.landscape_page) << out.substr(at, 40);
  }
}

#include "test_pad_window.moc"
