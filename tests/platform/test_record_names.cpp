// Paths and file names of any bytes a Linux name may hold (a tab, a line
// break, a backslash, bytes that are not UTF-8) in the record of a set's save:
// written so that the record reads back what was saved, records of ordinary
// names written as they always were, and a save into a folder so named,
// killed after its commit point, ended all new by the next settling.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "platform/replace_set.h"
#include "support/killed_child.h"
#include "support/platform_change.h"
#include "support/record_copies.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace zeva {
namespace record_names {

constexpr const char* kId = "0123456789abcdef0123456789abcdef";

std::string hex_of(const std::string& s) {
  return record_text::hex(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

std::string sealed(const std::string& body) { return body + "end\t" + text_hash(body) + "\n"; }

std::string sums(const std::string& now, const std::string& before) {
  return text_hash(now) + "\t" + std::to_string(now.size()) + "\t" + text_hash(before) + "\t" +
         std::to_string(before.size());
}

// A record of today's layout, as a commit writes it, with its fields given as
// they stand in the text.
std::string record_text(const std::string& target, const std::string& dropped, const std::string& file,
                        const std::string& from, const std::string& home) {
  return sealed(std::string("zeva-set 4\nid\t") + kId + "\nkind\tset_save\nstate\tforward\n" + "put\t" + target +
                "\t" + sums("A new", "A old") + "\ndrop\t" + dropped + "\t" + text_hash("X") + "\t1\n" + "deliver\t" +
                file + "\t" + sums("SET new", "SET old") + "\nfrom\t" + from + "\n" +
                (home.empty() ? "" : "home\t" + home + "\n") + "bytes\t" + hex_of("SET new") + "\n");
}

IntentRecord record_of(const std::string& target, const fs::path& file, const fs::path& from, const fs::path& home) {
  IntentRecord r;
  r.id = kId;
  r.kind = "set_save";
  r.state = ChangeState::Forward;
  IntentEntry put;
  put.target = target;
  put.new_hash = text_hash("A new");
  put.new_size = 5;
  put.old_hash = text_hash("A old");
  put.old_size = 5;
  IntentEntry drop;
  drop.put = false;
  drop.target = target + "x";
  drop.old_hash = text_hash("X");
  drop.old_size = 1;
  r.entries = {put, drop};
  Delivery d;
  d.file = file;
  d.from = from;
  d.home = home;
  d.bytes = "SET new";
  d.new_hash = text_hash(d.bytes);
  d.new_size = d.bytes.size();
  d.old_hash = text_hash("SET old");
  d.old_size = 7;
  r.delivery = d;
  return r;
}

// A folder, set file or formula named with each kind of byte reads back from
// the record as the commit wrote it. A name that would read back plain is
// written plain, byte for byte as before; one that would not (a path with a
// control byte, a target with a tab or a line break) as "hex/" and its bytes.
TEST(RecordNames, EveryNameReadsBackAsTheCommitWroteIt) {
  struct Case {
    std::string what, name;
    bool path_escaped, target_escaped;
  };
  const std::vector<Case> cases = {
      {"a tab", "Set\tler", true, true},
      {"a line break", "Set\nler", true, true},
      {"a carriage return", "Set\rler", true, false},
      {"a delete byte and an escape", "Set\x7f\x1b[0m", true, false},
      {"a backslash", "Set\\ler\\n", false, false},
      {"bytes that are not UTF-8", "Set\xff\xfe", false, false},
      {"the escape's marker", "hex", false, false},
      {"hex digits after the marker's word", "hex2f6d65646961", false, false},
      {"Turkish letters", "Şükrü'nün Setleri ğıİöç", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path home = "/home/u" + c.name, from = home / c.name / "Data",
                   file = "/media/" + c.name + "/STICK/" + c.name + ".QEN";
    const std::string target = c.name + ".QXD";
    const IntentRecord written = record_of(target, file, from, home);
    const std::string text = format_intent_record(written);
    auto path_field = [&](const fs::path& p) { return c.path_escaped ? "hex/" + hex_of(p.string()) : p.string(); };
    auto target_field = [&](const std::string& t) { return c.target_escaped ? "hex/" + hex_of(t) : t; };
    EXPECT_EQ(text, record_text(target_field(target), target_field(target + "x"), path_field(file), path_field(from),
                                path_field(home)));

    IntentRecord r;
    ASSERT_TRUE(parse_intent_record(text, &r)) << text;
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[0].target, target);
    EXPECT_EQ(r.entries[0].staged, new_name_of(target, kId));
    EXPECT_EQ(r.entries[0].kept, old_name_of(target, kId));
    EXPECT_EQ(r.entries[1].target, target + "x");
    ASSERT_TRUE(r.delivery);
    EXPECT_EQ(r.delivery->file.string(), file.string());
    EXPECT_EQ(r.delivery->from.string(), from.string());
    EXPECT_EQ(r.delivery->home.string(), home.string());
    EXPECT_EQ(format_intent_record(r), text);
  }
}

// Records as the commit wrote them before names were ever escaped read as
// they did and are written again byte for byte: a target holding a carriage
// return, paths with a backslash, bytes that are not UTF-8 and the escape's
// marker inside them.
TEST(RecordNames, EarlierRecordsReadAndAreWrittenAsBefore) {
  const std::vector<std::string> texts = {
      record_text("A\rB.QXD", "hex", "/media/u/hex/hex\\2f.QEN", "/home/u/ZEVA Veriler/Data", "/home/u"),
      record_text("\xff\xfe.QXD", "\\t.QXD", "/media/\xff\xfe/S.QEN", "/home/ş\\t/Data", ""),
      sealed(std::string("zeva-set 3\nid\t") + kId + "\nkind\tset_save\nstate\tforward\nfolder\t/home/u/hex\n" +
             "folder\t/media/u/S\\t\nput\t0\tA\rB.QXD\t" + sums("A new", "A old") + "\nput\t1\tS.QEN\t" +
             sums("SET new", "SET old") + "\n"),
  };
  for (const std::string& text : texts) {
    IntentRecord r;
    ASSERT_TRUE(parse_intent_record(text, &r)) << text;
    EXPECT_EQ(format_intent_record(r), text);
  }
}

// A field that no commit writes is no record of ours: an escape that is not
// lower-case hex of whole bytes, one of a name that reads back plain, one
// holding NUL, one whose path or target is not one a record may name, a plain
// path holding a control byte, and an escape in a layout that has none.
TEST(RecordNames, MalformedEscapesAreRefused) {
  const std::string file = "/media/u/Set\tler/S.QEN", from = "/home/u/Data", home = "/home/u";
  const std::string good_file = "hex/" + hex_of(file), good_target = "hex/" + hex_of("A\tB.QXD");
  IntentRecord r;
  ASSERT_TRUE(parse_intent_record(record_text(good_target, "X.QXD", good_file, from, home), &r));
  struct Case {
    std::string what, target, file, from, home;
  };
  const std::vector<Case> cases = {
      {"an upper-case marker", good_target, "HEX/" + hex_of(file), from, home},
      {"upper-case digits", good_target, "hex/2F" + hex_of(file).substr(2), from, home},
      {"an odd number of digits", good_target, good_file.substr(0, good_file.size() - 1), from, home},
      {"no digits", "hex/", good_file, from, home},
      {"a letter that is no digit", good_target, good_file.substr(0, good_file.size() - 1) + "g", from, home},
      {"a path that reads back plain", good_target, "hex/" + hex_of("/media/u/S.QEN"), from, home},
      {"a target that reads back plain", "hex/" + hex_of("A\rB.QXD"), good_file, from, home},
      {"NUL in a path", good_target, "hex/" + hex_of(std::string("/media/u/S\t\0.QEN", 17)), from, home},
      {"NUL in a target", "hex/" + hex_of(std::string("A\t\0", 3)), good_file, from, home},
      {"a path not absolute", good_target, "hex/" + hex_of("media/u\t/S.QEN"), from, home},
      {"a path not normal", good_target, "hex/" + hex_of("/media/./u\t/S.QEN"), from, home},
      {"a path that goes up", good_target, "hex/" + hex_of("/media/u\t/../S.QEN"), from, home},
      {"a trailing /", good_target, good_file, "hex/" + hex_of("/home/u\t/"), home},
      {"a home that is not absolute", good_target, good_file, from, "hex/" + hex_of("u\t")},
      {"a set file in the record's own folder", good_target, "hex/" + hex_of("/home/u\t/S.QEN"),
       "hex/" + hex_of("/home/u\t"), home},
      {"a target with a /", "hex/" + hex_of("A\t/B"), good_file, from, home},
      {"a target that is a second name", "hex/" + hex_of(new_name_of("A\tB", kId)), good_file, from, home},
      {"a plain path holding a control byte", good_target, "/media/u/Set\rler/S.QEN", from, home},
      {"a plain from holding a control byte", good_target, good_file, "/home/u/\x01", home},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(parse_intent_record(record_text(c.target, "X.QXD", c.file, c.from, c.home), &r)) << c.what;
  // The layout before names its folders plain only.
  EXPECT_FALSE(parse_intent_record(sealed(std::string("zeva-set 3\nid\t") + kId + "\nstate\tforward\nfolder\t/a\n" +
                                          "folder\thex/" + hex_of("/b\t") + "\nput\t0\tA\t" + sums("A new", "A old") +
                                          "\nput\t1\tS\t" + sums("S new", "S old") + "\n"),
                                   &r));
}

using Files = std::map<std::string, std::string>;

Files contents(const fs::path& dir) {
  Files files;
  for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename().string()] = test::read_file(e.path());
  return files;
}

void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A set's save as the program makes it, in folders named as a case says: its
// formulas in the data folder, its set file SET.QEN the change's outbox in
// another folder, HOME the home both may lie in.
struct NamedSave {
  fs::path home, data, sets;
  std::vector<std::string> formulas;

  Files old_data() const {
    Files f;
    for (const std::string& n : formulas) f[n] = n + " old";
    return f;
  }
  Files new_data() const {
    Files f;
    for (const std::string& n : formulas) f[n] = n + " new";
    return f;
  }
  fs::path set_file() const { return sets / "SET.QEN"; }

  void prepare() const {
    fs::create_directories(data);
    fs::create_directories(sets);
    for (const auto& [name, bytes] : old_data()) write(data / name, bytes);
    write(set_file(), "SET old");
  }
  bool save() const {
    const test::ScopedEnv env("HOME", home.c_str());
    ReplaceSet set;
    std::string why;
    if (!test::open_set(set, data, &why)) return false;
    set.set_kind("set_save");
    AtomicFileWriter* w = set.stage_outbox(set_file(), &why);
    if (!w || !w->write("SET new")) return false;
    for (const auto& [name, bytes] : new_data()) {
      AtomicFileWriter* f = set.stage(name, &why);
      if (!f || !f->write(bytes)) return false;
    }
    return set.commit(&why);
  }
  // "old" or "new" with nothing else in either folder, or what they hold.
  static std::string state(const NamedSave& f, const fs::path& data, const fs::path& sets) {
    const Files d = contents(data), s = contents(sets);
    if (d == f.old_data() && s == Files{{"SET.QEN", "SET old"}}) return "old";
    if (d == f.new_data() && s == Files{{"SET.QEN", "SET new"}}) return "new";
    std::string out;
    for (const auto& [name, bytes] : d) out += "data/" + name + "=" + bytes + " ";
    for (const auto& [name, bytes] : s) out += "sets/" + name + "=" + bytes + " ";
    return out;
  }
};

// A save into folders named with a tab or a line break (the set's folder, the
// data folder, the home, the formulas themselves), killed after its commit
// point: the first formula put and the rest not, the set file about to be
// written, or its temporary about to take its place. The record the commit
// left reads whole, and the data folder's settling (the next start) ends the
// save all new with nothing of it left in either folder; so too once the
// home, named so, has moved before the next start.
TEST(RecordNames, ASaveIntoFoldersNamedWithATabOrALineBreakKilledAfterItsCommitPointEndsAllNew) {
  struct Case {
    std::string what;
    std::string data, sets;  // below the case's folder; "~" stands for the home
    std::vector<std::string> formulas;
    std::string home = "home";
    bool moved = false;
  };
  const std::vector<Case> cases = {
      {"the set's folder with a tab", "~/ZEVA Veriler/Data", "~/Set\tler", {"A.QXD", "B.QXD"}},
      {"the set's folder with a line break on a stick", "~/ZEVA Veriler/Data", "media/STICK/Set\nler",
       {"A.QXD", "B.QXD"}},
      {"the data folder with a tab", "~/ZEVA\tVeriler/Data", "~/Setler", {"A.QXD", "B.QXD"}},
      {"the data folder with a line break", "~/ZEVA\nVeriler/Data", "media/Set\tler", {"A.QXD", "B.QXD"}},
      {"formulas named with a tab and a line break", "~/Data", "~/Set\nler", {"A\t1.QXD", "B\n2.QXD"}},
      {"a home with a line break, moved", "~/Data", "~/Set\tler", {"A.QXD", "B.QXD"}, "ev\nim", true},
  };
  for (const Case& c : cases) {
    const fs::path root = test::fresh_dir("names");
    const fs::path home = root / c.home;
    auto at = [&](const fs::path& base, const std::string& rel) {
      return rel.starts_with("~/") ? base / rel.substr(2) : root / rel;
    };
    const NamedSave f{home, at(home, c.data), at(home, c.sets), c.formulas};
    const std::vector<std::string> steps = {"put " + c.formulas[1], "deliver " + f.set_file().string(),
                                            "place " + f.set_file().string()};
    for (const std::string& step : steps) {
      SCOPED_TRACE(c.what + ", killed at " + step);
      fs::remove_all(root);
      f.prepare();
      bool killed = false;
      test::run_killed_at_step([&] { f.save(); }, step, &killed);
      ASSERT_TRUE(killed);
      const std::vector<fs::path> records = test::copies_in(f.data, ".~zvset.");
      ASSERT_EQ(records.size(), 1u);
      IntentRecord r;
      ASSERT_TRUE(parse_intent_record(test::read_file(records[0]), &r)) << test::read_file(records[0]);
      ASSERT_TRUE(r.delivery);
      EXPECT_EQ(r.delivery->file.string(), f.set_file().string());
      EXPECT_EQ(r.delivery->from.string(), f.data.string());
      EXPECT_EQ(r.delivery->home.string(), c.sets.starts_with("~/") ? home.string() : "");

      fs::path data = f.data, sets = f.sets;
      if (c.moved) {
        const fs::path moved = root / "moved" / "ye\tni";
        fs::create_directories(moved.parent_path());
        fs::rename(home, moved);
        data = at(moved, c.data);
        sets = at(moved, c.sets);
      }
      std::vector<SettledSet> settled;
      std::vector<WaitingSave> waiting;
      std::string error;
      EXPECT_TRUE(test::settle_folder(data, &error, &settled, &waiting, Settling{true, {}})) << error;
      EXPECT_TRUE(waiting.empty());
      EXPECT_EQ(NamedSave::state(f, data, sets), "new");
      ASSERT_EQ(settled.size(), 1u);
      EXPECT_TRUE(settled[0].finished);
      EXPECT_FALSE(settled[0].unreadable);
      EXPECT_EQ(settled[0].elsewhere, (FolderFiles{{sets, {"SET.QEN"}}}));
      if (c.moved) {
        EXPECT_FALSE(fs::exists(home)) << "nothing written where the home was";
      }
    }
  }
}

} // namespace record_names
} // namespace zeva
