// Compound indexes: our own, judged by index_dump, and the fixtures written by
// other xBase engines.
#include <algorithm>
#include <random>
#include <sstream>

#include "table_test_util.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::tabletest;

namespace {

// "key recno" lines of index_dump, split.
std::vector<std::pair<std::string, std::uint32_t>> index_dump(const fs::path& cdx, const std::string& tag,
                                                              const std::string& type) {
  std::string out;
  int rc = zeva::test::run_capture({"index_dump", "-type", type, cdx.string(), tag}, &out, false);
  EXPECT_EQ(rc, 0) << out;
  std::vector<std::pair<std::string, std::uint32_t>> v;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    size_t sp = line.rfind(' ');
    if (sp == std::string::npos) continue;
    v.emplace_back(line.substr(0, sp), std::uint32_t(std::stoul(line.substr(sp + 1))));
  }
  return v;
}

std::uint32_t le(const std::string& b, size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b.at(at + size_t(i)));
  return v;
}

// Depth of a tag's tree, read from the file's bytes: the directory leaf gives the
// tag header, whose root page is followed down its first children to a leaf.
int tree_depth(const std::string& b, const std::string& tag) {
  size_t dir = le(b, 0, 4);
  if ((le(b, dir, 2) & 2) == 0) return -1;  // a directory of one leaf page here
  unsigned n = le(b, dir + 2, 2), rbits = static_cast<unsigned char>(b[dir + 20]);
  unsigned dbits = static_cast<unsigned char>(b[dir + 21]), nbytes = static_cast<unsigned char>(b[dir + 23]);
  std::uint32_t rmask = le(b, dir + 14, 4);
  size_t end = dir + 512;
  std::string prev;
  for (unsigned i = 0; i < n; ++i) {
    std::uint64_t v = 0;
    for (unsigned k = 0; k < nbytes; ++k) v |= std::uint64_t(static_cast<unsigned char>(b[dir + 24 + i * nbytes + k])) << (8 * k);
    unsigned dup = unsigned(v >> rbits) & ((1u << dbits) - 1);
    unsigned trail = unsigned(v >> (rbits + dbits)) & static_cast<unsigned char>(b[dir + 19]);
    size_t stored = 10 - dup - trail;
    end -= stored;
    std::string key = prev.substr(0, dup) + b.substr(end, stored);
    prev = key + std::string(trail, ' ');
    if (key == tag) {
      size_t header = size_t(v & rmask);
      size_t page = le(b, header, 4);
      size_t keylen = le(b, header + 12, 2);
      int depth = 1;
      while ((le(b, page, 2) & 2) == 0) {  // interior: follow the first child (big-endian)
        size_t child = 0;
        for (size_t k = 0; k < 4; ++k) child = child << 8 | static_cast<unsigned char>(b[page + 12 + keylen + 4 + k]);
        page = child;
        ++depth;
      }
      return depth;
    }
  }
  return 0;
}

std::vector<std::uint32_t> walk(DbfTable& t) {
  std::vector<std::uint32_t> r;
  for (t.go_top(); !t.eof(); t.skip()) r.push_back(t.recno());
  return r;
}

std::vector<std::uint32_t> recnos(const std::vector<std::pair<std::string, std::uint32_t>>& d) {
  std::vector<std::uint32_t> r;
  for (const auto& e : d) r.push_back(e.second);
  return r;
}

// A user-like table with a unique index on the name.
struct UserTable {
  fs::path dir = zeva::test::fresh_dir();
  fs::path dbf = dir / "KULLANICIID.DBF";
  fs::path cdx = dir / "KULLIDX.CDX";
  DbfTable t;
  UserTable() {
    EXPECT_TRUE(DbfTable::create(dbf, {{"KULL_ID", 'C', 20, 0}, {"PASSWORD", 'C', 20, 0}}));
    EXPECT_TRUE(t.open(dbf));
    for (const char* n : {"MEHMET", "AYŞE", "ZEYNEP", "ALİ", "CAN"}) add(n);
    EXPECT_TRUE(t.create_order(cdx, "KULL_ID", true)) << t.status()->text();
  }
  void add(const std::string& name) {
    EXPECT_TRUE(t.append());
    EXPECT_TRUE(t.put_text("KULL_ID", name));
    EXPECT_TRUE(t.put_text("PASSWORD", "pw-" + name));
  }
  std::vector<std::string> names() {
    std::vector<std::string> v;
    for (t.go_top(); !t.eof(); t.skip()) v.push_back(rtrim(t.get_text("KULL_ID")));
    return v;
  }
};

} // namespace

TEST(CdxIndex, OrderSeekAndIndexDumpAgree) {
  UserTable u;
  EXPECT_EQ(u.t.order_count(), 1);
  EXPECT_EQ(u.t.order_name(1), "KULLIDX");  // tag named after the file
  // Byte order of cp1254: ASCII letters before Ş (0xDE) and İ (0xDD).
  EXPECT_EQ(u.names(), (std::vector<std::string>{"ALİ", "AYŞE", "CAN", "MEHMET", "ZEYNEP"}));

  struct Case {
    const char* key;
    bool soft;
    bool found;
    const char* lands;  // "" = EOF
  };
  const Case cases[] = {
      {"CAN", false, true, "CAN"},
      {"MEH", false, true, "MEHMET"},  // a shorter key finds by prefix
      {"CAN                      ", false, true, "CAN"},  // blanks past the key width are ignored
      {"BORA", false, false, ""},
      {"BORA", true, false, "CAN"},     // soft: the next greater key
      {"ZZZ", true, false, ""},
      {"AYŞE", false, true, "AYŞE"},  // converted to cp1254 before comparing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(u.t.seek(c.key, c.soft), c.found) << c.key;
    EXPECT_EQ(u.t.found(), c.found);
    if (*c.lands) EXPECT_EQ(rtrim(u.t.get_text("KULL_ID")), c.lands) << c.key;
    else EXPECT_TRUE(u.t.eof()) << c.key;
  }
  u.t.close();

  auto d = index_dump(u.cdx, "KULLIDX", "char");
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[0].first, "AL\xDD");  // index_dump prints the stored cp1254 bytes
  EXPECT_EQ(recnos(d), (std::vector<std::uint32_t>{4, 2, 5, 1, 3}));

  // A new opener attaches the file and finds the same order.
  DbfTable t;
  ASSERT_TRUE(t.open(u.dbf, {true, false}));
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));  // no index yet: record order
  ASSERT_TRUE(t.set_index(u.cdx));
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{4, 2, 5, 1, 3}));
  EXPECT_TRUE(t.seek("ZEYNEP"));
  EXPECT_EQ(t.recno(), 3u);
  EXPECT_TRUE(t.set_order(0));
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_FALSE(t.seek("ZEYNEP"));
  EXPECT_EQ(t.status()->code, TableError::NoIndex);
  EXPECT_FALSE(t.set_order(2));
  EXPECT_TRUE(t.set_order("kullidx"));
}

TEST(CdxIndex, StaysCurrentOnAppendWriteDeletePackAndZap) {
  UserTable u;
  DbfTable& t = u.t;
  u.add("BURAK");  // append with a key
  ASSERT_TRUE(t.seek("MEHMET"));
  ASSERT_TRUE(t.put_text("KULL_ID", "DENİZ"));  // key change of the current record
  ASSERT_TRUE(t.go_top());
  EXPECT_EQ(u.names(), (std::vector<std::string>{"ALİ", "AYŞE", "BURAK", "CAN", "DENİZ", "ZEYNEP"}));
  ASSERT_TRUE(t.seek("AYŞE"));
  t.delete_record();
  ASSERT_TRUE(t.pack());
  EXPECT_EQ(u.names(), (std::vector<std::string>{"ALİ", "BURAK", "CAN", "DENİZ", "ZEYNEP"}));
  EXPECT_TRUE(t.seek("ZEYNEP"));
  EXPECT_EQ(t.recno(), 2u);  // renumbered by the pack
  t.close();
  // The file on disk says the same.
  auto d = index_dump(u.cdx, "KULLIDX", "char");
  std::vector<std::string> keys;
  for (auto& e : d) keys.push_back(e.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"AL\xDD", "BURAK", "CAN", "DEN\xDDZ", "ZEYNEP"}));
  ASSERT_TRUE(t.open(u.dbf));
  ASSERT_TRUE(t.set_index(u.cdx));
  ASSERT_TRUE(t.zap());
  EXPECT_TRUE(t.eof());
  EXPECT_FALSE(t.seek("CAN"));
  u.add("YENİ");
  EXPECT_TRUE(t.seek("YEN"));
  t.close();
  EXPECT_EQ(index_dump(u.cdx, "KULLIDX", "char").size(), 1u);
}

TEST(CdxIndex, SharedOpenersSeeEachOthersKeys) {
  UserTable u;
  u.t.close();
  DbfTable a, b;
  ASSERT_TRUE(a.open(u.dbf, {true, false}));
  ASSERT_TRUE(b.open(u.dbf, {true, false}));
  ASSERT_TRUE(a.set_index(u.cdx));
  ASSERT_TRUE(b.set_index(u.cdx));
  EXPECT_FALSE(b.seek("BERK"));
  ASSERT_TRUE(a.append());
  ASSERT_TRUE(a.put_text("KULL_ID", "BERK"));
  ASSERT_TRUE(a.commit());
  ASSERT_TRUE(b.seek("BERK")) << "the other opener's append must be found";
  EXPECT_EQ(b.recno(), 6u);
  ASSERT_TRUE(b.put_text("KULL_ID", "BORA"));
  ASSERT_TRUE(b.commit());
  EXPECT_FALSE(a.seek("BERK"));
  EXPECT_TRUE(a.seek("BORA"));
  EXPECT_EQ(a.order_key_value(), FieldValue(std::string("BORA                ")));
  a.close();
  b.close();
  EXPECT_EQ(index_dump(u.cdx, "KULLIDX", "char")[2], (std::pair<std::string, std::uint32_t>("BORA", 6)));
}

TEST(CdxIndex, UniqueTagKeepsTheFirstRecordOfAKey) {
  UserTable u;
  DbfTable& t = u.t;
  u.add("CAN");  // record 6, a second CAN
  ASSERT_TRUE(t.seek("CAN"));
  EXPECT_EQ(t.recno(), 5u);
  EXPECT_EQ(u.names().size(), 5u);
  // Renaming the first CAN exposes the second one.
  ASSERT_TRUE(t.seek("CAN"));
  ASSERT_TRUE(t.put_text("KULL_ID", "ECE")) << t.status()->text();
  ASSERT_TRUE(t.seek("CAN"));
  EXPECT_EQ(t.recno(), 6u);
  EXPECT_EQ(u.names(), (std::vector<std::string>{"ALİ", "AYŞE", "CAN", "ECE", "MEHMET", "ZEYNEP"}));
  ASSERT_TRUE(t.reindex());
  EXPECT_EQ(u.names().size(), 6u);
}

TEST(CdxIndex, KeyExpressionsOrderAsFoxProWould) {
  fs::path dir = zeva::test::fresh_dir();
  fs::path p = dir / "EXPR.DBF";
  ASSERT_TRUE(DbfTable::create(p, sample_structure()));
  DbfTable t;
  ASSERT_TRUE(t.open(p));
  struct Row {
    const char* code;
    const char* name;
    double qty;
    TableDate day;
  };
  const Row rows[] = {{"B1", "elma", 10, {2024, 3, 1}},   {"A1", "Armut", -5.5, {2023, 12, 31}},
                      {"A2", "ışık", 0, {}},               {"C1", "iğde", 1e5 / 3, {2024, 1, 15}},
                      {"B0", "Elma", -1000, {2024, 3, 1}}};
  for (const Row& r : rows) {
    ASSERT_TRUE(t.append());
    t.put_text("CODE", r.code);
    t.put_text("NAME", r.name);
    t.put_number("QTY", r.qty);
    t.put_date("DAY", r.day);
  }
  fs::path cdx = dir / "EXPR.CDX";
  ASSERT_TRUE(t.create_order(cdx, "UPPER(NAME)+CODE", false, "UNAME"));
  ASSERT_TRUE(t.create_order(cdx, "QTY", false, "QTY"));
  ASSERT_TRUE(t.create_order(cdx, "STR(QTY,10,2)", false, "SQTY"));
  ASSERT_TRUE(t.create_order(cdx, "DTOS(DAY)+CODE", false, "DAYCODE"));
  ASSERT_TRUE(t.create_order(cdx, "DAY", false, "DAY"));
  EXPECT_FALSE(t.create_order(cdx, "NOFIELD", false, "BAD"));
  EXPECT_EQ(t.status()->code, TableError::BadExpression);
  EXPECT_FALSE(t.create_order(cdx, "UPPER(QTY)", false, "BAD"));
  EXPECT_FALSE(t.create_order(cdx, "OK", false, "BAD"));  // logical keys are not ours
  EXPECT_FALSE(t.create_order(cdx, "STR(QTY,10", false, "BAD"));

  struct Case {
    const char* tag;
    std::vector<std::uint32_t> order;
  };
  const Case cases[] = {
      {"UNAME", {2, 5, 1, 3, 4}},    // ARMUT, ELMA B0, ELMA B1, I(ışık) ... İĞDE (0xDD) last
      {"QTY", {5, 2, 3, 1, 4}},      // numbers, negatives first
      {"SQTY", {3, 2, 1, 5, 4}},     // text: blanks < "-" < digits, so not numeric order
      {"DAYCODE", {3, 2, 4, 5, 1}},  // blank date first
      {"DAY", {3, 2, 4, 1, 5}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(t.set_order(c.tag));
    EXPECT_EQ(walk(t), c.order) << c.tag;
  }
  t.set_order("QTY");
  EXPECT_TRUE(t.seek(FieldValue(-5.5)));
  EXPECT_EQ(t.recno(), 2u);
  EXPECT_FALSE(t.seek(FieldValue(5.0), true));
  EXPECT_EQ(t.recno(), 1u);
  EXPECT_EQ(t.order_key_value(), FieldValue(10.0));
  t.set_order("DAY");
  EXPECT_TRUE(t.seek(FieldValue(TableDate{2024, 3, 1})));
  EXPECT_EQ(t.recno(), 1u);
  EXPECT_EQ(t.order_key_value(), FieldValue(TableDate{2024, 3, 1}));
  t.set_order("UNAME");
  EXPECT_FALSE(t.seek("IĞDE"));  // UPPER is Turkish: "iğde" keys as "İĞDE"
  EXPECT_TRUE(t.seek("İĞDE"));
  EXPECT_EQ(t.recno(), 4u);
  t.close();

  // index_dump reads the numeric and date tags and the directory of five tags.
  EXPECT_EQ(recnos(index_dump(cdx, "QTY", "num")), (std::vector<std::uint32_t>{5, 2, 3, 1, 4}));
  auto q = index_dump(cdx, "QTY", "num");
  EXPECT_EQ(q[0].first, "-1000");
  EXPECT_EQ(q[4].first, "33333.33");
  // Date keys are Julian day numbers (index_dump cannot print dates here).
  auto days = index_dump(cdx, "DAY", "num");
  EXPECT_EQ(days[0].first, "0");
  EXPECT_EQ(days[1].first, "2460310");  // 2023-12-31
}

TEST(CdxIndex, ManyKeysMakeTreesOtherReadersWalk) {
  fs::path dir = zeva::test::fresh_dir();
  fs::path p = dir / "BIG.DBF";
  ASSERT_TRUE(DbfTable::create(p, {{"NAME", 'C', 24, 0}, {"NUM", 'N', 10, 2}}));
  DbfTable t;
  ASSERT_TRUE(t.open(p));
  fs::path cdx = dir / "BIG.CDX";
  // Index first, so that every append and write goes through maintenance.
  ASSERT_TRUE(t.create_order(cdx, "NAME", false, "NAME"));
  ASSERT_TRUE(t.create_order(cdx, "NUM", false, "NUM"));
  std::mt19937 rng(7);
  std::vector<std::pair<std::string, std::uint32_t>> want_name;
  std::vector<std::pair<double, std::uint32_t>> want_num;
  const std::uint32_t n = 10000;
  for (std::uint32_t i = 1; i <= n; ++i) {
    std::string name = "K" + std::to_string(rng() % 3000) + "-" + std::string(rng() % 8, 'x');
    double num = double(int(rng() % 2000000) - 1000000) / 100;
    ASSERT_TRUE(t.append());
    t.put_text("NAME", name);
    t.put_number("NUM", num);
    name.resize(24, ' ');
    want_name.emplace_back(name, i);
    want_num.emplace_back(num, i);
  }
  ASSERT_TRUE(t.commit());
  std::sort(want_name.begin(), want_name.end());
  std::sort(want_num.begin(), want_num.end());
  t.set_order("NAME");
  std::vector<std::uint32_t> expect_name, expect_num;
  for (auto& w : want_name) expect_name.push_back(w.second);
  for (auto& w : want_num) expect_num.push_back(w.second);
  EXPECT_EQ(walk(t), expect_name);
  // Seek every key and land on its first record.
  for (size_t i = 0; i < want_name.size(); i += 97) {
    size_t first = i;
    while (first > 0 && want_name[first - 1].first == want_name[i].first) --first;
    ASSERT_TRUE(t.seek(want_name[i].first));
    EXPECT_EQ(t.recno(), want_name[first].second);
  }
  t.close();
  auto d = index_dump(cdx, "NAME", "char");
  EXPECT_EQ(recnos(d), expect_name);
  auto dn = index_dump(cdx, "NUM", "num");
  EXPECT_EQ(recnos(dn), expect_num);
  ASSERT_FALSE(dn.empty());
  EXPECT_DOUBLE_EQ(std::stod(dn.front().first), want_num.front().first);
  // Three levels: root, interior pages, leaves.
  std::string b = zeva::test::read_file(cdx);
  EXPECT_EQ(tree_depth(b, "NAME"), 3);
  EXPECT_EQ(tree_depth(b, "NUM"), 3);
}

TEST(CdxIndex, MissingOrDamagedIndexLeavesTheTableInRecordOrder) {
  UserTable u;
  u.t.close();
  DbfTable t;
  ASSERT_TRUE(t.open(u.dbf));
  EXPECT_FALSE(t.set_index(u.dir / "NOPE.CDX"));
  EXPECT_EQ(t.status()->code, TableError::NotFound);
  EXPECT_EQ(t.order_count(), 0);
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
  ASSERT_TRUE(t.append());  // still writable without its index
  t.put_text("KULL_ID", "BERK");
  t.close();
  // Attaching the index again notices the key it missed and rebuilds the tag.
  ASSERT_TRUE(t.open(u.dbf));
  ASSERT_TRUE(t.set_index(u.cdx));
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{4, 2, 6, 5, 1, 3}));
  EXPECT_TRUE(t.seek("BERK"));
  t.close();
  EXPECT_EQ(index_dump(u.cdx, "KULLIDX", "char").size(), 6u) << "the mended index is written back";

  const std::string good = zeva::test::read_file(u.cdx);
  fs::path bad = u.dir / "BAD.CDX";
  std::mt19937 rng(11);
  for (int round = 0; round < 400; ++round) {
    std::string b = good;
    if (round % 4 == 0) {
      b.resize(rng() % good.size());
    } else {
      for (int k = 0; k < 1 + round % 5; ++k) b[rng() % b.size()] = char(rng());
    }
    write_bytes(bad, b);
    DbfTable x;
    ASSERT_TRUE(x.open(u.dbf, {false, true}));
    if (x.set_index(bad)) {
      for (x.go_top(); !x.eof(); x.skip()) x.get_text(1);
      x.seek("CAN");
    } else {
      ASSERT_TRUE(x.status().has_value());
      EXPECT_EQ(walk(x).size(), 6u);
    }
  }
  write_bytes(bad, good.substr(0, 700));
  ASSERT_TRUE(t.open(u.dbf, {false, true}));
  EXPECT_FALSE(t.set_index(bad));
  EXPECT_EQ(t.status()->code, TableError::Corrupt);
}

TEST(CdxIndex, CopyFileTakesTheIndexAlong) {
  UserTable u;
  u.t.close();
  fs::path dest = u.dir / "copy" / "USERS.DBF";
  fs::create_directories(dest.parent_path());
  ASSERT_TRUE(DbfTable::copy_file(u.dir / "kullaniciid.dbf", dest));  // found whatever the case
  // Only an index of the table's own name is a companion.
  EXPECT_FALSE(fs::exists(dest.parent_path() / "USERS.CDX"));
  fs::copy_file(u.cdx, u.dir / "KULLANICIID.CDX");
  ASSERT_TRUE(DbfTable::copy_file(u.dbf, dest));
  DbfTable t;
  ASSERT_TRUE(t.open(dest));
  ASSERT_TRUE(t.set_index(dest.parent_path() / "USERS.CDX"));
  EXPECT_TRUE(t.seek("ZEYNEP"));
  t.close();
  ASSERT_TRUE(DbfTable::remove_file(dest));
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_FALSE(fs::exists(dest.parent_path() / "USERS.CDX"));
}

// ---- indexes written by other engines ------------------------------------------

class CdxFixtures : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = zeva::test::xbase_fixtures_dir();
    ZEVA_NEEDS(fs::exists(dir_ / "TEST10K.DBF"), "the xBase fixtures folder " + dir_.string());
  }
  fs::path dir_;
};

// Real engines end their tables with the end mark: each opens as a document
// too, every record counted.
TEST_F(CdxFixtures, TablesOfOtherEnginesOpenAsDocuments) {
  const std::pair<const char*, std::uint32_t> tables[] = {
      {"TEST10K.DBF", 10000}, {"customers.dbf", 91}, {"products.dbf", 77}, {"region.dbf", 4}, {"categories.dbf", 8}};
  for (const auto& [name, records] : tables) {
    DbfTable t;
    ASSERT_TRUE(t.open(dir_ / name, {.shared = true, .read_only = true, .exact_count = true})) << t.status()->text();
    EXPECT_EQ(t.reccount(), records) << name;
  }
}

TEST_F(CdxFixtures, Test10kWalksAndSeeksLikeIndexDump) {
  DbfTable t;
  ASSERT_TRUE(t.open(dir_ / "TEST10K.DBF", {true, true})) << t.status()->text();
  EXPECT_EQ(t.reccount(), 10000u);
  t.go_top();
  EXPECT_EQ(rtrim(t.get_text("FIRST")), "Homer");
  EXPECT_EQ(rtrim(t.get_text("LAST")), "Simpson");
  ASSERT_TRUE(t.set_index(dir_ / "TEST10K.CDX")) << t.status()->text();
  EXPECT_GE(t.order_count(), 5);
  ASSERT_TRUE(t.set_order("LAST"));
  auto d = index_dump(dir_ / "TEST10K.CDX", "LAST", "char");
  ASSERT_EQ(d.size(), 10000u);
  EXPECT_EQ(walk(t), recnos(d));
  ASSERT_TRUE(t.seek("Abbott"));
  EXPECT_EQ(t.recno(), 452u);
  t.skip();
  EXPECT_EQ(t.recno(), 669u);
  EXPECT_FALSE(t.seek("Abbotz"));
  EXPECT_TRUE(t.eof());

  ASSERT_TRUE(t.set_order("AGE"));
  auto a = index_dump(dir_ / "TEST10K.CDX", "AGE", "num");
  EXPECT_EQ(walk(t), recnos(a));
  ASSERT_TRUE(t.seek(FieldValue(21.0)));
  EXPECT_EQ(t.recno(), 519u);
  EXPECT_DOUBLE_EQ(t.get_number("AGE"), 21);
  ASSERT_TRUE(t.set_order("HIREDATE"));
  EXPECT_EQ(walk(t), recnos(index_dump(dir_ / "TEST10K.CDX", "HIREDATE", "num")));
  t.go_top();
  t.skip(5000);
  TableDate day = t.get_date("HIREDATE");
  ASSERT_FALSE(day.empty());
  t.go_top();
  ASSERT_TRUE(t.seek(FieldValue(day)));
  EXPECT_EQ(t.get_date("HIREDATE"), day);
  t.skip(-1);
  EXPECT_TRUE(t.bof() || t.get_date("HIREDATE").dtos() < day.dtos());
  // Every key lands on a record holding that key.
  ASSERT_TRUE(t.set_order("LAST"));
  for (size_t i = 0; i < d.size(); i += 211) {
    ASSERT_TRUE(t.seek(d[i].first));
    EXPECT_EQ(rtrim(t.get_text("LAST")), d[i].first);
  }
}

TEST_F(CdxFixtures, SmallTablesWalkEveryTagLikeIndexDump) {
  DbfTable t;
  ASSERT_TRUE(t.open(dir_ / "customers.dbf", {true, true})) << t.status()->text();
  EXPECT_EQ(t.reccount(), 91u);
  ASSERT_TRUE(t.set_index(dir_ / "Customers.CDX")) << t.status()->text();
  ASSERT_TRUE(t.set_order("COMPANYNAM"));
  ASSERT_TRUE(t.seek("LAZY K"));
  EXPECT_EQ(rtrim(t.get_text("COMPANYNAM")).substr(0, 6), "Lazy K");
  t.close();

  const std::pair<const char*, const char*> pairs[] = {
      {"customers.dbf", "Customers.CDX"}, {"products.dbf", "products.cdx"},
      {"region.dbf", "region.cdx"}, {"categories.dbf", "Categories.CDX"}};
  for (const auto& [dbf, cdx] : pairs) {
    DbfTable s;
    ASSERT_TRUE(s.open(dir_ / dbf, {true, true})) << dbf << ": " << s.status()->text();
    ASSERT_TRUE(s.set_index(dir_ / cdx)) << cdx << ": " << s.status()->text();
    ASSERT_GT(s.order_count(), 0);
    for (int o = 1; o <= s.order_count(); ++o) {
      ASSERT_TRUE(s.set_order(o));
      std::string expr = s.order_expression(o);
      int f = s.field_pos(expr);
      bool number = f > 0 && s.structure()[size_t(f - 1)].type != 'C';
      auto d = index_dump(dir_ / cdx, s.order_name(o), number ? "num" : "char");
      EXPECT_EQ(walk(s), recnos(d)) << dbf << " " << s.order_name(o) << " " << expr;
    }
  }
}

TEST_F(CdxFixtures, WritableCopiesAreMaintainedOrRefused) {
  fs::path work = zeva::test::fresh_dir();
  for (const char* f : {"TEST10K.DBF", "TEST10K.CDX", "customers.dbf", "Customers.CDX"}) {
    fs::copy_file(dir_ / f, work / f);
    fs::permissions(work / f, fs::perms::owner_read | fs::perms::owner_write);
  }
  DbfTable t;
  ASSERT_TRUE(t.open(work / "TEST10K.DBF"));
  ASSERT_TRUE(t.set_index(work / "TEST10K.CDX")) << t.status()->text();
  ASSERT_TRUE(t.append());
  t.put_text("LAST", "Aaberg");
  t.put_number("AGE", 19);
  t.close();
  auto last = index_dump(work / "TEST10K.CDX", "LAST", "char");
  ASSERT_EQ(last.size(), 10001u);
  EXPECT_EQ(last.front(), (std::pair<std::string, std::uint32_t>("Aaberg", 10001)));
  EXPECT_EQ(last[1], (std::pair<std::string, std::uint32_t>("Abbott", 452)));
  auto age = index_dump(work / "TEST10K.CDX", "AGE", "num");
  EXPECT_EQ(age.front(), (std::pair<std::string, std::uint32_t>("19", 10001)));
  // The writer ordered CITY ignoring case ("Macedon" before "MacLeod"); opened
  // for writing, the tag was rebuilt in byte order, which we keep current.
  auto city = index_dump(work / "TEST10K.CDX", "CITY", "char");
  ASSERT_EQ(city.size(), 10001u);
  EXPECT_TRUE(std::is_sorted(city.begin(), city.end(), [](const auto& a, const auto& b) { return a.first < b.first; }));

  // Visual FoxPro tags follow rules we do not evaluate: read-only use only.
  ASSERT_TRUE(t.open(work / "customers.dbf"));
  EXPECT_FALSE(t.set_index(work / "Customers.CDX"));
  EXPECT_EQ(t.status()->code, TableError::BadExpression);
  EXPECT_EQ(t.order_count(), 0);
  EXPECT_EQ(walk(t).size(), 91u);
}

TEST(CdxIndex, RandomEditsKeepEveryTagEqualToARebuild) {
  fs::path dir = zeva::test::fresh_dir();
  fs::path p = dir / "RND.DBF", cdx = dir / "RND.CDX";
  ASSERT_TRUE(DbfTable::create(p, {{"NAME", 'C', 6, 0}, {"NUM", 'N', 5, 0}}));
  DbfTable t;
  ASSERT_TRUE(t.open(p));
  ASSERT_TRUE(t.create_order(cdx, "NAME", false, "NAME"));
  ASSERT_TRUE(t.create_order(cdx, "NAME", true, "UNAME"));
  ASSERT_TRUE(t.create_order(cdx, "NUM", false, "NUM"));
  std::mt19937 rng(3);
  const char* names[] = {"ADA", "BOR", "CEM", "DOĞA", "ECE", ""};
  auto expected = [&](const std::string& tag) {
    // (key, recno) of every record, from the records themselves.
    int o = t.order();
    t.set_order(0);
    std::vector<std::pair<std::string, std::uint32_t>> v;
    for (t.go_top(); !t.eof(); t.skip()) {
      std::string k = tag == "NUM" ? std::string() : t.get_raw("NAME");
      if (tag == "NUM") {
        char b[32];
        std::snprintf(b, sizeof b, "%020.0f", t.get_number("NUM") + 1e6);
        k = b;
      }
      v.emplace_back(k, t.recno());
    }
    std::sort(v.begin(), v.end());
    std::vector<std::uint32_t> r;
    for (size_t i = 0; i < v.size(); ++i) {
      if (tag == "UNAME" && i > 0 && v[i].first == v[i - 1].first) continue;
      r.push_back(v[i].second);
    }
    t.set_order(o);
    return r;
  };
  for (int step = 0; step < 600; ++step) {
    int op = int(rng() % 10);
    std::uint32_t n = t.reccount();
    if (op < 4 || n == 0) {
      ASSERT_TRUE(t.append());
      if (rng() % 4) t.put_text("NAME", names[rng() % 6]);
      t.put_number("NUM", double(int(rng() % 200) - 100));
    } else if (op < 7) {
      t.go_to(1 + rng() % n);
      if (rng() % 2) t.put_text("NAME", names[rng() % 6]);
      else t.put_number("NUM", double(int(rng() % 200) - 100));
    } else if (op < 9) {
      t.go_to(1 + rng() % n);
      if (t.deleted()) t.recall();
      else t.delete_record();
    } else if (rng() % 5 == 0) {
      ASSERT_TRUE(t.pack());
    }
    if (step % 50 == 49) {
      for (const char* tag : {"NAME", "UNAME", "NUM"}) {
        ASSERT_TRUE(t.set_order(tag));
        ASSERT_EQ(walk(t), expected(tag)) << tag << " after step " << step;
      }
    }
  }
  t.close();
  // The file holds the same: index_dump agrees with a fresh computation.
  ASSERT_TRUE(t.open(p, {false, true}));
  for (const auto& [tag, type] : {std::pair{"NAME", "char"}, {"UNAME", "char"}, {"NUM", "num"}}) {
    EXPECT_EQ(recnos(index_dump(cdx, tag, type)), expected(tag)) << tag;
  }
}

namespace {

// Files of tests/fixtures/hardening, copied where a test may write them.
fs::path hardening_copy(const std::string& stem) {
  const fs::path dir = zeva::test::fresh_dir();
  for (const char* ext : {".DBF", ".CDX"}) {
    const fs::path from = zeva::test::fixtures_dir() / "hardening" / (stem + ext);
    if (fs::exists(from)) fs::copy_file(from, dir / (stem + ext));
  }
  return dir / stem;
}

} // namespace

TEST(CdxIndex, WideStrKeysAreWholeAndOnlyTheirOwnBytes) {
  // STR(QTY, 100, 2): each key is exactly the number right-aligned in 100 characters.
  const fs::path stem = hardening_copy("STRKEY");
  for (bool read_only : {true, false}) {
    DbfTable t;
    ASSERT_TRUE(t.open(stem.string() + ".DBF", {false, read_only}));
    ASSERT_TRUE(t.set_index(stem.string() + ".CDX")) << t.status()->text();
    std::vector<std::string> keys;
    for (t.go_top(); !t.eof(); t.skip()) keys.push_back(std::get<std::string>(t.order_key_value()));
    auto padded = [](const std::string& s) { return std::string(100 - s.size(), ' ') + s; };
    // Text order: the shorter number has more leading blanks.
    EXPECT_EQ(keys, (std::vector<std::string>{padded("1.50"), padded("-3.00"), padded("250.25")}));
    EXPECT_TRUE(t.seek(padded("250.25")));
    EXPECT_EQ(t.recno(), 2u);
  }
  // A key as wide as a key can be (240), built afresh.
  DbfTable t;
  ASSERT_TRUE(t.open(stem.string() + ".DBF"));
  ASSERT_TRUE(t.create_order(stem.string() + ".CDX", "STR(QTY, 240, 230)", false, "WIDEST"));
  t.go_top();
  const std::string k = std::get<std::string>(t.order_key_value());
  EXPECT_EQ(k, std::string(8, ' ') + "1.5" + std::string(229, '0'));
}

TEST(CdxIndex, LeafPagesWithImpossibleBitCountsAreRefused) {
  // 32 record bits and 32 duplicate bits: the entry would be shifted by 64.
  const fs::path stem = hardening_copy("LEAFBITS");
  for (bool read_only : {true, false}) {
    DbfTable t;
    ASSERT_TRUE(t.open(stem.string() + ".DBF", {false, read_only}));
    EXPECT_FALSE(t.set_index(stem.string() + ".CDX"));
    EXPECT_EQ(t.status()->code, TableError::Corrupt);
    EXPECT_NE(t.status()->text().find("yaprak sayfa başlığı bozuk"), std::string::npos) << t.status()->text();
    EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{1, 2, 3}));
  }
}
