#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/file_io.h"

namespace zeva {
namespace {

// The one test of a file's extension, as its callers ask it: a set file, a
// data file, the index beside a table and the files of a table. A name that is
// only an extension (a hidden file) names none of them.
TEST(HasExtension, NamesAFileOfAKindOnlyByAnExtensionAfterAName) {
  struct Case {
    const char* name;
    std::initializer_list<std::string_view> extensions;
    bool has;
  };
  const Case cases[] = {
      // set files
      {"BIRINCI.QEN", {".QEN"}, true},
      {"/d/set.Qen", {".QEN"}, true},
      {"/d/İKİNCİ_SE.qen", {".QEN"}, true},
      {".QEN", {".QEN"}, false},
      {"/d/.qen", {".QEN"}, false},
      {"QEN", {".QEN"}, false},
      {"/d/SET.QEN.TXT", {".QEN"}, false},
      {"/d/SET.QEN/", {".QEN"}, false},
      {"/d.QEN/SET", {".QEN"}, false},
      // data files, beside their lock files
      {"BR1.QXD", {".QXD"}, true},
      {"yem.qxd", {".QXD"}, true},
      {".QXD", {".QXD"}, false},
      {"/d/.QXD", {".QXD"}, false},
      {".~BR1.QXD.lock", {".QXD"}, false},
      {"BR1.QEN", {".QXD"}, false},
      // the index beside a table, one of a table's files
      {"ZVAREFMAT.cdx", {".CDX"}, true},
      {".CDX", {".CDX"}, false},
      {"ZVAREFMAT.FPT", {".DBF", ".CDX", ".FPT"}, true},
      {".DBF", {".DBF", ".CDX", ".FPT"}, false},
      {"ZVAREFMAT.DBF.tmp", {".DBF", ".CDX", ".FPT"}, false},
      {"", {".QEN"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(has_extension(c.name, c.extensions), c.has) << '"' << c.name << '"';
}

} // namespace
} // namespace zeva
