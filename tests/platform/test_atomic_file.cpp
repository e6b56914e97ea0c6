// Whole-file replacement: the temporary's name, mode and lifetime, and the
// removal of temporaries that killed writers left behind (by the next writer
// of their file, and by the settling of their folder).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>

#include "platform/atomic_file.h"
#include "platform/replace_set.h"
#include "support/io_fault.h"
#include "support/not_a_file.h"
#include "support/platform_change.h"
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

// A writer removes the stale temporaries of the file it writes (those of a
// table rebuilt inside one too), never a live one, nor those of other files:
// a user's file may be named like one.
TEST(AtomicFile, TemporariesAreUniqueAndOnlyTheFilesOwnStaleOnesAreRemoved) {
  fs::path dir = test::fresh_dir("atomic");
  fs::path target = dir / "F.QXD";
  AtomicFileWriter a, b;
  ASSERT_TRUE(a.open(target));
  ASSERT_TRUE(b.open(target));
  EXPECT_NE(a.temp_path(), b.temp_path());
  EXPECT_EQ(a.temp_path().parent_path(), dir);
  EXPECT_TRUE(is_atomic_temp_name(a.temp_path().filename().string()));

  // Left by killed writers: our pattern, nobody holds them.
  const fs::path stale = dir / ".F.QXD.~zvAb12Cd", rebuilt = dir / "..F.QXD.~zvAb12Cd.~zvXy34Zw";
  const fs::path others = dir / ".G.QXD.~zvQq11Rr";
  std::ofstream(stale) << "half";
  std::ofstream(rebuilt) << "half";
  std::ofstream(others) << "half";
  // A user's file named like a temporary of a file the program never writes.
  std::ofstream(dir / ".x.~zvAbC123") << "keep";
  // Not ours, or a link (never followed, never removed).
  std::ofstream(dir / "notes.~zvAb12Cd") << "keep";
  std::ofstream(dir / ".F.QXD.~zvAb1") << "keep";
  std::ofstream(dir / "other.txt") << "keep";
  fs::create_symlink(dir / "other.txt", dir / ".L.~zvLink00");
  fs::create_symlink(dir / "other.txt", dir / ".F.QXD.~zvLink00");

  // A writer of another file leaves F.QXD's and the user's.
  ASSERT_TRUE(write_file_atomically(dir / "G.QXD", "g"));
  EXPECT_FALSE(fs::exists(others));
  EXPECT_TRUE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(rebuilt));
  EXPECT_EQ(test::read_file(dir / ".x.~zvAbC123"), "keep");

  // The next writer of F.QXD clears its stale ones, not the live ones.
  AtomicFileWriter c;
  ASSERT_TRUE(c.open(target));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(rebuilt));
  EXPECT_TRUE(fs::exists(a.temp_path()));
  EXPECT_TRUE(fs::exists(b.temp_path()));
  c.abandon();
  EXPECT_EQ(test::read_file(dir / "other.txt"), "keep");

  ASSERT_TRUE(a.write("from a"));
  ASSERT_TRUE(b.write("from b"));
  ASSERT_TRUE(a.commit());
  ASSERT_TRUE(b.commit());
  EXPECT_EQ(test::read_file(target), "from b");
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"F.QXD", "G.QXD", ".x.~zvAbC123", "notes.~zvAb12Cd", ".F.QXD.~zvAb1",
                                                  "other.txt", ".L.~zvLink00", ".F.QXD.~zvLink00"}));
  EXPECT_EQ(test::read_file(dir / ".x.~zvAbC123"), "keep");
}

// The settling of a folder removes the stale temporaries of the files its
// caller names as the programs' there (and of those a record names, and of the
// records themselves), and only the data folder's settling tells them as a
// save cut off. A temporary of any other file is left and not told.
TEST(AtomicFile, TheSettlingSweepTakesOnlyTheTemporariesOfTheProgramsFiles) {
  const auto formulas_and_sets = [](const std::string& file) {
    return file.ends_with(".QXD") || file.ends_with(".QEN");
  };
  struct Case {
    const char* what;
    Settling how;
    bool told;
  };
  Case cases[] = {{"the data folder's settling", Settling{true, {}}, true},
                  {"a settling before a change", Settling{}, false}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.how.own_file = formulas_and_sets;
    const fs::path dir = test::fresh_dir("data");
    std::ofstream(dir / "BR1.QXD") << "formula";
    std::ofstream(dir / "notlar") << "notlar";
    const std::map<std::string, std::string> users = {{".notlar.~zvQwErTy", "notlarım"}, {".NOT.TXT.~zvAbC123", "not"}};
    for (const auto& [name, bytes] : users) std::ofstream(dir / name) << bytes;
    // A formula's write and a new set's cut off by a kill, one table rebuilt
    // inside its temporary; and a record's own write.
    for (const char* name : {".BR1.QXD.~zvKiLl3d", ".YENI.QEN.~zvKiLl3d", "..BR1.QXD.~zvKiLl3d.~zvPaCk00",
                             "..~zvset.0123456789abcdef0123456789abcdef.~zvRcRd00"})
      std::ofstream(dir / name) << "half";
    std::string error;
    std::vector<SettledSet> settled;
    ASSERT_TRUE(test::settle_folder(dir, &error, &settled, nullptr, c.how)) << error;
    std::set<std::string> expected = {"BR1.QXD", "notlar"};
    for (const auto& [name, bytes] : users) {
      expected.insert(name);
      EXPECT_EQ(test::read_file(dir / name), bytes) << name;
    }
    EXPECT_EQ(names_in(dir), expected);
    if (!c.told) {
      EXPECT_TRUE(settled.empty());
      continue;
    }
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_TRUE(settled[0].interrupted);
    EXPECT_EQ(settled[0].files, std::vector<std::string>{"BR1.QXD"});
    EXPECT_EQ(settled[0].not_written, std::vector<std::string>{"YENI.QEN"});
  }
  {
    SCOPED_TRACE("beside a record that does not read");
    // Every temporary stays with it; those of the programs' files are named
    // with it for the user to delete by hand, a user's file never.
    const fs::path dir = test::fresh_dir("data");
    const std::string record = ".~zvset.0123456789abcdef0123456789abcdef";
    std::ofstream(dir / record) << "bozuk";
    std::ofstream(dir / ".BR1.QXD.~zvKiLl3d") << "half";
    std::ofstream(dir / ".notlar.~zvQwErTy") << "notlarım";
    Settling how{true, {}};
    how.own_file = formulas_and_sets;
    std::string error;
    std::vector<SettledSet> settled;
    ASSERT_TRUE(test::settle_folder(dir, &error, &settled, nullptr, how)) << error;
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_TRUE(settled[0].unreadable);
    EXPECT_EQ(settled[0].files, (std::vector<std::string>{record, ".BR1.QXD.~zvKiLl3d"}));
    EXPECT_EQ(names_in(dir), (std::set<std::string>{record, ".BR1.QXD.~zvKiLl3d", ".notlar.~zvQwErTy"}));
  }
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

namespace zeva {
namespace {

// Whether a folder lies on a disk the user may pull out, from a mount table
// and a sysfs tree made for the case: the kernel's removable flag (of the
// disk, for a partition), a bus of plugged devices on the device's path, or
// a mount under /media, /run/media or /mnt; never the disks built in.
TEST(AtomicFile, ADiskIsRemovableAsLinuxTellsIt) {
  const fs::path sys = test::fresh_dir("sys");
  // A device of the tree: its node under devices/, linked from dev/block as the kernel links it.
  const auto device = [&](const std::string& number, const std::string& node, const char* removable) {
    fs::create_directories(sys / "devices" / node);
    if (removable) std::ofstream(sys / "devices" / node / "removable") << removable;
    fs::create_directories(sys / "dev" / "block");
    fs::create_directory_symlink(fs::path("../../devices") / node, sys / "dev" / "block" / number);
  };
  device("8:0", "pci0000:00/0000:00:17.0/ata1/host0/block/sda", "0\n");
  device("8:2", "pci0000:00/0000:00:17.0/ata1/host0/block/sda/sda2", nullptr);
  device("259:1", "pci0000:00/0000:00:1d.0/nvme/nvme0/nvme0n1/nvme0n1p1", nullptr);
  device("8:16", "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host4/block/sdb", "0\n");  // a disk on USB
  device("8:17", "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host4/block/sdb/sdb1", nullptr);
  device("8:32", "pci0000:00/0000:00:17.0/ata2/host1/block/sdc", "1\n");  // a drive of removable media
  device("8:33", "pci0000:00/0000:00:17.0/ata2/host1/block/sdc/sdc1", nullptr);
  device("179:0", "platform/mmc_host/mmc0/mmc0:0001/block/mmcblk0", "0\n");  // a memory card
  std::ofstream(sys / "devices/platform/mmc_host/mmc0/mmc0:0001/type") << "SD\n";
  fs::create_directory_symlink("../../../mmc0:0001", sys / "devices/platform/mmc_host/mmc0/mmc0:0001/block/mmcblk0/device");
  device("179:1", "platform/mmc_host/mmc0/mmc0:0001/block/mmcblk0/mmcblk0p1", nullptr);
  device("179:8", "platform/mmc_host/mmc1/mmc1:0001/block/mmcblk1", "0\n");  // the built-in eMMC
  std::ofstream(sys / "devices/platform/mmc_host/mmc1/mmc1:0001/type") << "MMC\n";
  fs::create_directory_symlink("../../../mmc1:0001", sys / "devices/platform/mmc_host/mmc1/mmc1:0001/block/mmcblk1/device");
  device("179:9", "platform/mmc_host/mmc1/mmc1:0001/block/mmcblk1/mmcblk1p1", nullptr);
  const std::string mounts =
      "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
      "30 22 259:1 / /home rw,relatime shared:2 - ext4 /dev/nvme0n1p1 rw\n"
      "31 22 0:35 / /tmp rw shared:3 - tmpfs tmpfs rw\n"
      "40 22 8:17 / /run/media/ayse/YEDEK\\040DISK rw shared:4 - vfat /dev/sdb1 rw\n"
      "41 22 8:17 / /srv/usb rw shared:5 - vfat /dev/sdb1 rw\n"
      "42 22 8:33 / /srv/kart rw shared:6 - vfat /dev/sdc1 rw\n"
      "43 22 179:1 / /srv/sd rw shared:7 - vfat /dev/mmcblk0p1 rw\n"
      "44 22 8:2 /srv/ortak /mnt/ortak rw shared:8 - ext4 /dev/sda2 rw\n"
      "46 22 179:9 / /srv/emmc rw shared:10 - ext4 /dev/mmcblk1p1 rw\n"
      "45 30 8:2 / /home/ayse/disk rw shared:9 - ext4 /dev/sda2 rw\n";
  const struct {
    const char* folder;
    bool removable;
  } cases[] = {
      {"/home/ayse/Belgeler/ZEVA_Tuvo12 Veriler/Data", false},  // the home's own disk
      {"/var/lib/zeva", false},
      {"/tmp/zeva", false},
      {"/run/media/ayse/YEDEK DISK/Setler", true},
      {"/run/media/ayse/YEDEK", false},  // no mount of that name: the root disk
      {"/srv/usb/Setler", true},
      {"/srv/kart", true},
      {"/srv/sd/Setler", true},
      {"/srv/emmc/Setler", false},
      {"/mnt/ortak/Setler", true},
      {"/home/ayse/disk/Setler", false},
      {"/home/ayse/diskler", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(on_removable_disk(c.folder, mounts, sys), c.removable);
  }
  EXPECT_FALSE(on_removable_disk("/srv/usb", "", sys)) << "no mount table: nothing known";
}

// A file written whose folder could not be synced: the advice to save again
// before the disk is pulled only where there is a disk to pull out, as the
// look at the folder says now; closed, "… açıp yeniden kaydediniz.".
TEST(AtomicFile, TheUnsyncedWarningAdvisesOfTheDiskOnlyWhereItCanBePulledOut) {
  const fs::path folder = "/srv/Setler";
  bool removable = false;
  const auto before = atomic_file_testing::removable_disk;
  atomic_file_testing::removable_disk = [&](const fs::path& f) { return f == folder && removable; };
  const std::string head = folder.string() + ": " + os_error_text(EIO) + "\r\nMILL.QEN yazıldı, ancak diske geçtiği doğrulanamadı; ";
  EXPECT_EQ(unsynced_text(folder, "MILL.QEN", EIO), head + "seti yeniden kaydediniz.");
  EXPECT_EQ(unsynced_after_close(unsynced_text(folder, "MILL.QEN", EIO)), head + "seti açıp yeniden kaydediniz.");
  removable = true;
  EXPECT_EQ(unsynced_text(folder, "MILL.QEN", EIO, SavedWhole::Formula),
            head + "diski çıkarmadan önce formülü yeniden kaydediniz.");
  EXPECT_EQ(unsynced_after_close(unsynced_text(folder, "MILL.QEN", EIO, SavedWhole::Formula)),
            head + "diski çıkarmadan önce formülü açıp yeniden kaydediniz.");
  atomic_file_testing::removable_disk = before;
}

} // namespace
} // namespace zeva
