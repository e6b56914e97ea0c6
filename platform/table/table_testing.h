#pragma once
// Fault injection for tests of the table layer: when set, the hook is asked at
// named steps of whole-file rewrites ("rename": the new file is complete and
// about to replace the old one) and a true answer makes that step fail.
#include <functional>
#include <string_view>

namespace zeva::table_testing {
extern std::function<bool(std::string_view step)> fault_hook;
} // namespace zeva::table_testing
