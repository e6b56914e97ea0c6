#pragma once
#include <string>

class QWidget;

namespace zeva::test {
// Saves a PNG of the widget as <name>.png into $ZEVA_SCREENSHOT_DIR when that
// variable is set; does nothing otherwise. Returns the file written, or "".
std::string save_screenshot(QWidget* widget, const std::string& name);
} // namespace zeva::test
