#pragma once
// What the shell windows of both programs share.
#include <QWidget>

namespace zeva::ui {

// The saved rectangle "QENScrPos" (written only by the menu command, read when
// the shell opens).
void save_shell_rectangle(QWidget* shell);
void restore_shell_rectangle(QWidget* shell);

} // namespace zeva::ui
