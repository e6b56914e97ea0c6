// The waits of one save for other programs' saves: one allowance for all of
// them however many files it locks, and the windows told when a wait begins
// and ends. The other program is a child process holding the save locks.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_guard.h"
#include "support/other_program.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace zeva {
namespace {

constexpr int kWait = 300;

// Another program holding the save locks of `files` until it ends (forked
// before this one locks any of them).
class Holder {
public:
  explicit Holder(const std::vector<fs::path>& files) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(end_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(end_[1]);
      std::vector<SaveHold> holds(files.size());
      std::string why;
      for (std::size_t i = 0; i < files.size(); ++i)
        if (!holds[i].take(files[i], FileGuard::Use::Shared, &why)) ::_exit(1);
      char c = 'h';
      if (::write(ready[1], &c, 1) != 1 || ::read(end_[0], &c, 1) != 0) ::_exit(2);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(end_[0]);
    char c = 0;
    held_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  ~Holder() {
    if (pid_ <= 0) return;
    ::close(end_[1]);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  bool held() const { return held_; }

private:
  pid_t pid_ = -1;
  int end_[2] = {-1, -1};
  bool held_ = false;
};

class SaveWaitsTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = test::fresh_dir();
    for (const char* name : {"BR1.QXD", "BR2.QXD", "BR3.QXD", "BR4.QXD"}) {
      files.push_back(dir / name);
      ASSERT_TRUE(write_file_atomically(files.back(), name));
    }
    file_guard_testing::save_wait_ms = kWait;
    set_save_wait_notice([this](bool waiting) { told.push_back(waiting); });
  }
  void TearDown() override {
    set_save_wait_notice(nullptr);
    file_guard_testing::save_wait_ms = 5000;
  }

  // Takes a hold of each file in turn; how long that took, and how many were taken.
  std::pair<std::chrono::milliseconds, int> hold_each() {
    const auto start = std::chrono::steady_clock::now();
    int taken = 0;
    std::vector<SaveHold> holds(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      std::string why;
      if (holds[i].take(files[i], FileGuard::Use::Shared, &why)) {
        ++taken;
      } else {
        EXPECT_EQ(why, files[i].filename().string() +
                           " dosyasını başka bir program kaydediyor; biraz sonra tekrar deneyiniz.");
      }
    }
    return {std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start), taken};
  }

  fs::path dir;
  std::vector<fs::path> files;
  std::vector<bool> told;
};

} // namespace

// Four files another program is saving: each wait alone has the whole
// allowance; under one SaveWaits the first wait spends it and the others only
// try once. A file that is free is taken at once under a spent allowance, and
// with nothing told.
TEST_F(SaveWaitsTest, TheWaitsOfOneSaveShareOneAllowance) {
  {
    Holder other(files);
    ASSERT_TRUE(other.held());
    const auto [each_alone, taken_alone] = hold_each();
    EXPECT_EQ(taken_alone, 0);
    EXPECT_GE(each_alone, std::chrono::milliseconds(4 * kWait));
    told.clear();
    const SaveWaits waits;
    const auto [shared, taken_shared] = hold_each();
    EXPECT_EQ(taken_shared, 0);
    EXPECT_GE(shared, std::chrono::milliseconds(kWait));
    EXPECT_LT(shared, std::chrono::milliseconds(2 * kWait));
    EXPECT_EQ(told, (std::vector<bool>{true, false})) << "one wait, told as it begins and ends";
  }
  told.clear();
  const SaveWaits spent;
  SaveHold hold;
  std::string why;
  {
    Holder other({files[0]});
    ASSERT_TRUE(other.held());
    EXPECT_FALSE(hold.take(files[0], FileGuard::Use::Shared, &why));
  }
  EXPECT_TRUE(hold.take(files[1], FileGuard::Use::Shared, &why)) << why;
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

// A reader that finds a file's table in use asks whether another program's
// save holds the file: that save is waited for out of the same allowance and
// named when it does not end, and nothing else is waited for: no lock file
// (none is made for the look), another program that only has the file open,
// or this program's own save of it.
TEST_F(SaveWaitsTest, AReaderWaitsForAnotherProgramsSaveAlone) {
  using std::chrono::steady_clock;
  const auto took = [](steady_clock::time_point start) { return steady_clock::now() - start; };
  std::string why;
  EXPECT_FALSE(save_held_elsewhere(files[0], &why));
  EXPECT_FALSE(fs::exists(FileGuard::lock_file_of(files[0]))) << "a look makes no lock file";
  {
    test::OtherProgram open_only(files[0], FileGuard::Use::Shared, false);
    ASSERT_TRUE(open_only.there());
    EXPECT_FALSE(save_held_elsewhere(files[0], &why));
  }
  {
    SaveHold own;
    ASSERT_TRUE(own.take(files[1], FileGuard::Use::Shared, &why)) << why;
    const auto start = steady_clock::now();
    EXPECT_FALSE(save_held_elsewhere(files[1], &why));
    EXPECT_LT(took(start), std::chrono::milliseconds(kWait)) << "this program's save is not waited for";
  }
  EXPECT_TRUE(told.empty());
  {
    Holder other({files[2]});
    ASSERT_TRUE(other.held());
    const auto start = steady_clock::now();
    EXPECT_TRUE(save_held_elsewhere(files[2], &why));
    EXPECT_GE(took(start), std::chrono::milliseconds(kWait));
    EXPECT_LT(took(start), std::chrono::milliseconds(2 * kWait));
    EXPECT_EQ(why, "BR3.QXD dosyasını başka bir program kaydediyor; biraz sonra tekrar deneyiniz.");
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
  }
  // The other save ends while it is waited for.
  told.clear();
  auto other = std::make_unique<Holder>(std::vector<fs::path>{files[3]});
  ASSERT_TRUE(other->held());
  set_save_wait_notice([&](bool waiting) {
    told.push_back(waiting);
    if (waiting) other.reset();
  });
  EXPECT_FALSE(save_held_elsewhere(files[3], &why));
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

} // namespace zeva
