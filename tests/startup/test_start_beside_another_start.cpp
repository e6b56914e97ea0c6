// A start beside another program's start, which has the farm table open for
// itself for moments: the start waits for it, shows no box and finds every
// farm. Held past the wait, the start says it could not read the table and
// decides nothing about the farms from it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/folder_set.h"
#include "platform/file_guard.h"
#include "platform/folder_lock.h"
#include "platform/table/dbf_table.h"
#include "shared_tables/farm_table.h"
#include "shared_tables/table_servers.h"
#include "shell_fixture.h"
#include "support/allowance.h"
#include "support/test_env.h"

namespace zeva::shell_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Another program that opens the farm table for itself every `every`, for
// `held` each time (the first at once), until it goes.
class FarmTableOpener {
public:
  FarmTableOpener(fs::path table, std::chrono::milliseconds held, std::chrono::milliseconds every)
      : thread_([this, table, held, every] {
          while (!stop_) {
            {
              DbfTable t;
              if (t.open(table)) ++opens_;
              pause(held);
            }
            pause(every - held);
          }
        }) {
    EXPECT_TRUE(test::wait_until([this] { return opens_ > 0; })) << "the other program never had the table";
  }
  ~FarmTableOpener() {
    stop_ = true;
    thread_.join();
  }
  int opens() const { return opens_; }

private:
  void pause(std::chrono::milliseconds ms) const {
    for (auto until = std::chrono::steady_clock::now() + ms; !stop_ && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(5ms);
  }

  std::atomic<bool> stop_{false};
  std::atomic<int> opens_{0};
  std::thread thread_;
};

class StartBesideAnotherStart : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    install();
    // Farms another program made.
    const test::OutsideWrites fixture;
    DBSERVERR farms(data_root() / kFarmTable, false, false);
    ASSERT_TRUE(farms.is_open());
    for (const char* code : {"CIFTLIK1", "CIFTLIK2"}) {
      ASSERT_TRUE(farms.APPEND());
      ASSERT_TRUE(farms.put_text("OPERCODE", code));
    }
    farms.close();
    told.clear();
  }
  void TearDown() override {
    file_guard_testing::save_wait_ms = 5000;
    ShellTest::TearDown();
  }
  const std::vector<std::string> every_farm{"Temel", "CIFTLIK1", "CIFTLIK2"};
};

TEST_F(StartBesideAnotherStart, ShowsNoBoxAndFindsEveryFarm) {
  const FarmTableOpener other(data_root() / kFarmTable, 100ms, 250ms);
  const int opens_before = other.opens();
  for (int start = 1; start <= 10; ++start) {
    folder_set().MOREFARMS = false;
    told.clear();
    ASSERT_TRUE(startup::APP_INITIALIZE(tell())) << "start " << start;
    EXPECT_TRUE(told.empty()) << "start " << start << ": " << told.front().text;
    EXPECT_TRUE(folder_set().MOREFARMS) << "start " << start;
    bool opened = false;
    Notice failure;
    EXPECT_EQ(startup::farm_codes(&opened, &failure), every_farm) << "start " << start << ": " << failure.text;
    EXPECT_TRUE(opened) << "start " << start;
    std::this_thread::sleep_for(90ms);  // the starts fall at other moments of the other's
  }
  EXPECT_GE(other.opens(), opens_before + 3) << "the other program held the table too seldom to meet the starts";
}

TEST_F(StartBesideAnotherStart, HeldPastTheWaitTheStartSaysSoAndDecidesNothingFromIt) {
  constexpr int kShortWait = 300;
  file_guard_testing::save_wait_ms = kShortWait;
  ASSERT_TRUE(startup::APP_INITIALIZE(tell()));
  ASSERT_TRUE(folder_set().MOREFARMS) << "a start that read the table";
  told.clear();
  const FarmTableOpener other(data_root() / kFarmTable, 10s, 10s);
  {
    const test::WaitTime time;
    EXPECT_TRUE(startup::APP_INITIALIZE(tell()));
    EXPECT_EQ(time.taken(), std::chrono::milliseconds(kShortWait)) << "waited for, within the start's one allowance";
  }
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told.front().text, std::string(kFarmTable) + " veri dosyası açılamadı! : " + kFarmTable +
                                  " dosyası başka bir programda açık; o programda kapatıp yeniden deneyiniz.");
  EXPECT_TRUE(folder_set().MOREFARMS) << "decided from a table that could not be read";
}

// The log-on's farm list, read once the table is free, decides what the start could not.
TEST_F(StartBesideAnotherStart, TheFarmListReadDecidesWhetherThereAreMoreFarms) {
  folder_set().MOREFARMS = false;
  EXPECT_EQ(startup::farm_codes(nullptr, nullptr), every_farm);
  EXPECT_TRUE(folder_set().MOREFARMS);
}

} // namespace
} // namespace zeva::shell_test
