#pragma once
// The documents' hooks as a program without windows has them (the tests, the
// developer tools): each hook the program must set and the caller has not set
// does nothing, a window is never open, and a dialog is cancelled. A caller sets
// the hooks it watches before or after this.
#include "mixes/multi_mix.h"
#include "mixes/single_mix.h"

namespace zeva::mixes {

inline void set_quiet_hooks() {
  SingleMixHooks& s = single_mix().hooks;
  if (!s.close_children) s.close_children = [] {};
  if (!s.close_pads) s.close_pads = [] {};
  if (!s.caption) s.caption = [](const std::string&) {};
  if (!s.status) s.status = [](const std::string&) {};
  if (!s.menu_state) s.menu_state = [](const MenuState&) {};
  if (!s.select_code) s.select_code = [](const std::filesystem::path&) {};
  if (!s.refill_combo) s.refill_combo = [] {};
  if (!s.reset_combo) s.reset_combo = [] {};
  if (!s.open_ingredients) s.open_ingredients = [] {};
  if (!s.show_report) s.show_report = [] {};
  if (!s.tell) s.tell = [](const Notice&) {};
  if (!s.ask) s.ask = [](const Notice&, MsgButtons) { return MsgAnswer::No; };
  if (!s.solve_outcome) s.solve_outcome = [](const optimizer::SolveOutcome&) {};

  MultiMixHooks& m = multi_mix().hooks;
  if (!m.caption) m.caption = [](const std::string&) {};
  if (!m.status) m.status = [](const std::string&) {};
  if (!m.enable) m.enable = [](int, bool) {};
  if (!m.close_children) m.close_children = [] {};
  if (!m.close_formula_windows) m.close_formula_windows = [] {};
  if (!m.show_window) m.show_window = [](const std::string&) { return false; };
  if (!m.open_window) m.open_window = [](const std::string&) { return false; };
  if (!m.drop_window) m.drop_window = [](const std::string&) {};
  if (!m.all_ingredients_to_first_item) m.all_ingredients_to_first_item = [] {};
  if (!m.chooser_to_all_formulas) m.chooser_to_all_formulas = [] {};
  if (!m.notice) m.notice = [](const std::string&) {};
  if (!m.show_report) m.show_report = [] {};
  if (!m.choose_open) m.choose_open = [] { return std::string(); };
  if (!m.choose_save_as) m.choose_save_as = [](const std::string&) { return std::string(); };
  if (!m.tell) m.tell = [](const Notice&) {};
  if (!m.ask) m.ask = [](const Notice&, MsgButtons) { return MsgAnswer::No; };
  if (!m.solve_outcome) m.solve_outcome = [](const optimizer::SolveOutcome&) {};

  MultiMixPrompts& p = multi_mix().prompts;
  if (!p.choose_formulas)
    p.choose_formulas = [](WindowHandle, const std::vector<ListRow>&) -> std::optional<NewSetChoice> {
      return std::nullopt;
    };
  if (!p.amounts)
    p.amounts = [](WindowHandle, const std::vector<AmountRow>&,
                   bool*) -> std::optional<std::vector<AmountRow>> { return std::nullopt; };
  if (!p.add_remove)
    p.add_remove = [](WindowHandle, const std::vector<ListRow>&) -> std::optional<AddRemoveChoice> {
      return std::nullopt;
    };
  if (!p.new_set_name) p.new_set_name = [](WindowHandle) -> std::optional<std::string> { return std::nullopt; };
  if (!p.choose) p.choose = [](WindowHandle, const std::string&, const std::vector<std::string>&) { return 0u; };
}

} // namespace zeva::mixes
