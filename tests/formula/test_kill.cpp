// Saves killed half-way: a child process saves a formula, a set, the settings or
// a packed table and is killed (SIGKILL) at a random one of its file steps
// (each write, sync and rename). Every file must read back whole, as before the
// save or as after it, and the next save must leave no temporary behind.
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "formula/set_file.h"
#include "formula_fixtures.h"
#include "platform/atomic_file.h"
#include "platform/message_service.h"
#include "platform/settings.h"
#include "support/io_fault.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::formula;
using namespace zeva::formula::fixtures;

namespace {

constexpr int kKillsPerKind = 30;

// Steps count (and the kill can come) only while armed; a save may disarm the
// steps that prepare it.
bool armed = true;

// Runs save(version) in a child that is killed before its step `kill_at` (0:
// never). Returns the number of steps the child reached.
int run_child(const std::function<void(int)>& save, int version, int kill_at) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    int steps = 0;
    io_testing::fault = [&](io_testing::Step, const fs::path&) {
      if (armed && ++steps == kill_at) ::raise(SIGKILL);
      return 0;
    };
    save(version);
    if (::write(fds[1], &steps, sizeof steps) != sizeof steps) _exit(2);
    _exit(0);
  }
  ::close(fds[1]);
  int steps = 0;
  const bool reported = ::read(fds[0], &steps, sizeof steps) == sizeof steps;
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(reported ? WIFEXITED(status) && WEXITSTATUS(status) == 0
                       : WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << "child status " << status;
  return reported ? steps : kill_at;
}

std::vector<std::string> temporaries(const fs::path& dir) {
  std::vector<std::string> t;
  for (const auto& e : fs::directory_iterator(dir))
    if (is_atomic_temp_name(e.path().filename().string())) t.push_back(e.path().filename().string());
  return t;
}

// Kills `save` at random steps; after each kill, `version_on_disk` must give the
// old or the new version, then a whole save of the next version runs and must
// leave `dir` without temporaries.
void kill_repeatedly(const fs::path& dir, const std::function<void(int)>& save,
                     const std::function<int()>& version_on_disk, unsigned seed) {
  save(1);
  ASSERT_EQ(version_on_disk(), 1);
  const int steps = run_child(save, 2, 0);  // how many steps a whole save takes
  ASSERT_GT(steps, 2);
  ASSERT_EQ(version_on_disk(), 2);
  std::mt19937 rng(seed);
  int version = 2, killed = 0;
  for (int round = 0; round < kKillsPerKind; ++round) {
    const int at = 1 + int(rng() % unsigned(steps));
    run_child(save, version + 1, at);
    const int found = version_on_disk();
    ASSERT_TRUE(found == version || found == version + 1) << "kill at step " << at << " of " << steps << ": " << found;
    killed += found == version;
    version = found;
    // The next save clears what the killed one left.
    save(++version);
    ASSERT_EQ(version_on_disk(), version);
    EXPECT_EQ(temporaries(dir), std::vector<std::string>{}) << "after the save that followed a kill at step " << at;
  }
  EXPECT_GT(killed, kKillsPerKind / 3);  // most kills came before the new file was in place
}

} // namespace

TEST(KilledSaves, FormulaFile) {
  ScopedScriptedMessages script;
  const fs::path dir = test::fresh_dir();
  const fs::path file = dir / "F.QXD";
  auto save = [&](int v) {
    Formula f = small_formula();
    f.ingredients[0].cells[YMPRICE] = num(v, 3);
    // Alternate the number of ingredients so that records are added and blanked.
    if (v % 2) f.ingredients.push_back({ym(4, "Kepek", 3.5), "Kepek", true});
    for (auto& row : f.ACFMATRIX) row.resize(f.ingredients.size(), num(1));
    set_all_changed(f);
    save_formula_file(file, f, false);
  };
  auto on_disk = [&] {
    ReadResult r;
    if (!read_file(file, &r)) return -1;
    const int v = int(cell_value(r.formula.ingredients[0].cells[YMPRICE]));
    return int(r.formula.ingredients.size()) == (v % 2 ? 4 : 3) ? v : -2;
  };
  kill_repeatedly(dir, save, on_disk, 18);
}

TEST(KilledSaves, SetFile) {
  ScopedScriptedMessages script;
  const fs::path dir = test::fresh_dir();
  const fs::path file = dir / "S.QEN";
  ASSERT_TRUE(CREATE_MB_DATAFILE(file));
  auto save = [&](int v) {
    // Three rows, then one: every other save removes records and packs.
    mbset().take_rows({{"A", std::to_string(v), "A.QXD"}});
    if (v % 2) mbset().members.push_back({{"B", "2", "B.QXD"}}), mbset().members.push_back({{"C", "3", "C.QXD"}});
    mbset().CMBSETTANIM = "Set " + std::to_string(v);
    DbfTable t;
    if (t.open(file, OpenOptions{false, false})) DOSAVE(mbset(), t);
  };
  auto on_disk = [&] {
    DbfTable t;
    if (!t.open(file, OpenOptions{true, true})) return -1;
    std::vector<std::string> names;
    int v = -1;
    for (t.go_top(); !t.eof(); t.skip()) {
      if (t.deleted()) continue;
      names.push_back(trim(t.get_text("KNAME")));
      if (names.size() == 1) v = std::atoi(trim(t.get_text("PAMOUNT")).c_str());
    }
    const bool whole = names == (v % 2 ? std::vector<std::string>{"A", "B", "C"} : std::vector<std::string>{"A"});
    return whole ? v : -2;
  };
  kill_repeatedly(dir, save, on_disk, 19);
  mbset() = SetDocument{};
}

TEST(KilledSaves, Settings) {
  const fs::path dir = settings_file().parent_path();
  auto save = [&](int v) {
    write_setting("QENScrPos", std::to_string(v) + " 20 800 600");
    write_setting("QENrmdo", std::to_string(v % 2));
  };
  auto on_disk = [&] {
    const auto pos = find_setting("QENScrPos");
    if (!pos) return -1;
    return std::atoi(pos->c_str());
  };
  kill_repeatedly(dir, save, on_disk, 20);
  EXPECT_EQ(read_setting("QENrmdo"), std::to_string(std::atoi(find_setting("QENScrPos")->c_str()) % 2));
}

TEST(KilledSaves, PackedTable) {
  const fs::path dir = test::fresh_dir();
  const fs::path file = dir / "T.DBF", index = dir / "T.CDX";
  ASSERT_TRUE(DbfTable::create(file, {{"KOD", 'N', 5, 0}, {"AD", 'C', 8, 0}}));
  {
    DbfTable t;
    ASSERT_TRUE(t.open(file));
    for (int i = 1; i <= 20; ++i) {
      ASSERT_TRUE(t.append());
      ASSERT_TRUE(t.put_number("KOD", i));
      ASSERT_TRUE(t.put_text("AD", "K" + std::to_string(i)));
    }
    ASSERT_TRUE(t.create_order(index, "AD", false, "AD"));
  }
  // Version v: the live records hold KOD v..v+19. A save deletes those below v,
  // appends up to v+19 and commits (not killed), then packs (killed): a table
  // not yet packed counts as the old version.
  auto save = [&](int v) {
    DbfTable t;
    armed = false;
    if (!t.open(file) || !t.set_index(index)) return;
    t.set_order(0);
    int last = 0;
    for (t.go_top(); !t.eof(); t.skip()) {
      if (t.deleted()) continue;
      last = int(t.get_number("KOD"));
      if (last < v) t.delete_record();
    }
    while (last < v + 19) {
      t.append();
      t.put_number("KOD", ++last);
      t.put_text("AD", "K" + std::to_string(last));
    }
    t.commit();
    armed = true;
    t.pack();
  };
  auto on_disk = [&] {
    DbfTable t;
    if (!t.open(file, OpenOptions{false, true}) || !t.set_index(index)) return -1;
    std::vector<int> kod;
    t.set_order(0);
    for (t.go_top(); !t.eof(); t.skip())
      if (!t.deleted()) kod.push_back(int(t.get_number("KOD")));
    std::size_t in_index = 0;
    t.set_order(1);
    for (t.go_top(); !t.eof(); t.skip()) in_index += !t.deleted();
    if (kod.size() != 20 || in_index != 20) return -2;
    for (std::size_t i = 1; i < kod.size(); ++i)
      if (kod[i] != kod[i - 1] + 1) return -3;
    return t.reccount() == 20 ? kod.front() : kod.front() - 1;
  };
  kill_repeatedly(dir, save, on_disk, 21);
}
