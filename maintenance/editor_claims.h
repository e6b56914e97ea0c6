#pragma once
// The tables whose rows an open editor holds. Two editors of one table would
// each write their own rows back over the other's, so an editor claims its
// tables while it is open and a second editor of any of them is refused.
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_guard.h"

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

// The tables an editor read, as they were when it read them. A claim reaches
// no other process: a second maintenance program on the same data folder saves
// the same tables. A table is still the one read while its bytes are (see
// FileIdentity); a new inode says that another program saved it anew.
class TablesRead {
public:
  // The tables (file names of `folder`) as they are now: before they are read.
  void remember(std::filesystem::path folder, std::vector<std::string> tables);
  // The same tables again, after the editor's own save.
  void remember();
  // The tables that were not there when remembered, as they are now: the ones
  // the editor's loading created.
  void remember_created();
  // What changed since: one line per table ("ZVAREFMAT.DBF (Referans matris):
  // yeniden kaydedildi"); empty when every table is still the one read.
  std::string changes() const;

private:
  std::filesystem::path folder_;
  std::vector<std::pair<std::string, FileIdentity>> read_;
};

// Asked before a save over tables that another program changed since they
// were read; the question names what changed. True saves over them.
using OverwriteTables = std::function<bool(const std::string& question)>;

// For a save that holds the live tables: true when they are still the ones
// read, or `overwrite` says to save over them. False otherwise, with *error
// the refusal, or empty when the user said No.
bool may_save_over(const TablesRead& read, const OverwriteTables& overwrite, std::string* error);

} // namespace zeva::maint
