#pragma once
// The windows the label-fit test opens. Each area registers its dialogs and
// windows in a file of this folder (fit_<area>.cpp):
//
//   static const bool registered = zeva::fit::add({
//       {"YENIDOSYADLG", [](zeva::fit::Context&) -> QWidget* { return new ui::YENIDOSYADLG(nullptr); }},
//   });
//
// A factory returns the window to check; the test shows it, checks it and
// closes it again (an MDI child through its own close, anything else by delete).
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace zeva::ui {
class ShellWindow;
}

namespace zeva::fit {

// What the factories may use: the formulation shell in single-mix mode with an
// example formula of the starter database open.
struct Context {
  ui::ShellWindow* shell = nullptr;
};

struct Window {
  std::string name;
  std::function<QWidget*(Context&)> open;
};

std::vector<Window>& windows();

inline bool add(std::initializer_list<Window> list) {
  for (const Window& w : list) windows().push_back(w);
  return true;
}

} // namespace zeva::fit
