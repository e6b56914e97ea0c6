#pragma once
// Texts between the libraries (UTF-8 std::string) and Qt.
#include <QString>
#include <string>

namespace zeva::ui {

inline QString q(const std::string& text) { return QString::fromStdString(text); }
inline std::string s(const QString& text) { return text.toStdString(); }

} // namespace zeva::ui
