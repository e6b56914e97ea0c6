#pragma once
// Building blocks of the logon and user dialogs of both programs: the padlock
// pictures, labels and edits placed in dialog units, the
// balloon tip of a field, and Enter moving to the next field.
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/ui/dialog.h"
#include "shell/logon.h"

namespace zeva::ui::parts {

// The closed or open padlock, 20 x 19.
QLabel* padlock(Dialog* d, bool open, const char* name, int x, int y);
QLabel* label(Dialog* d, const QString& text, int x, int y, int w, int h);
QLineEdit* edit(Dialog* d, const char* name, int x, int y, int w, int h, bool masked);
// A tip shown under the field.
void balloon(QWidget* w, const QString& text);
// For an event filter: Enter in a line edit moves the focus on; true when it did.
bool enter_moves_on(QObject* watched, QEvent* event);

// The start dialogs' users, password and padlock (farm, user and password in
// one step). Fills the list with the logon's users and stands on the first.
void fill_user_list(QComboBox* users, shell::StartLogon& logon);
// The padlock opens while the typed password (not blank) is the listed user's.
void follow_password(shell::StartLogon* logon, QLineEdit* password, QLabel* locked, QLabel* unlocked);
// After a wrong password: 15 blanks, selected, and the focus.
void blank_password(QLineEdit* password);

} // namespace zeva::ui::parts
