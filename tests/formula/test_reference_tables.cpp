// The refresh against real reference tables of a farm folder: a ciphered matrix
// read through the shared openers.
#include <gtest/gtest.h>

#include "shared_tables/cipher_server.h"
#include "common/folder_set.h"
#include "shared_tables/openers.h"
#include "formula/matrix_ops.h"
#include "formula_fixtures.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::formula;
using namespace zeva::formula::fixtures;

// reference_tables_fixture.cpp
bool make_reference_tables(const fs::path& farm);

TEST(ReferenceTables, CipheredMatrixFeedsTheRefresh) {
  ScopedScriptedMessages script;
  fs::path farm = test::fresh_dir("farm");
  // The openers look for the reference tables in this farm folder, so it is set before they run.
  folder_set().FARMFOLDER = farm;
  ASSERT_TRUE(make_reference_tables(farm));
  // On failure the message gives the count of messages the script recorded.
  ASSERT_TRUE(REFMATCRYPT(MatrixProgram::Formulation, nullptr)) << script->shown().size();
  {
    DbfTable raw;
    ASSERT_TRUE(raw.open(farm / "ZVAREFMAT.DBF"));
    raw.go_top();
    // Read directly from the DBF, without the cipher server, the price cell must not hold the
    // plain value.
    ASSERT_NE(raw.get_text("FIATI"), "      4.100");  // ciphered on disk
  }

  // Record lookup by code leaves the server where it stood.
  ASSERT_TRUE(RMDATAFOPEN(MatrixProgram::Formulation, nullptr));
  CRYPTDBSERVER& rm = *servers().RMSERVER;
  rm.go_to(2);
  // Code 12 sits in record 1; code 99 is in no record and gives 0. Both lookups leave the server
  // on record 2.
  EXPECT_EQ(ORECNOSEEK(12), 1u);
  EXPECT_EQ(rm.recno(), 2u);
  EXPECT_EQ(ORECNOSEEK(99), 0u);
  EXPECT_EQ(rm.recno(), 2u);
  rm.close();
  // Dropping the server leaves servers() without a matrix server before the formula is read.
  servers().RMSERVER.reset();

  fs::path p = test::fresh_dir() / "R.QXD";
  ASSERT_TRUE(write_file(p, make_formula({ym(12, "Arpa", 3), ym(14, "Mısır", 3)},
                                         {bm(1, "AGIRLIK", "x", "100.0000"), bm(3, "HP", "x", "10.0000")})));
  ReadResult r;
  // Passing true refreshes the formula from the reference tables while reading it.
  ASSERT_TRUE(read_file(p, &r, true)) << r.failure.text;
  // The price comes back deciphered from the reference matrix, replacing the formula's own.
  EXPECT_EQ(r.formula.ingredients[0].cells[YMPRICE], "      4.100");
  EXPECT_EQ(stock_flags(r.formula.ingredients), (Flags{true, false}));
  // Row 1 is HP, whose values for Arpa and Mısır come from their reference records.
  EXPECT_EQ(r.formula.ACFMATRIX[1], (Row{"    11.0000", "     8.0000"}));
  EXPECT_EQ(row_units(r.formula.constraints), (Texts{"%", "%"}));
}

TEST(ReferenceTables, LoadingOnlyReadsTheTables) {
  ScopedScriptedMessages script;
  fs::path farm = test::fresh_dir("farm");
  folder_set().FARMFOLDER = farm;
  ASSERT_TRUE(make_reference_tables(farm));
  ASSERT_TRUE(REFMATCRYPT(MatrixProgram::Formulation, nullptr));
  // With write permission removed, the loads below must succeed using reads alone.
  for (const char* t : {"ZVAREFMAT.DBF", "ZVABMDESC.DBF"})
    fs::permissions(farm / t, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

  ReferenceMatrix m;
  NutrientDefinitions d;
  Notice failure;
  ASSERT_TRUE(load_reference_matrix(m, &failure)) << failure.text;
  ASSERT_TRUE(load_nutrient_definitions(d, &failure)) << failure.text;
  ASSERT_EQ(m.records.size(), 2u);
  EXPECT_EQ(m.records[1].FIATI, "      5.200");
  EXPECT_EQ(m.records[1].GRUBU, "TAHIL      ");
  EXPECT_EQ(d.size(), 2u);
  // The write protection stays, and no server is left open.
  EXPECT_TRUE(is_write_protected(farm / "ZVAREFMAT.DBF"));
  EXPECT_TRUE(is_write_protected(farm / "ZVABMDESC.DBF"));
  EXPECT_FALSE(servers().RMSERVER);
  EXPECT_FALSE(servers().BMSERVER);
  EXPECT_TRUE(script->shown().empty());
}
