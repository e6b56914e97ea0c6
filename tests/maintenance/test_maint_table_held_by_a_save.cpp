// A farm's table that another program's save holds open alone while it
// replaces it (TableSet::hold, under the farm folder's write lock) is told as
// that save, not as a file open in another program's window: whoever opens
// it is to try again in a moment, not to close it somewhere.
#include <gtest/gtest.h>

#include "maint_fixture.h"
#include "maintenance/table_set.h"
#include "platform/table/table_wait.h"
#include "shared_tables/reference_tables.h"
#include "support/other_program.h"
#include "support/short_waits.h"

namespace zeva::maint_test {
namespace {

namespace fs = std::filesystem;
using test::OtherProgram;

TEST_F(MaintTest, ATableAnotherProgramsSaveHoldsIsToldAsASave) {
  install_and_open_base_farm();
  const fs::path table = folder_set().FARMFOLDER / kNutrientTable;
  OtherProgram saving(OtherProgram::Job{[table] {
                                          maint::TableSet set;
                                          std::string why;
                                          if (!set.hold(table, &why)) return false;
                                          OtherProgram::step("held");
                                          return true;
                                        },
                                        "held"});
  ASSERT_TRUE(saving.there());
  ASSERT_TRUE(saving.begin());
  const test::ShortWaits waits(100);
  DbfTable t;
  HeldElsewhere held = HeldElsewhere::No;
  EXPECT_FALSE(open_table_waiting(t, table, OpenOptions{}, &held));
  EXPECT_EQ(why_table_not_opened(t, table, held),
            std::string(kNutrientTable) + " dosyasını başka bir program kaydediyor; biraz sonra tekrar deneyiniz.");
  EXPECT_TRUE(saving.let_go());
  EXPECT_TRUE(open_table_waiting(t, table, OpenOptions{}, &held)) << "free once the save is over";
}

} // namespace
} // namespace zeva::maint_test
