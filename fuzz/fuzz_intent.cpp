// The intent record of a set of files replaced together (platform/replace_set.h),
// as a dead process might leave it, or as anything else might put it in a farm's
// folder. The input is the record's text; "@A", "@B", "@K" and "@S" in it stand
// for the inodes of the folder's files A.DBF, B.DBF, A.DBF's second name and
// A.DBF's new copy, so that a record can name files that are there; "@D" and
// "@E" for the paths of the folder and of a second one (a set's own folder, for
// records of two folders), whose files S.QEN, its second name and its new copy
// "@Q", "@L" and "@T" stand for. The record is put into both folders and the
// first is settled as a farm's opening settles it; afterwards no record may be
// left there when the settling says it is done, nor its copy in the second
// folder when it names both, nothing outside the folders is touched, and what
// the settling reports (the set's kind, its folders and files) is only what a
// record may hold.
#include <sys/stat.h>
#include <unistd.h>

#include "fuzz_support.h"
#include "platform/replace_set.h"

using namespace zeva;
namespace fs = std::filesystem;

namespace {

std::string inode(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? std::to_string(st.st_ino) : "0";
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FreshSession fresh;
  const fs::path dir = fuzz::scratch() / "set", second = fuzz::scratch() / "set2";
  std::error_code ec;
  for (const fs::path& d : {dir, second}) {
    fs::remove_all(d, ec);
    fs::create_directories(d);
  }
  auto put = [&](const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; };
  put(dir / "A.DBF", "A old");
  put(dir / "B.DBF", "B old");
  put(dir / ".A.DBF.~zvAbC123", "A new");
  fs::create_hard_link(dir / "A.DBF", dir / ".~A.DBF.7.old", ec);
  put(second / "S.QEN", "S old");
  put(second / ".S.QEN.~zvAbC123", "S new");
  fs::create_hard_link(second / "S.QEN", second / ".~S.QEN.7.old", ec);
  put(fuzz::scratch() / "OUTSIDE", "outside");
  std::string record(fuzz::bytes(data, size));
  replace_all(record, "@A", inode(dir / "A.DBF"));
  replace_all(record, "@B", inode(dir / "B.DBF"));
  replace_all(record, "@K", inode(dir / ".~A.DBF.7.old"));
  replace_all(record, "@S", inode(dir / ".A.DBF.~zvAbC123"));
  replace_all(record, "@Q", inode(second / "S.QEN"));
  replace_all(record, "@L", inode(second / ".~S.QEN.7.old"));
  replace_all(record, "@T", inode(second / ".S.QEN.~zvAbC123"));
  replace_all(record, "@D", dir.string());
  replace_all(record, "@E", second.string());

  std::vector<IntentEntry> entries;
  std::string kind;
  std::vector<fs::path> folders;
  const bool parsed = parse_intent_record(record, &entries, &kind, &folders);
  if (parsed) {
    // What the reader took, written again, reads back the same.
    std::vector<IntentEntry> again;
    std::string kind_again;
    std::vector<fs::path> folders_again;
    if (!parse_intent_record(format_intent_record(entries, kind, folders), &again, &kind_again, &folders_again) ||
        again.size() != entries.size() || kind_again != kind || folders_again != folders)
      std::abort();
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (again[i].folder != entries[i].folder || again[i].target != entries[i].target) std::abort();
  }
  put(dir / ".~zvset.1", record);
  put(second / ".~zvset.1", record);
  std::string error;
  std::vector<SettledSet> settled;
  if (recover_folder(dir, &error, &settled)) {
    if (fs::exists(dir / ".~zvset.1")) std::abort();
    const bool names_both = folders.size() == 2 && ((folders[0] == dir && folders[1] == second) ||
                                                     (folders[1] == dir && folders[0] == second));
    if (parsed && names_both && fs::exists(second / ".~zvset.1")) std::abort();
  }
  // Nothing outside the folders is touched.
  std::ifstream outside(fuzz::scratch() / "OUTSIDE", std::ios::binary);
  std::string kept((std::istreambuf_iterator<char>(outside)), std::istreambuf_iterator<char>());
  if (kept != "outside") std::abort();
  // What the settling tells names only plain files, folders a record may name
  // and a kind a record may hold.
  auto plain = [](const std::string& name) { return !name.empty() && name.find('/') == std::string::npos; };
  for (const SettledSet& s : settled) {
    if (!s.kind.empty() && !is_set_kind(s.kind)) std::abort();
    for (const std::string& name : s.files)
      if (!plain(name)) std::abort();
    for (const auto& [folder, files] : s.elsewhere) {
      if (!is_record_folder(folder.string())) std::abort();
      for (const std::string& name : files)
        if (!plain(name)) std::abort();
    }
  }
  return 0;
}
