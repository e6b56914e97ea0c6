// Whole-file replacement: the temporary's name, mode and lifetime, and the
// removal of temporaries that killed writers left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "platform/atomic_file.h"
#include "support/io_fault.h"
#include "support/not_a_file.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace zeva {
namespace {

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> n;
  for (const auto& e : fs::directory_iterator(dir)) n.insert(e.path().filename().string());
  return n;
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(AtomicFile, ReplacesWholeOrNothingAndKeepsTheMode) {
  fs::path dir = test::fresh_dir("atomic");
  fs::path f = dir / "a.txt";
  ASSERT_TRUE(write_file_atomically(f, "first"));
  ASSERT_EQ(::chmod(f.c_str(), 0640), 0);
  ASSERT_TRUE(write_file_atomically(f, "second"));
  EXPECT_EQ(test::read_file(f), "second");
  EXPECT_EQ(mode_of(f), 0640u);

  std::string why;
  EXPECT_FALSE(write_file_atomically(dir / "missing-folder" / "b.txt", "x", &why));
  EXPECT_NE(why.find("dosya veya klasör yok"), std::string::npos) << why;
  fs::create_directories(dir / "isdir");
  EXPECT_FALSE(write_file_atomically(dir / "isdir", "x", &why));
  {
    test::ScopedIoFault full([](io_testing::Step s, const fs::path&) { return s == io_testing::Step::Write ? ENOSPC : 0; });
    EXPECT_FALSE(write_file_atomically(f, "third", &why));
  }
  EXPECT_NE(why.find("diskte yer kalmadı"), std::string::npos) << why;
  EXPECT_EQ(test::read_file(f), "second");
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"a.txt", "isdir"}));  // no temporary left
}

// Only a file is replaced: a FIFO, a device or a socket under the target's name
// (or a link to one) is left as it was, and copying from one never waits.
TEST(AtomicFile, WhatIsNoFileIsNeverReplacedNorWaitedOn) {
  const fs::path dir = test::fresh_dir("atomic");
  int n = 0;
  for (const auto& thing : test::things_that_are_no_file()) {
    SCOPED_TRACE(thing.what);
    const fs::path p = dir / ("t" + std::to_string(++n));
    ASSERT_TRUE(thing.make(p));
    const std::string look = test::look_of(p);
    for (FileAccess access : {FileAccess::Keep, FileAccess::OwnerOnly}) {
      std::string why;
      EXPECT_FALSE(write_file_atomically(p, "x", &why, access));
      EXPECT_EQ(why, p.string() + ": " + thing.reason);
    }
    std::string why;
    EXPECT_TRUE(test::returns_without_waiting(p, [&] { EXPECT_FALSE(copy_file_atomically(p, dir / "copy", &why)); }));
    EXPECT_EQ(why, p.string() + ": " + thing.reason);
    EXPECT_EQ(test::look_of(p), look);
  }
  for (const std::string& name : names_in(dir)) EXPECT_FALSE(is_atomic_temp_name(name)) << name;
  EXPECT_FALSE(fs::exists(dir / "copy"));
}

TEST(AtomicFile, OwnerOnlyFilesAreCreatedAndKeptPrivate) {
  fs::path dir = test::fresh_dir("atomic");
  const mode_t old_mask = ::umask(022);
  fs::path plain = dir / "plain.ini", secret = dir / "secret.ini";
  ASSERT_TRUE(write_file_atomically(plain, "a"));
  EXPECT_EQ(mode_of(plain), 0644u);
  ASSERT_TRUE(write_file_atomically(secret, "a", nullptr, FileAccess::OwnerOnly));
  EXPECT_EQ(mode_of(secret), 0600u);
  // A file an older version left readable is made private on its next rewrite.
  ASSERT_TRUE(write_file_atomically(plain, "b", nullptr, FileAccess::OwnerOnly));
  EXPECT_EQ(mode_of(plain), 0600u);
  ::umask(old_mask);
}

TEST(AtomicFile, TemporariesAreUniqueAndOnlyStaleOnesAreRemoved) {
  fs::path dir = test::fresh_dir("atomic");
  fs::path target = dir / "F.QXD";
  AtomicFileWriter a, b;
  ASSERT_TRUE(a.open(target));
  ASSERT_TRUE(b.open(target));
  EXPECT_NE(a.temp_path(), b.temp_path());
  EXPECT_EQ(a.temp_path().parent_path(), dir);
  EXPECT_TRUE(is_atomic_temp_name(a.temp_path().filename().string()));

  // Left by a killed writer: our pattern, nobody holds it.
  const fs::path stale = dir / ".F.QXD.~zvAb12Cd";
  std::ofstream(stale) << "half";
  // Not ours, or a link (never followed, never removed).
  std::ofstream(dir / "notes.~zvAb12Cd") << "keep";
  std::ofstream(dir / ".F.QXD.~zvAb1") << "keep";
  std::ofstream(dir / "other.txt") << "keep";
  fs::create_symlink(dir / "other.txt", dir / ".L.~zvLink00");

  // Whoever writes in the folder next clears the stale one, not the live ones.
  ASSERT_TRUE(write_file_atomically(dir / "G.QXD", "g"));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(a.temp_path()));
  EXPECT_TRUE(fs::exists(b.temp_path()));
  EXPECT_EQ(test::read_file(dir / "other.txt"), "keep");

  ASSERT_TRUE(a.write("from a"));
  ASSERT_TRUE(b.write("from b"));
  ASSERT_TRUE(a.commit());
  ASSERT_TRUE(b.commit());
  EXPECT_EQ(test::read_file(target), "from b");
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"F.QXD", "G.QXD", "notes.~zvAb12Cd", ".F.QXD.~zvAb1", "other.txt",
                                                  ".L.~zvLink00"}));
}

// A temporary removed under its writer: the failure names the temporary as
// what is missing, never the target, which is there and stays as it was.
TEST(AtomicFile, ATemporaryGoneBeforeTheRenameIsNamedAsTheCause) {
  const fs::path dir = test::fresh_dir("atomic");
  const fs::path target = dir / "S.QEN";
  ASSERT_TRUE(write_file_atomically(target, "old"));
  AtomicFileWriter w;
  ASSERT_TRUE(w.open(target));
  ASSERT_TRUE(w.write("new"));
  const fs::path temp = w.temp_path();
  fs::remove(temp);
  EXPECT_FALSE(w.commit());
  EXPECT_EQ(w.error(), temp.string() + ": dosya veya klasör yok");
  EXPECT_EQ(test::read_file(target), "old");
}

TEST(AtomicFile, ReleasedDescriptorIsTheNewFile) {
  fs::path dir = test::fresh_dir("atomic");
  fs::path f = dir / "t.dat";
  ASSERT_TRUE(write_file_atomically(f, "old"));
  AtomicFileWriter w;
  ASSERT_TRUE(w.open(f));
  ASSERT_TRUE(w.copy_from(f));
  ASSERT_TRUE(w.write("+new"));
  ASSERT_TRUE(w.commit());
  const int fd = w.release();
  ASSERT_GE(fd, 0);
  char buf[16] = {};
  EXPECT_EQ(::pread(fd, buf, sizeof buf, 0), 7);
  EXPECT_STREQ(buf, "old+new");
  ::close(fd);
}

} // namespace
} // namespace zeva
