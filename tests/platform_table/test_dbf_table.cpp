// Records, fields, navigation, rewrites and failures of the dBASE table.
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <ctime>
#include <functional>
#include <vector>
#include <unistd.h>

#include "support/io_fault.h"
#include "support/not_a_file.h"
#include "table_test_util.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::tabletest;

namespace {

fs::path make_sample(const fs::path& dir, int records = 3) {
  fs::path p = dir / "SAMPLE.DBF";
  TableStatus st;
  EXPECT_TRUE(DbfTable::create(p, sample_structure(), &st)) << st.text();
  DbfTable t;
  EXPECT_TRUE(t.open(p));
  for (int i = 1; i <= records; ++i) {
    EXPECT_TRUE(t.append());
    EXPECT_TRUE(t.put_text("CODE", "K" + std::to_string(i)));
    EXPECT_TRUE(t.put_text("NAME", "Ürün " + std::to_string(i)));
    EXPECT_TRUE(t.put_number("QTY", i * 1.5));
    EXPECT_TRUE(t.put_logical("OK", i % 2 == 1));
    EXPECT_TRUE(t.put_date("DAY", TableDate{2024, 2, i}));
  }
  t.close();
  return p;
}

} // namespace

TEST(DbfTable, ValuesRoundTripThroughTheFileInCp1254) {
  fs::path dir = zeva::test::fresh_dir();
  fs::path p = make_sample(dir);
  DbfTable t;
  ASSERT_TRUE(t.open(p, {false, true}));
  ASSERT_EQ(t.reccount(), 3u);
  ASSERT_EQ(t.field_count(), 5);
  EXPECT_EQ(t.field_pos("name"), 2);
  EXPECT_EQ(t.field_pos("NOPE"), 0);
  t.go_to(2);
  EXPECT_EQ(t.get_text("CODE"), "K2    ");  // full width, as stored
  EXPECT_EQ(rtrim(t.get_text(2)), "Ürün 2");
  EXPECT_EQ(t.get_raw("NAME").substr(0, 6), "\xDCr\xFCn 2");  // cp1254 on disk
  EXPECT_EQ(t.get_text("QTY"), "    3.00");
  EXPECT_DOUBLE_EQ(t.get_number("QTY"), 3.0);
  EXPECT_FALSE(t.get_logical("OK"));
  EXPECT_EQ(t.get_date("DAY"), (TableDate{2024, 2, 2}));
  EXPECT_EQ(t.get_text("DAY"), "20240202");

  // Header: version, cp1254 mark, record length, EOF marker.
  std::string b = zeva::test::read_file(p);
  EXPECT_EQ(static_cast<unsigned char>(b[0]), 0x03);
  EXPECT_EQ(static_cast<unsigned char>(b[29]), 0xCA);
  EXPECT_EQ(t.record_length(), 1 + 6 + 20 + 8 + 1 + 8);
  EXPECT_EQ(b.back(), '\x1A');
  EXPECT_EQ(b.size(), size_t(32 + 5 * 32 + 1 + 3 * 44 + 1));
}

// The header holds the date of the table's last update: the local date of the
// clock when it was created, appended to or rewritten (the system clock's,
// unless a test has set its own).
TEST(DbfTable, TheHeaderHoldsTheLocalDateOfTheLastUpdate) {
  const auto test_programs_clock = io_testing::clock;
  struct Restore {
    std::function<std::time_t()> clock;
    ~Restore() { io_testing::clock = clock; }
  } restore{test_programs_clock};
  const auto header_date = [](const fs::path& p) {
    const std::string b = zeva::test::read_file(p);
    return std::vector<int>{static_cast<unsigned char>(b[1]), static_cast<unsigned char>(b[2]),
                            static_cast<unsigned char>(b[3])};
  };
  const auto local_date = [](std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return std::vector<int>{tm.tm_year, tm.tm_mon + 1, tm.tm_mday};
  };
  std::tm eve{};
  eve.tm_year = 2031 - 1900;
  eve.tm_mon = 11;
  eve.tm_mday = 31;
  eve.tm_hour = 23;
  eve.tm_min = 59;
  eve.tm_sec = 59;
  eve.tm_isdst = -1;
  std::time_t now = std::mktime(&eve);
  io_testing::clock = [&now] { return now; };

  const fs::path dir = zeva::test::fresh_dir();
  const fs::path p = make_sample(dir, 3);
  EXPECT_EQ(header_date(p), (std::vector<int>{131, 12, 31}));
  ++now;  // past midnight
  DbfTable t;
  ASSERT_TRUE(t.open(p));
  ASSERT_TRUE(t.append());
  t.close();
  EXPECT_EQ(header_date(p), (std::vector<int>{132, 1, 1})) << "an append";
  now += 24 * 3600;
  ASSERT_TRUE(t.open(p));
  ASSERT_TRUE(t.pack());
  t.close();
  EXPECT_EQ(header_date(p), (std::vector<int>{132, 1, 2})) << "a rewrite";

  io_testing::clock = nullptr;
  const std::vector<int> before = local_date(std::time(nullptr));
  ASSERT_TRUE(t.open(p));
  ASSERT_TRUE(t.append());
  t.close();
  const std::vector<int> written = header_date(p), after = local_date(std::time(nullptr));
  EXPECT_TRUE(written == before || written == after) << "the system clock's date";
}

TEST(DbfTable, ConvertsAndRefusesValuesByFieldType) {
  fs::path p = make_sample(zeva::test::fresh_dir(), 1);
  DbfTable t;
  ASSERT_TRUE(t.open(p));
  struct Case {
    const char* field;
    FieldValue value;
    bool ok;
    const char* stored;
  };
  const Case cases[] = {
      {"QTY", FieldValue(std::string(" 12.345 ")), true, "   12.35"},
      {"QTY", FieldValue(-0.001), true, "    0.00"},  // no "-0.00"
      {"QTY", FieldValue(12345.67), true, "12345.67"},
      {"QTY", FieldValue(123456.7), false, nullptr},   // too wide: refused, not asterisks
      {"QTY", FieldValue(std::string("12a")), false, nullptr},
      {"QTY", FieldValue(std::string("")), true, "        "},
      {"CODE", FieldValue(std::string("ABCDEFGHIJ")), true, "ABCDEF"},  // cut to width
      {"CODE", FieldValue(2.5), true, "2.5   "},
      {"OK", FieldValue(std::string("Y")), true, "T"},
      {"OK", FieldValue(std::string("maybe")), false, nullptr},
      {"DAY", FieldValue(std::string("20240230")), false, nullptr},  // no 30 February
      {"DAY", FieldValue(std::string("")), true, "        "},
      {"DAY", FieldValue(1.0), false, nullptr},
  };
  for (const Case& c : cases) {
    std::string before = t.get_raw(c.field);
    bool ok = t.put(c.field, c.value);
    EXPECT_EQ(ok, c.ok) << c.field;
    if (c.ok) {
      EXPECT_EQ(t.get_raw(c.field), c.stored) << c.field;
    } else {
      ASSERT_TRUE(t.status().has_value());
      EXPECT_EQ(t.status()->code, TableError::BadValue);
      EXPECT_EQ(t.get_raw(c.field), before) << "a refused value must leave the field as it was";
    }
  }
  EXPECT_FALSE(t.put("NOFIELD", FieldValue(1.0)));
  EXPECT_EQ(t.status()->code, TableError::NoSuchField);
  // Characters outside cp1254 arrive as '?', never as broken bytes.
  ASSERT_TRUE(t.put_text("NAME", "Ağ€✓"));
  EXPECT_EQ(rtrim(t.get_text("NAME")), "Ağ€?");
}

TEST(DbfTable, NavigatesWithBofEofAndHiddenDeletedRecords) {
  fs::path p = make_sample(zeva::test::fresh_dir(), 4);
  DbfTable t;
  ASSERT_TRUE(t.open(p));
  ASSERT_TRUE(t.go_bottom());
  EXPECT_EQ(t.recno(), 4u);
  t.skip();
  EXPECT_TRUE(t.eof());
  EXPECT_EQ(t.recno(), 5u);
  EXPECT_EQ(t.get_text("CODE"), "      ");  // blank at EOF
  EXPECT_FALSE(t.put_text("CODE", "X"));
  EXPECT_EQ(t.status()->code, TableError::NoRecord);
  t.skip(-1);
  EXPECT_EQ(t.recno(), 4u);
  t.go_top();
  t.skip(-1);
  EXPECT_TRUE(t.bof());
  EXPECT_EQ(t.recno(), 1u);
  t.skip(2);
  EXPECT_EQ(t.recno(), 3u);
  t.go_to(99);
  EXPECT_TRUE(t.eof());

  t.go_to(2);
  ASSERT_TRUE(t.delete_record());
  EXPECT_TRUE(t.deleted());
  t.go_to(4);
  t.delete_record();
  t.set_deleted_hidden(true);
  EXPECT_EQ(column(t, "CODE"), (std::vector<std::string>{"K1    ", "K3    "}));
  t.go_bottom();
  EXPECT_EQ(t.recno(), 3u);
  t.set_deleted_hidden(false);
  t.go_to(2);
  ASSERT_TRUE(t.recall());
  t.close();
  // Marks survive closing.
  ASSERT_TRUE(t.open(p));
  t.go_to(2);
  EXPECT_FALSE(t.deleted());
  t.go_to(4);
  EXPECT_TRUE(t.deleted());
}

TEST(DbfTable, EmptyTableIsAtBothEnds) {
  fs::path p = zeva::test::fresh_dir() / "E.DBF";
  ASSERT_TRUE(DbfTable::create(p, sample_structure()));
  DbfTable t;
  ASSERT_TRUE(t.open(p));
  EXPECT_TRUE(t.eof());
  EXPECT_TRUE(t.bof());
  EXPECT_EQ(t.recno(), 1u);
  t.skip();
  t.skip(-1);
  EXPECT_TRUE(t.eof());
  EXPECT_FALSE(t.delete_record());
}

TEST(DbfTable, PackAndZapRewriteTheTable) {
  fs::path dir = zeva::test::fresh_dir();
  fs::path p = make_sample(dir, 5);
  DbfTable t;
  ASSERT_TRUE(t.open(p));
  for (std::uint32_t r : {1u, 3u, 5u}) {
    t.go_to(r);
    t.delete_record();
  }
  ASSERT_TRUE(t.pack()) << t.status()->text();
  EXPECT_EQ(t.reccount(), 2u);
  EXPECT_EQ(column(t, "CODE"), (std::vector<std::string>{"K2    ", "K4    "}));
  // Still usable after the rename: appends land in the new file.
  ASSERT_TRUE(t.append());
  t.put_text("CODE", "NEW");
  t.close();
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporary left
  ASSERT_TRUE(t.open(p));
  EXPECT_EQ(t.reccount(), 3u);
  t.go_bottom();
  EXPECT_EQ(rtrim(t.get_text("CODE")), "NEW");
  ASSERT_TRUE(t.zap());
  EXPECT_EQ(t.reccount(), 0u);
  EXPECT_TRUE(t.eof());
  t.close();
  EXPECT_EQ(fs::file_size(p), size_t(32 + 5 * 32 + 1 + 1));

  // Both need exclusive use.
  DbfTable s;
  ASSERT_TRUE(s.open(p, {true, false}));
  EXPECT_FALSE(s.pack());
  EXPECT_EQ(s.status()->code, TableError::Locked);
}

TEST(DbfTable, AnInterruptedRewriteLeavesTheOldTableWhole) {
  fs::path dir = zeva::test::fresh_dir();
  fs::path p = make_sample(dir, 4);
  std::string before = zeva::test::read_file(p);
  zeva::test::ScopedIoFault fault(zeva::test::fail_renames);
  {
    DbfTable t;
    ASSERT_TRUE(t.open(p));
    t.go_to(1);
    t.delete_record();
    t.commit();
    before = zeva::test::read_file(p);
    EXPECT_FALSE(t.pack());
    EXPECT_EQ(t.status()->code, TableError::IoError);
    EXPECT_FALSE(t.zap());
    // The open table still works on the old file.
    EXPECT_EQ(t.reccount(), 4u);
    t.go_to(4);
    EXPECT_EQ(rtrim(t.get_text("CODE")), "K4");
  }
  // Creating over the table fails the same way.
  EXPECT_FALSE(DbfTable::create(p, {{"X", 'C', 1, 0}}));
  EXPECT_EQ(zeva::test::read_file(p), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporary left
}

TEST(DbfTable, AFullDiskDuringAnAppendLeavesTheLastWholeRecord) {
  fs::path dir = zeva::test::fresh_dir();
  fs::path p = make_sample(dir, 3);
  const std::string before = zeva::test::read_file(p);
  DbfTable t;
  ASSERT_TRUE(t.open(p));
  const int reclen = t.record_length();
  {
    // The disk fills half-way through the new record: a short write, then EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = before.size() - 1 + reclen / 2;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_FALSE(t.append());
    ::setrlimit(RLIMIT_FSIZE, &old);
  }
  EXPECT_EQ(t.status()->os_error, EFBIG);
  EXPECT_EQ(t.reccount(), 3u);
  EXPECT_EQ(zeva::test::read_file(p), before);  // header, three records, end mark: as before
  EXPECT_EQ(python("import dbfread\nprint(len(list(dbfread.DBF('" + p.string() + "'))))"), "3\n");

  // The next append lands right after the last whole record.
  ASSERT_TRUE(t.append());
  ASSERT_TRUE(t.put_text("CODE", "K4"));
  t.close();
  EXPECT_EQ(zeva::test::read_file(p).size(), before.size() + size_t(reclen));
  EXPECT_EQ(python("import dbfread\nprint([r['CODE'] for r in dbfread.DBF('" + p.string() + "')])"),
            "['K1', 'K2', 'K3', 'K4']\n");
}

TEST(DbfTable, AMoveThatCannotWriteTheRecordEndsAtEof) {
  // Scanning loops (for go_top; !eof; skip) end even when every write fails.
  fs::path p = make_sample(zeva::test::fresh_dir(), 3);
  DbfTable t;
  ASSERT_TRUE(t.open(p));
  zeva::test::ScopedIoFault full([](io_testing::Step, const fs::path&) { return ENOSPC; });
  int visited = 0;
  for (t.go_top(); !t.eof() && visited < 10; t.skip()) {
    t.put_text("NAME", "x");
    ++visited;
  }
  EXPECT_EQ(visited, 1);
  EXPECT_EQ(t.status()->os_error, ENOSPC);
}

TEST(DbfTable, RefusesBadStructures) {
  fs::path dir = zeva::test::fresh_dir();
  const TableStructure bad[] = {
      {},
      {{"TOOLONGNAME1", 'C', 5, 0}},
      {{"A B", 'C', 5, 0}},
      {{"A", 'C', 5, 0}, {"a", 'N', 3, 0}},
      {{"A", 'C', 0, 0}},
      {{"A", 'N', 21, 0}},
      {{"A", 'N', 5, 4}},
      {{"A", 'M', 10, 0}},
  };
  for (const auto& s : bad) {
    TableStatus st;
    EXPECT_FALSE(DbfTable::create(dir / "B.DBF", s, &st));
    EXPECT_EQ(st.code, TableError::BadStructure);
    EXPECT_FALSE(st.description.empty());
  }
  EXPECT_FALSE(fs::exists(dir / "B.DBF"));
  // Digits may start a field name (the flag table's fields "1".."50").
  EXPECT_TRUE(DbfTable::create(dir / "F.DBF", {{"KOD", 'N', 3, 0}, {"1", 'L', 1, 0}, {"50", 'L', 1, 0}}));
}

TEST(DbfTable, LongCharacterFieldKeepsItsLength) {
  fs::path p = zeva::test::fresh_dir() / "LONG.DBF";
  ASSERT_TRUE(DbfTable::create(p, {{"YMKOD", 'N', 3, 0}, {"YMBMAT", 'C', 1284, 0}}));
  std::string text;
  for (int i = 0; i < 107; ++i) text += "     12.345,";
  DbfTable t;
  ASSERT_TRUE(t.open(p));
  ASSERT_TRUE(t.append());
  ASSERT_TRUE(t.put_text("YMBMAT", text));
  t.close();
  std::string b = zeva::test::read_file(p);
  // Length 1284 = 0x0504: low byte in the length byte, high byte in the decimals byte.
  EXPECT_EQ(static_cast<unsigned char>(b[64 + 16]), 0x04);
  EXPECT_EQ(static_cast<unsigned char>(b[64 + 17]), 0x05);
  ASSERT_TRUE(t.open(p));
  EXPECT_EQ(t.structure()[1].length, 1284);
  EXPECT_EQ(t.record_length(), 1 + 3 + 1284);
  EXPECT_EQ(t.get_text("YMBMAT"), text);
}

TEST(DbfTable, OpenModesAreEnforcedWithLocks) {
  fs::path p = make_sample(zeva::test::fresh_dir());
  {
    DbfTable a, b;
    ASSERT_TRUE(a.open(p));
    EXPECT_FALSE(b.open(p));
    ASSERT_TRUE(b.status());
    EXPECT_EQ(b.status()->code, TableError::Locked);
    // The caption says it is in use; the description does not say so again.
    EXPECT_EQ(b.status()->text(), "Dosya kullanımda: " + p.filename().string() +
                                      ": tablo başka bir kullanıcı veya program tarafından kullanılıyor");
    EXPECT_FALSE(b.open(p, {true, true}));
    // Nor may the open table be created over or deleted.
    TableStatus st;
    EXPECT_FALSE(DbfTable::create(p, sample_structure(), &st));
    EXPECT_EQ(st.code, TableError::Locked);
    EXPECT_FALSE(DbfTable::remove_file(p, &st));
    EXPECT_EQ(st.code, TableError::Locked);
    EXPECT_EQ(a.reccount(), 3u);
  }
  {
    DbfTable a, b, c;
    ASSERT_TRUE(a.open(p, {true, false}));
    ASSERT_TRUE(b.open(p, {true, true}));
    EXPECT_FALSE(c.open(p));  // exclusive while shared openers exist
    // A shared writer's append is seen by the other opener.
    ASSERT_TRUE(a.append());
    a.put_text("CODE", "SHR");
    a.commit();
    EXPECT_EQ(b.reccount(), 4u);
    b.go_bottom();
    EXPECT_EQ(rtrim(b.get_text("CODE")), "SHR");
    EXPECT_FALSE(b.put_text("CODE", "X"));
    EXPECT_EQ(b.status()->code, TableError::ReadOnly);
  }
  // Another process holding it exclusively.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t pid = fork();
  if (pid == 0) {
    DbfTable t;
    char c = t.open(p) ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(done[0], &c, 1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  DbfTable t;
  EXPECT_FALSE(t.open(p, {true, true}));
  EXPECT_EQ(t.status()->code, TableError::Locked);
  (void)!write(done[1], "x", 1);
  int st = 0;
  waitpid(pid, &st, 0);
  EXPECT_TRUE(t.open(p));  // the lock went with the process
}

TEST(DbfTable, ReadOnlyFileOpensOnlyForReading) {
  fs::path p = make_sample(zeva::test::fresh_dir());
  fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  DbfTable t;
  if (geteuid() != 0) {
    EXPECT_FALSE(t.open(p));
    EXPECT_EQ(t.status()->code, TableError::AccessDenied);
  }
  ASSERT_TRUE(t.open(p, {false, true}));
  EXPECT_EQ(t.reccount(), 3u);
  EXPECT_FALSE(t.append());
  EXPECT_EQ(t.status()->code, TableError::ReadOnly);
  EXPECT_FALSE(t.zap());
}

TEST(DbfTable, DamagedFilesGiveAStatusNotACrash) {
  fs::path dir = zeva::test::fresh_dir();
  fs::path p = make_sample(dir, 3);
  const std::string good = zeva::test::read_file(p);
  DbfTable t;
  EXPECT_FALSE(t.open(dir / "MISSING.DBF"));
  EXPECT_EQ(t.status()->code, TableError::NotFound);

  struct Case {
    const char* what;
    std::string bytes;
    TableError code;
  };
  std::string bad_version = good;
  bad_version[0] = '\x42';
  std::string huge_count = good;
  huge_count[4] = '\xFF';
  huge_count[5] = '\xFF';
  std::string no_terminator = good;
  no_terminator[32 + 5 * 32] = 'X';
  std::string bad_reclen = good;
  bad_reclen[10] = 50;
  std::string zero_len = good;
  zero_len[32 + 16] = 0;
  const Case cases[] = {
      {"empty", "", TableError::Truncated},
      {"half header", good.substr(0, 20), TableError::Truncated},
      {"cut in field list", good.substr(0, 100), TableError::Truncated},
      {"cut in records", good.substr(0, good.size() - 60), TableError::Truncated},
      {"not a dbf", bad_version, TableError::Corrupt},
      {"count past the end", huge_count, TableError::Truncated},
      {"field list not ended", no_terminator, TableError::Corrupt},
      {"record length wrong", bad_reclen, TableError::Corrupt},
      {"zero field length", zero_len, TableError::Corrupt},
  };
  for (const Case& c : cases) {
    write_bytes(p, c.bytes);
    EXPECT_FALSE(t.open(p)) << c.what;
    ASSERT_TRUE(t.status().has_value()) << c.what;
    EXPECT_EQ(t.status()->code, c.code) << c.what << ": " << t.status()->text();
    EXPECT_NE(t.status()->description.find("SAMPLE.DBF"), std::string::npos);
  }
  // Every cut and every single-byte change of the header: never a crash, and
  // an open that succeeds reads its records within the file.
  for (size_t n = 0; n < good.size(); n += 7) {
    write_bytes(p, good.substr(0, n));
    if (t.open(p, {false, true})) {
      for (t.go_top(); !t.eof(); t.skip()) t.get_text(1);
      t.close();
    }
  }
  for (size_t i = 0; i < 32 + 5 * 32 + 1; ++i) {
    for (unsigned char v : {0x00, 0x0D, 0x7F, 0xFF}) {
      std::string b = good;
      b[i] = char(v);
      write_bytes(p, b);
      if (t.open(p, {false, true})) {
        for (t.go_top(); !t.eof(); t.skip())
          for (int f = 1; f <= t.field_count(); ++f) t.get(f);
        t.close();
      }
    }
  }
}

// A header that counts fewer records than the file holds: a document (a data or
// set file) is refused, since its read would pass over the records and its next
// save overwrite them; any table still opens with such a tail, which an append
// cut short between its record and its count leaves. Bytes short of a record
// after the counted ones (the end mark, what other engines write) are no
// records and refuse nothing.
TEST(DbfTable, RecordsPastTheHeaderCountRefuseADocument) {
  fs::path dir = zeva::test::fresh_dir();
  fs::path p = make_sample(dir, 3);
  const std::string good = zeva::test::read_file(p);
  const std::size_t record = 44, end = 32 + 5 * 32 + 1 + 3 * record;
  ASSERT_EQ(good.size(), end + 1);
  ASSERT_EQ(good.back(), '\x1A');
  auto counted = [&](std::string b, char count) {
    b[4] = count;
    return b;
  };
  const std::string killed_append = good.substr(0, end) + std::string(record, ' ') + "\x1A";
  struct Case {
    const char* what;
    std::string bytes;
    std::uint32_t reccount;  // what a plain open counts
    const char* refusal;     // what a document open says, or nothing
  };
  const Case cases[] = {
      {"end mark", good, 3, nullptr},
      {"no end mark", good.substr(0, end), 3, nullptr},
      {"end mark and bytes short of a record", good + std::string(record - 2, 'x'), 3, nullptr},
      {"count 0 of 3", counted(good, 0), 0, "SAMPLE.DBF: dosya başlıktaki 0 kayıttan uzun (başlığın saymadığı 3 kayıt var)"},
      {"count 2 of 3", counted(good, 2), 2, "SAMPLE.DBF: dosya başlıktaki 2 kayıttan uzun (başlığın saymadığı 1 kayıt var)"},
      {"an append cut short", killed_append, 3, "SAMPLE.DBF: dosya başlıktaki 3 kayıttan uzun (başlığın saymadığı 1 kayıt var)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(p, c.bytes);
    DbfTable t;
    ASSERT_TRUE(t.open(p, {true, true})) << t.status()->text();
    EXPECT_EQ(t.reccount(), c.reccount);
    t.close();
    const bool opened = t.open(p, {.shared = true, .read_only = true, .exact_count = true});
    if (!c.refusal) {
      EXPECT_TRUE(opened) << t.status()->text();
      EXPECT_EQ(t.reccount(), c.reccount);
      continue;
    }
    EXPECT_FALSE(opened);
    ASSERT_TRUE(t.status().has_value());
    EXPECT_EQ(t.status()->code, TableError::Corrupt);
    EXPECT_EQ(t.status()->description, c.refusal);
    EXPECT_EQ(zeva::test::read_file(p), c.bytes);
  }
}

// A FIFO, a device, a socket or a folder where a table (or its index) should
// be: every way in refuses it at once with what it is, and leaves it as it was.
TEST(DbfTable, WhatIsNoFileIsRefusedAtOnceAndLeftAsItWas) {
  const fs::path dir = zeva::test::fresh_dir();
  const fs::path good = make_sample(dir);
  std::vector<zeva::test::NotAFile> things = zeva::test::things_that_are_no_file();
  things.push_back({"a folder", "bir klasör", [](const fs::path& p) { return fs::create_directory(p); }});
  int n = 0;
  for (const auto& thing : things) {
    SCOPED_TRACE(thing.what);
    const fs::path p = dir / ("T" + std::to_string(++n) + ".DBF");
    ASSERT_TRUE(thing.make(p));
    const std::string look = zeva::test::look_of(p);
    TableStatus created, copied;
    DbfTable t, owner;
    ASSERT_TRUE(owner.open(good));
    EXPECT_TRUE(zeva::test::returns_without_waiting(p, [&] {
      for (const OpenOptions o : {OpenOptions{false, false}, OpenOptions{true, true}}) {
        EXPECT_FALSE(t.open(p, o));
        ASSERT_TRUE(t.status());
        EXPECT_EQ(t.status()->code, TableError::NotAFile);
        EXPECT_NE(t.status()->text().find(thing.reason), std::string::npos) << t.status()->text();
      }
      EXPECT_FALSE(DbfTable::create(p, sample_structure(), &created));
      EXPECT_FALSE(DbfTable::copy_file(p, dir / "COPY.DBF", &copied));
      EXPECT_FALSE(owner.set_index(p));
    }));
    EXPECT_EQ(created.code, TableError::NotAFile) << created.text();
    EXPECT_NE(copied.text().find(thing.reason), std::string::npos) << copied.text();
    ASSERT_TRUE(owner.status());
    EXPECT_EQ(owner.status()->code, TableError::NotAFile) << owner.status()->text();
    EXPECT_EQ(zeva::test::look_of(p), look);
    EXPECT_FALSE(fs::exists(dir / "COPY.DBF"));
  }
}

TEST(DbfTable, AppendFromCopiesFieldsByName) {
  fs::path dir = zeva::test::fresh_dir();
  fs::path src = make_sample(dir, 3);
  {
    DbfTable s;
    ASSERT_TRUE(s.open(src));
    s.go_to(2);
    s.delete_record();
  }
  fs::path dst = dir / "DST.DBF";
  // NAME narrower, QTY as text, an extra field, no DAY.
  ASSERT_TRUE(DbfTable::create(dst, {{"NAME", 'C', 4, 0}, {"EXTRA", 'C', 3, 0}, {"QTY", 'N', 10, 3}, {"OK", 'L', 1, 0}}));
  DbfTable d;
  ASSERT_TRUE(d.open(dst));
  ASSERT_TRUE(d.append_from(src)) << d.status()->text();
  ASSERT_EQ(d.reccount(), 2u);  // deleted source record skipped
  d.go_to(2);
  EXPECT_EQ(d.get_text("NAME"), "Ürün");
  EXPECT_EQ(d.get_text("EXTRA"), "   ");
  EXPECT_EQ(d.get_text("QTY"), "     4.500");
  EXPECT_TRUE(d.get_logical("OK"));

  // copy_to writes the visible records into a new table of this structure.
  fs::path copy = dir / "COPY.DBF";
  ASSERT_TRUE(d.copy_to(copy));
  d.close();
  DbfTable c;
  ASSERT_TRUE(c.open(copy));
  EXPECT_EQ(c.structure(), d.structure());
  EXPECT_EQ(column(c, "QTY"), (std::vector<std::string>{"     1.500", "     4.500"}));
}

TEST(DbfTable, FieldsOfAFixedWidthMustHaveIt) {
  // A type-I field of 2 bytes: read as 4, it would take the next field's bytes.
  DbfTable t;
  EXPECT_FALSE(t.open(zeva::test::fixtures_dir() / "hardening" / "SHORTINT.DBF", {true, true}));
  EXPECT_EQ(t.status()->code, TableError::Corrupt);
  EXPECT_NE(t.status()->text().find("alan uzunluğu bozuk: NUM"), std::string::npos) << t.status()->text();
  EXPECT_FALSE(t.open(zeva::test::fixtures_dir() / "hardening" / "SHORTINT.QXD", {true, true}));
  EXPECT_NE(t.status()->text().find("alan uzunluğu bozuk: YMKOD"), std::string::npos) << t.status()->text();
}
