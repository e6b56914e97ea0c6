#pragma once
// The tables whose rows an open editor window holds. Two editors of one table
// would each write their own rows back over the other's, so an editor claims
// its tables while it is open and a second editor of any of them is refused.
// A claim reaches no other process: a second program's save is met by the
// save itself (maintenance/group_save.h).
#include <string>
#include <vector>

namespace zeva::maint {

class TableClaim {
public:
  // Claims the tables (file names such as "ZVAHTBMSPEC.DBF") for the window
  // of that caption, unless another claim holds one of them.
  TableClaim(std::string window, std::vector<std::string> tables);
  ~TableClaim();
  TableClaim(const TableClaim&) = delete;
  TableClaim& operator=(const TableClaim&) = delete;

  bool granted() const { return granted_; }
  // The refusal's box text, naming the window that holds the tables.
  std::string refusal_text() const;

private:
  bool granted_ = false;
  std::string holder_;
};

} // namespace zeva::maint
