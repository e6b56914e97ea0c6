// The single-formula editors, each over the example formula solved from the
// window, and the two views into the formula's matrix.
#include "editors/ui/ingredient_window.h"
#include "editors/ui/matrix_window.h"
#include "editors/ui/nutrient_window.h"
#include "editors/ui/split_screen_window.h"
#include "editors/ui/view_dialogs.h"
#include "fit_registry.h"
#include "formula/formula_model.h"
#include "platform/ui/shell_window.h"

namespace zeva::fit {
namespace {

using namespace zeva::ui;

template <class W>
W* open_solved(Context& c) {
  c.shell->CLOSECHILDREN();
  auto* w = new W(c.shell);
  c.shell->open_child(w);
  if constexpr (!std::is_same_v<W, BAMAT_GIR_WIN>) w->PBCOZUM();
  return w;
}

// The protein row's current solution, after a solve when `solved`.
std::string protein_solution(Context& c, bool solved) {
  if (solved) open_solved<SPLIT_SCREEN_WIND>(c)->end_window();
  const formula::OpenFormula& f = formula::sb();
  const long hp = f.find_constraint("HP");
  return hp < 0 ? std::string() : f.constraints[std::size_t(hp)].cells[formula::BMACOZUM];
}

const bool fit_editors_registered = add({
    {"BYM_GIR_WIN", [](Context& c) -> QWidget* { return open_solved<BYM_GIR_WIN>(c); }},
    {"BBM_GIR_WIN", [](Context& c) -> QWidget* { return open_solved<BBM_GIR_WIN>(c); }},
    {"BAMAT_GIR_WIN", [](Context& c) -> QWidget* { return open_solved<BAMAT_GIR_WIN>(c); }},
    {"SPLIT_SCREEN_WIND", [](Context& c) -> QWidget* { return open_solved<SPLIT_SCREEN_WIND>(c); }},
    {"BM_MUHT_GOR_WIN", [](Context& c) -> QWidget* { return new BM_MUHT_GOR_WIN(c.shell, "Mısır"); }},
    {"HYM_KATILIYOR_WIN",
     [](Context& c) -> QWidget* { return new HYM_KATILIYOR_WIN(c.shell, "HP", protein_solution(c, true)); }},
    // Without a value to take the shares from: the notice in place of the list.
    {"HYM_KATILIYOR_WIN_bos",
     [](Context& c) -> QWidget* { return new HYM_KATILIYOR_WIN(c.shell, "HP", std::string(11, ' ')); }},
});

} // namespace
} // namespace zeva::fit
