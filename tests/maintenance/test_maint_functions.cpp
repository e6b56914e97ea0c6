#include <gtest/gtest.h>

#include "common/text_numbers.h"
#include "maintenance/farms.h"
#include "maintenance/text_functions.h"
#include "maint_fixture.h"

namespace zeva::maint_test {
namespace {

TEST(MaintenanceText, ChrcontampleReplacesBlanksAndAsciiSigns) {
  const std::pair<const char*, const char*> cases[] = {
      {" Ca/P ratio ", "Ca_P_ratio"},
      {"Ham \"Yağ\" %", "Ham__Yağ___"},
      {"a!b#c$d'e(f)g*h+i,j-k.l:m;n<o=p>q?r@s[t\\u]v^w`x{y|z}0~9", "a_b_c_d_e_f_g_h_i_j_k_l_m_n_o_p_q_r_s_t_u_v_w_x_y_z_0_9"},
      {"ĞÜŞİÖÇ_12", "ĞÜŞİÖÇ_12"},
      {"   ", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(maint::CHRCONTAMPLE(in), out) << in;
}

// The matrix cells of this program: the typed number cut to the nutrient's
// decimals and shown with four.
TEST(MaintenanceText, CellNumbersAndRounding) {
  const struct {
    const char* text;
    unsigned decimals;
    const char* cell;
  } cells[] = {
      {"1,5", 2, "     1.5000"},  {"abc", 2, "           "}, {"-0,25", 3, "    -0.2500"}, {"5-3", 2, "    53.0000"},
      {"007", 0, "     7.0000"},  {"000", 2, "     0.0000"}, {"12.5", 0, "    12.0000"}, {"12.3456", 2, "    12.3400"},
      {"3.123456", 6, "     3.1235"},
  };
  for (const auto& c : cells) EXPECT_EQ(SDAYA3(c.text, c.decimals), c.cell) << c.text;
  // Half up, with the tolerance that 1.005 needs; negative values round the
  // same way away from zero (not cut towards it).
  const struct {
    double value;
    int decimals;
    double rounded;
  } rounding[] = {{1.005, 2, 1.01}, {2.345, 2, 2.35}, {2.3449, 2, 2.34}, {-2.345, 2, -2.35}, {-1.237, 2, -1.24}};
  for (const auto& r : rounding) EXPECT_DOUBLE_EQ(MROUND(r.value, r.decimals), r.rounded) << r.value;
}

TEST_F(MaintTest, NewFarmCodeRules) {
  install_and_open_base_farm();
  using F = maint::FarmCodeFault;
  const std::pair<const char*, F> cases[] = {
      {"Kuzey-1", F::None},          {"Çiftlik_Şahin", F::None},   {"  Doğu  ", F::None},
      {"ABCDEFGHIJKLMNO", F::None},  {"ĞĞĞĞĞĞĞĞĞĞĞĞĞĞĞ", F::None}, {"", F::Empty},
      {"   ", F::Empty},             {"Temel", F::Taken},          {"TEMEL", F::Taken},
      {"temel", F::Taken},           {"a b", F::Malformed},        {"x/y", F::Malformed},
      {"..", F::Malformed},          {"ABCDEFGHIJKLMNOP", F::Malformed}, {"çiftlik*", F::Malformed},
      {"é", F::Malformed},
  };
  for (const auto& [code, fault] : cases) EXPECT_EQ(maint::check_new_farm_code(code, nullptr), fault) << code;
  EXPECT_TRUE(script->shown().empty());
}

} // namespace
} // namespace zeva::maint_test
