#include "mixes/multi_mix.h"
#include "mixes/single_mix.h"

namespace zeva::mixes {

// Each name is the member's own, so a list names exactly what is unset.
#define ZEVA_NEED_HOOK(hooks, member) \
  if (!hooks.member) out.emplace_back(#member)

std::vector<std::string> unset_hooks(const SingleMixHooks& h) {
  std::vector<std::string> out;
  ZEVA_NEED_HOOK(h, close_children);
  ZEVA_NEED_HOOK(h, close_pads);
  ZEVA_NEED_HOOK(h, caption);
  ZEVA_NEED_HOOK(h, status);
  ZEVA_NEED_HOOK(h, menu_state);
  ZEVA_NEED_HOOK(h, select_code);
  ZEVA_NEED_HOOK(h, refill_combo);
  ZEVA_NEED_HOOK(h, reset_combo);
  ZEVA_NEED_HOOK(h, open_ingredients);
  ZEVA_NEED_HOOK(h, show_report);
  ZEVA_NEED_HOOK(h, tell);
  ZEVA_NEED_HOOK(h, ask);
  ZEVA_NEED_HOOK(h, solve_outcome);
  return out;
}

std::vector<std::string> unset_hooks(const MultiMixHooks& h) {
  std::vector<std::string> out;
  ZEVA_NEED_HOOK(h, caption);
  ZEVA_NEED_HOOK(h, status);
  ZEVA_NEED_HOOK(h, enable);
  ZEVA_NEED_HOOK(h, close_children);
  ZEVA_NEED_HOOK(h, close_formula_windows);
  ZEVA_NEED_HOOK(h, show_window);
  ZEVA_NEED_HOOK(h, open_window);
  ZEVA_NEED_HOOK(h, drop_window);
  ZEVA_NEED_HOOK(h, all_ingredients_to_first_item);
  ZEVA_NEED_HOOK(h, chooser_to_all_formulas);
  ZEVA_NEED_HOOK(h, notice);
  ZEVA_NEED_HOOK(h, show_report);
  ZEVA_NEED_HOOK(h, choose_open);
  ZEVA_NEED_HOOK(h, choose_save_as);
  ZEVA_NEED_HOOK(h, tell);
  ZEVA_NEED_HOOK(h, ask);
  ZEVA_NEED_HOOK(h, solve_outcome);
  return out;
}

std::vector<std::string> unset_hooks(const MultiMixPrompts& p) {
  std::vector<std::string> out;
  ZEVA_NEED_HOOK(p, choose_formulas);
  ZEVA_NEED_HOOK(p, amounts);
  ZEVA_NEED_HOOK(p, add_remove);
  ZEVA_NEED_HOOK(p, new_set_name);
  ZEVA_NEED_HOOK(p, choose);
  return out;
}

#undef ZEVA_NEED_HOOK

} // namespace zeva::mixes
