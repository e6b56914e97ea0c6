// The settling of a change with an outbox file killed itself: a commit killed at
// one of its named steps, then the settling that the next start runs (the data
// folder's, which writes the set file too) killed before each of its file steps, once or
// twice in a row. The settling after that must end the change as a settling
// that was never killed ends it, and leave nothing of it behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "platform/replace_set.h"
#include "support/killed_child.h"
#include "support/platform_change.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace zeva {
namespace settling_kills {

void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes; }

std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename().string()] = test::read_file(e.path());
  return files;
}

// A and B in the data folder, SET beside it; the change writes all three anew
// and drops D.
struct Home {
  fs::path data = test::fresh_dir("data"), sets = test::fresh_dir("sets");
  Home() {
    for (const char* n : {"A", "B", "D"}) write(data / n, std::string(n) + " old");
    write(sets / "SET", "SET old");
  }
  void commit() const {
    ReplaceSet set;
    std::string why;
    ASSERT_TRUE(test::open_set(set, data, &why)) << why;
    for (const char* n : {"A", "B"}) {
      AtomicFileWriter* w = set.stage(n, &why);
      ASSERT_TRUE(w && w->write(std::string(n) + " new")) << why;
    }
    AtomicFileWriter* w = set.stage_outbox(sets / "SET", &why);
    ASSERT_TRUE(w && w->write("SET new")) << why;
    set.drop("D");
    set.commit(&why);
  }
  void settle() const {
    std::string why;
    test::settle_folder(data, &why, nullptr, nullptr, Settling{true, {}});
  }
  // What a killed commit left, kept aside, and put back in place before each
  // settling: the same files at the same paths (which the record names), hard
  // links kept as links.
  void keep() const {
    for (const fs::path& dir : {data, sets}) copy_folder(dir, kept(dir));
  }
  void restore() const {
    for (const fs::path& dir : {data, sets}) {
      fs::remove_all(dir);
      copy_folder(kept(dir), dir);
    }
  }
  static fs::path kept(const fs::path& dir) { return dir.string() + ".kept"; }
  static void copy_folder(const fs::path& from, const fs::path& to) {
    fs::create_directory(to);
    std::map<std::pair<dev_t, ino_t>, fs::path> copied;
    for (const auto& e : fs::directory_iterator(from)) {
      struct stat st {};
      ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
      ASSERT_TRUE(S_ISREG(st.st_mode)) << e.path();
      const fs::path target = to / e.path().filename();
      const auto [it, first] = copied.emplace(std::pair{st.st_dev, st.st_ino}, target);
      if (first) fs::copy_file(e.path(), target);
      else fs::create_hard_link(it->second, target);
    }
  }
  std::string outcome() const {
    const auto d = contents(data), s = contents(sets);
    if (d == std::map<std::string, std::string>{{"A", "A old"}, {"B", "B old"}, {"D", "D old"}} &&
        s == std::map<std::string, std::string>{{"SET", "SET old"}})
      return "old";
    if (d == std::map<std::string, std::string>{{"A", "A new"}, {"B", "B new"}} &&
        s == std::map<std::string, std::string>{{"SET", "SET new"}})
      return "new";
    std::string out;
    for (const auto& [name, bytes] : d) out += "data/" + name + "=" + bytes + " ";
    for (const auto& [name, bytes] : s) out += "sets/" + name + "=" + bytes + " ";
    return out;
  }
};

TEST(SettlingKilled, EndsTheChangeAsAnUnkilledSettlingDoes) {
  std::vector<std::string> steps;
  {
    Home dry;
    bool killed = false;
    steps = test::run_killed_child([&] { dry.commit(); }, 0, 0, &killed).named;
    // The kills below come at every named step, the set file's write among them.
    for (const std::string step : {"deliver ", "place "})
      EXPECT_NE(std::find(steps.begin(), steps.end(), step + (dry.sets / "SET").string()), steps.end()) << step;
  }
  int kills = 0;
  std::map<std::string, int> outcomes;
  for (const bool links : {true, false})
    for (std::size_t at = 1; at <= steps.size(); ++at) {
      SCOPED_TRACE(std::string(links ? "" : "no hard links, ") + "commit killed at " + steps[at - 1]);
      replace_set_testing::no_hard_links = !links;
      const Home h;
      bool killed = false;
      test::run_killed_child([&] { h.commit(); }, 0, int(at), &killed);
      ASSERT_TRUE(killed);
      h.keep();
      // The outcome of a settling that is never killed.
      h.settle();
      const std::string expected = h.outcome();
      ASSERT_TRUE(expected == "old" || expected == "new") << expected;
      // The number of file steps the settling takes.
      h.restore();
      const int settling_steps = test::run_killed_child([&] { h.settle(); }, 0, 0, &killed).io;
      for (int first = 1; first <= settling_steps; first += test::kill_stride())
        for (const int second : {0, 1, 2, 3}) {
          h.restore();
          test::run_killed_child([&] { h.settle(); }, first, 0, &killed);
          ++kills;
          if (!killed) break;
          if (second > 0) {
            test::run_killed_child([&] { h.settle(); }, second, 0, &killed);
            ++kills;
          }
          h.settle();
          EXPECT_EQ(h.outcome(), expected) << "settling killed before its file step " << first
                                           << (second ? " and the next before its step " + std::to_string(second) : "");
          ++outcomes[h.outcome()];
        }
    }
  replace_set_testing::no_hard_links = false;
  EXPECT_GT(outcomes["old"], 0);
  EXPECT_GT(outcomes["new"], 0);
  std::cout << "[ kills    ] " << kills << " kills of the settling: " << outcomes["old"] << " old, " << outcomes["new"]
            << " new\n";
}

} // namespace settling_kills
} // namespace zeva
