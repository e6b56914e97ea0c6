#pragma once
// Edit fields of the set dialogs filled like a form: Enter in a field moves the
// focus to the next field (and, where asked, the up and down arrows move to the
// next and previous control). Enter in the last field, the one before the
// buttons, is the dialog's: its default button, OK, takes it.
#include <QLabel>
#include <QLineEdit>

#include "platform/ui/dialog.h"

namespace zeva::ui {

void form_field(QLineEdit* edit, bool arrows = false);
// A new form field and a new label of a dialog, placed in dialog units.
QLineEdit* form_edit(Dialog* d, const char* name, int x, int y, int w, int h, bool read_only = false);
QLabel* form_label(Dialog* d, const char* name, const char* caption, int x, int y, int w, int h);

} // namespace zeva::ui
