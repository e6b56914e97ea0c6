#pragma once
#include <string>

class QRect;
class QWidget;

namespace zeva::test {
// Saves a PNG of the widget as <name>.png into $ZEVA_SCREENSHOT_DIR when that
// variable is set; does nothing otherwise. Returns the file written, or "".
std::string save_screenshot(QWidget* widget, const std::string& name);
// The same of what the screen shows of the window's contents as it is now:
// nothing is painted or processed first (a picture in the middle of a command).
std::string save_screen_picture(QWidget* window, const std::string& name);

// A picture of the user guide (data/help/yardim/<name>.png of the source tree),
// written only when $ZEVA_GUIDE_PICTURES is set, so that the tests that build
// the guide's examples renew its pictures on request. `part`, when not empty,
// is the part of the widget shown. Also saved as a screenshot. Returns the
// guide's file written, or "".
std::string save_guide_picture(QWidget* widget, const std::string& name, const QRect& part);
std::string save_guide_picture(QWidget* widget, const std::string& name);

// The text of a user guide (data/help/<file> of the source tree), its tags
// taken out, its entities &lt; &gt; &amp; read and its blanks made single: what a
// test compares with the words the guide quotes from a window.
std::string guide_text(const std::string& file);
} // namespace zeva::test
