// The single-formula editors, each over the example formula solved from the window.
#include "editors/ui/ingredient_window.h"
#include "editors/ui/matrix_window.h"
#include "editors/ui/nutrient_window.h"
#include "fit_registry.h"
#include "platform/ui/shell_window.h"

namespace zeva::fit {
namespace {

using namespace zeva::ui;

template <class W>
QWidget* open_solved(Context& c) {
  c.shell->CLOSECHILDREN();
  auto* w = new W(c.shell);
  c.shell->open_child(w);
  if constexpr (!std::is_same_v<W, BAMAT_GIR_WIN>) w->PBCOZUM();
  return w;
}

const bool registered = add({
    {"BYM_GIR_WIN", [](Context& c) { return open_solved<BYM_GIR_WIN>(c); }},
    {"BBM_GIR_WIN", [](Context& c) { return open_solved<BBM_GIR_WIN>(c); }},
    {"BAMAT_GIR_WIN", [](Context& c) { return open_solved<BAMAT_GIR_WIN>(c); }},
});

} // namespace
} // namespace zeva::fit
