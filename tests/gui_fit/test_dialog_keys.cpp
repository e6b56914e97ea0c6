// The keyboard in the dialogs of both programs: OK is the default button of
// every dialog that has one, so that Enter confirms; Enter in the form fields
// walks to the next field and, in the last, confirms; Tab leaves a list grid
// for the dialog's buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <map>
#include <set>
#include <sstream>

#include "dialogs/ui/choice_lists.h"
#include "dialogs/ui/group_windows.h"
#include "editors/ui/set_dialogs.h"
#include "editors/ui/set_window_dialogs.h"
#include "fit_layout.h"
#include "fit_registry.h"
#include "fit_shell_test.h"
#include "support/screenshot.h"
#include "support/window_keys.h"

namespace zeva::fit {
namespace {

// The commands of the dialogs' OK buttons.
const std::set<QString> kOkNames{"PBTAMAM", "PB_TAMAM", "PBOK", "PB_OK", "OKBUTTON"};

// Dialogs whose keyboard differs, and why.
struct Other {
  QString ok;             // the OK button's command, where it has another name
  QString default_button;  // the default button, where it is not OK ("" for none)
};
const std::map<std::string, Other> kOther{
    // Its OK saves the choice, under the name of that command.
    {"GRUP_BELIR_DLG", {"PBKAYDET", "PBKAYDET"}},
    // Enter and the arrow keys stay with the amount grid.
    {"FPROD_IMP_WIND", {"PB_TAMAM", ""}},
    // A column's arithmetic is confirmed by a click: Enter cancels.
    {"maint_COLONMATHS", {"PBOK", "PBIPTAL"}},
};

// Opens a registered window by name for the length of a scope.
class Opened {
public:
  Opened(const std::string& name, Context& context) {
    for (const Window& w : windows())
      if (w.name == name) widget_ = w.open(context);
    if (widget_) {
      widget_->show();
      widget_->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(widget_)) << name;
    }
  }
  ~Opened() { delete widget_.data(); }
  template <class T>
  T* as() const { return qobject_cast<T*>(widget_.data()); }

private:
  QPointer<QWidget> widget_;
};

class DialogKeys : public EveryWindowTest {
protected:
  Context context() { return Context{shell_.get()}; }
};

TEST_F(DialogKeys, OkIsTheDefaultButtonOfEveryDialogThatHasOne) {
  Context c = context();
  std::ostringstream wrong;
  int dialogs_with_ok = 0;
  for (const Window& entry : windows()) {
    QWidget* w = nullptr;
    in_message_loop([&] { w = entry.open(c); });
    ASSERT_NE(w, nullptr) << entry.name;
    if (auto* d = qobject_cast<QDialog*>(w)) {
      const auto other = kOther.find(entry.name);
      QPushButton* ok = nullptr;
      QStringList defaults;
      for (QPushButton* b : d->findChildren<QPushButton*>()) {
        const bool is_ok = other != kOther.end() ? b->objectName() == other->second.ok : kOkNames.count(b->objectName());
        if (is_ok) ok = b;
        if (b->isDefault()) defaults << b->objectName();
      }
      const QString want = other != kOther.end() ? other->second.default_button : ok ? ok->objectName() : QString();
      if (ok) ++dialogs_with_ok;
      if (ok && defaults != (want.isEmpty() ? QStringList{} : QStringList{want}))
        wrong << entry.name << ": default " << defaults.join(",").toStdString() << ", not " << want.toStdString()
              << "\n";
    }
    if (auto* child = qobject_cast<ui::ChildWindow*>(w)) child->end_window();
    else delete w;
    QApplication::processEvents();
  }
  EXPECT_GT(dialogs_with_ok, 20) << "the OK buttons were not found";
  EXPECT_EQ(wrong.str(), "");
}

// "Fiyat Değişim Aralığı": each label on one line; Enter walks from the start
// price to the end price and the step, and in the step presses OK.
TEST_F(DialogKeys, EnterWalksThePriceRangeAndConfirmsInItsLastField) {
  Context c = context();
  Opened opened("HMFIYAT_ARALIGI_WIN", c);
  auto* d = opened.as<ui::HMFIYAT_ARALIGI_WIN>();
  ASSERT_NE(d, nullptr);
  for (QLabel* l : d->findChildren<QLabel*>()) {
    SCOPED_TRACE(l->text().toStdString());
    EXPECT_FALSE(l->wordWrap());
    EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width());
  }
  test::save_screenshot(d, "HMFIYAT_ARALIGI_WIN_keys");
  d->SLE_BFIYATI->setFocus();
  QTest::keyClick(d->SLE_BFIYATI, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), d->SLE_SFIYAT);
  QTest::keyClicks(d->SLE_SFIYAT, "20");
  QTest::keyClick(d->SLE_SFIYAT, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), d->SLE_AARALIGI);
  EXPECT_FALSE(d->is_ended());
  QTest::keyClicks(d->SLE_AARALIGI, "1");
  QTest::keyClick(d->SLE_AARALIGI, Qt::Key_Return);
  EXPECT_TRUE(d->is_ended());
  EXPECT_EQ(d->RESULT, 1);
  EXPECT_DOUBLE_EQ(d->NSON, 20);
  EXPECT_DOUBLE_EQ(d->NAARA, 1);
}

// "Yeni Çoklu Karma Seti Seç...": Space ticks in the list, Tab goes on to the
// description, and Enter there is OK.
TEST_F(DialogKeys, EnterInTheNewSetsDescriptionIsOk) {
  Context c = context();
  Opened opened("KYF_KOD_SECIM", c);
  auto* d = opened.as<ui::KYF_KOD_SECIM>();
  ASSERT_NE(d, nullptr);
  ASSERT_GE(d->LV_KOD_FADI->topLevelItemCount(), 2);
  d->LV_KOD_FADI->setFocus();
  QTest::keyClick(d->LV_KOD_FADI, Qt::Key_Space);
  QTest::keyClick(d->LV_KOD_FADI, Qt::Key_Down);
  QTest::keyClick(d->LV_KOD_FADI, Qt::Key_Space);
  EXPECT_EQ(test::tab_walk(d->LV_KOD_FADI, 1), QStringList{"SLE_TANIM"});
  QTest::keyClicks(d->SLE_TANIM, "Mart");
  QTest::keyClick(d->SLE_TANIM, Qt::Key_Return);
  ASSERT_TRUE(d->is_ended());
  EXPECT_EQ(d->CMBSETTANIM, "Mart");
  ASSERT_EQ(d->AFSELECTED.size(), 2u);
  EXPECT_EQ(d->AFSELECTED[0].position, 1u);
  EXPECT_EQ(d->AFSELECTED[1].position, 2u);
}

// In the grid choice lists Space ticks and Tab leaves the grid for OK, so the
// choice is made and confirmed without a mouse.
TEST_F(DialogKeys, TabLeavesAChoiceListsGridForOk) {
  Context c = context();
  struct Case {
    const char* dialog;
    const char* ok;
  };
  for (const Case& k : {Case{"BCHOICE", "PBTAMAM"}, Case{"GRUP_BELIR_DLG", "PBKAYDET"}}) {
    SCOPED_TRACE(k.dialog);
    Opened opened(k.dialog, c);
    auto* d = opened.as<ui::Dialog>();
    ASSERT_NE(d, nullptr);
    auto* grid = d->findChild<ui::Grid*>();
    ASSERT_NE(grid, nullptr);
    grid->setFocus();
    for (int row = 0; row < 2; ++row) {
      QTest::keyClick(grid, Qt::Key_Space);
      QTest::keyClick(grid, Qt::Key_Down);
    }
    EXPECT_EQ(test::tab_walk(grid, 1), QStringList{k.ok});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(d->is_ended());
    EXPECT_EQ(d->result_code(), 1);
  }
}

} // namespace
} // namespace zeva::fit
