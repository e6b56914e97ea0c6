#pragma once
// The message-box service of the programs: every zeva::messages() box is shown
// as a Qt message box with the caller's title, text, icon and buttons.
#include <QMessageBox>
#include <QWidget>
#include <memory>

#include "platform/message_service.h"

namespace zeva::ui {

class QtMessageService : public MessageService {
public:
  MsgAnswer show(const MessageBoxRequest& box) override;
  void beep(int frequency_hz, int duration_ms) override;
};

// Builds the Qt box for a request (not shown); the caller owns it.
QMessageBox* make_message_box(const MessageBoxRequest& box);
// The answer a clicked standard button stands for.
MsgAnswer answer_of(QMessageBox::StandardButton button);

// Installs the Qt service for the program; returns the previous service.
std::shared_ptr<MessageService> install_qt_message_service();

} // namespace zeva::ui
