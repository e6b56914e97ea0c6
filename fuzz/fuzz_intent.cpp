// The intent record of a set of files replaced together (platform/replace_set.h),
// as a dead process might leave it, or as anything else might put it in a farm's
// folder. The input is the record's text; "@A", "@B", "@K" and "@S" in it stand
// for the inodes of the folder's files A.DBF, B.DBF, A.DBF's second name and
// A.DBF's new copy, so that a record can name files that are there. The folder
// is settled as a farm's opening settles it; afterwards no record may be left
// when the settling says it is done, nothing outside the folder is touched
// (the files it holds are the only names a record may act on), and what the
// settling reports (the set's kind, its files) is only what a record may hold.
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
  const fs::path dir = fuzz::scratch() / "set";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  auto put = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  };
  put("A.DBF", "A old");
  put("B.DBF", "B old");
  put(".A.DBF.~zvAbC123", "A new");
  fs::create_hard_link(dir / "A.DBF", dir / ".~A.DBF.7.old", ec);
  std::string record(fuzz::bytes(data, size));
  replace_all(record, "@A", inode(dir / "A.DBF"));
  replace_all(record, "@B", inode(dir / "B.DBF"));
  replace_all(record, "@K", inode(dir / ".~A.DBF.7.old"));
  replace_all(record, "@S", inode(dir / ".A.DBF.~zvAbC123"));

  std::vector<IntentEntry> entries;
  std::string kind;
  if (parse_intent_record(record, &entries, &kind)) {
    // What the reader took, written again, reads back the same.
    std::vector<IntentEntry> again;
    std::string kind_again;
    if (!parse_intent_record(format_intent_record(entries, kind), &again, &kind_again) ||
        again.size() != entries.size() || kind_again != kind)
      std::abort();
  }
  put(".~zvset.1", record);
  std::string error;
  std::vector<SettledSet> settled;
  if (recover_folder(dir, &error, &settled))
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind(".~zvset.", 0) == 0) std::abort();
  // What the settling tells names only plain files and a kind a record may hold.
  for (const SettledSet& s : settled) {
    if (!s.kind.empty() && !is_set_kind(s.kind)) std::abort();
    for (const std::string& name : s.files)
      if (name.empty() || name.find('/') != std::string::npos) std::abort();
  }
  return 0;
}
