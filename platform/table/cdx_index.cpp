/*
 * Reads, checks and rewrites compound index files. Each file holds a 1024-byte directory header
 * and a tree of 512-byte pages that maps each tag name to the offset of that tag's own 1024-byte
 * header, and each header is followed by that tag's tree of key entries. read_index walks the
 * directory leaves, then each tag's leaf level, rebuilding every key from its compressed form, and
 * compiles the tag's key expression against the table's fields with Parser into a KeyExpr node
 * tree. write_index lays out the whole file again from the tags' in-memory entry lists with
 * build_tree and header_bytes and replaces it in one atomic write. Number and date keys share an
 * 8-byte encoding whose byte order follows numeric order.
 */
#include "platform/table/cdx_index.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/file_io.h"

namespace zeva::cdx {
namespace {

// Size of every tree page; each header, directory or tag, takes twice this, and pages are always
// read and built whole.
constexpr int kPage = 512;
// A leaf's 24-byte header holds the attribute word, entry count, left and right links, free space
// and the bit layout of its entries; packed entries grow up from byte 24 and key bytes grow down
// from the page end, both within these 488 bytes.
constexpr int kLeafData = kPage - 24;   // 488 bytes of entries in a leaf
// An interior page has a 12-byte header (attribute, count, left and right links) followed by fixed
// entries of key, record number and child offset.
constexpr int kNodeData = kPage - 12;   // 500 bytes of entries in an interior page

// Upper-cases byte by byte with std::toupper, so that field and tag names match regardless of
// case.
std::string upper_ascii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = char(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// Headers, links and leaf entries are little-endian; interior entries keep record number and child
// offset big-endian (be32 / put_be32).
std::uint32_t le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t be32(const unsigned char* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
         std::uint32_t(p[3]);
}
void put_le32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put_le16(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void put_be32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// Count of significant bits: 0 gives 0, 10 gives 4, 240 gives 8, 1000 gives 10; build_tree sizes
// its entry fields with it.
int bit_length(std::uint64_t v) {
  int n = 0;
  while (v) { ++n; v >>= 1; }
  return n;
}

// std::from_chars takes neither blanks nor a leading '+', so both are skipped first; a blank or
// unparsable field reads as 0. E.g. "  +12.50 " gives 12.5.
double parse_number(const char* p, int len) {
  const char* end = p + len;
  while (p < end && (*p == ' ' || *p == '+')) ++p;
  while (end > p && end[-1] == ' ') --end;
  double v = 0;
  if (p == end) return 0;
  auto r = std::from_chars(p, end, v);
  if (r.ec != std::errc()) return 0;
  return v;
}

} // namespace

// ---------------------------------------------------------------------------
// Key values

std::string number_key(double v) {
  // The comparison is also true for -0, and the assignment makes it +0, so both zeros get one key.
  if (v == 0) v = 0;  // -0 sorts as 0
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  // Negatives have all bits inverted, so a larger magnitude sorts lower; positives get the sign
  // bit set, so they sort above every negative. E.g. 1.0 (0x3FF0...) becomes 0xBFF0..., and -1.0
  // (0xBFF0...) becomes 0x400F....
  if (bits >> 63) bits = ~bits;
  else bits |= std::uint64_t(1) << 63;
  std::string k(8, '\0');
  for (int i = 0; i < 8; ++i) k[i] = char(bits >> (56 - 8 * i));
  return k;
}

double number_from_key(std::string_view key8) {
  // Shorter keys give 0 rather than reading past the view.
  if (key8.size() < 8) return 0;
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | static_cast<unsigned char>(key8[i]);
  // Undoes number_key: a set top bit marks a value that was positive, so the bit is cleared; a
  // clear one marks a negative, so all bits are inverted back.
  if (bits >> 63) bits &= ~(std::uint64_t(1) << 63);
  else bits = ~bits;
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

// Day number from integer arithmetic on a March-based year. E.g. 2000-01-01: a=1, y=6799, m=10,
// giving 1+306+2481635+1699-67+16-32045 = 2451545. An empty date gives 0.
double julian_day(const TableDate& d) {
  if (d.empty()) return 0;
  long a = (14 - d.month) / 12;
  long y = d.year + 4800 - a;
  long m = d.month + 12 * a - 3;
  return double(d.day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045);
}

// Inverse of julian_day; 0 or less gives an empty date, so an empty date survives the round trip.
TableDate from_julian_day(long jd) {
  if (jd <= 0) return {};
  long a = jd + 32044;
  long b = (4 * a + 3) / 146097;
  long c = a - 146097 * b / 4;
  long d = (4 * c + 3) / 1461;
  long e = c - 1461 * d / 4;
  long m = (5 * e + 2) / 153;
  TableDate r;
  r.day = int(e - (153 * m + 2) / 5 + 1);
  r.month = int(m + 3 - 12 * (m / 10));
  r.year = int(100 * b + d - 4800 + m / 10);
  return r;
}

// Upper-cases one byte of code page 1254 text for UPPER(); bytes outside the cases below come back
// unchanged.
unsigned char upper_cp1254(unsigned char c) {
  // ASCII letters move down 32, except 'i', whose capital here is the dotted one (0xDD) rather
  // than 'I'.
  if (c >= 'a' && c <= 'z') return c == 'i' ? 0xDD : static_cast<unsigned char>(c - 32);  // i -> İ
  // Letters whose capital does not sit 32 below them are mapped one by one before the general
  // rule.
  switch (c) {
  case 0xFD: return 'I';   // ı
  case 0xF0: return 0xD0;  // ğ
  case 0xFE: return 0xDE;  // ş
  case 0x9A: return 0x8A;  // š
  case 0x9C: return 0x8C;  // œ
  case 0xFF: return 0x9F;  // ÿ
  default: break;
  }
  // The remaining bytes from 0xE0 up have their capital 32 lower; 0xF7 is excluded and kept as it
  // is.
  if (c >= 0xE0 && c != 0xF7) return static_cast<unsigned char>(c - 32);
  return c;
}

// ---------------------------------------------------------------------------
// Key expressions

struct KeyExpr::Node {
  // type and length are fixed while parsing; length is the character width that KeyExpr::compile
  // checks against 1-240.
  KeyType type = KeyType::Char;
  int length = 0;  // characters, for Char nodes
  virtual ~Node() = default;
  virtual void chars(const char* rec, std::string& out) const = 0;
  // Only FieldNode overrides this, so STR and number keys can draw their value from a field alone;
  // other nodes answer 0.
  virtual double number(const char*) const { return 0; }
};

namespace {

using NodePtr = std::unique_ptr<KeyExpr::Node>;

struct FieldNode : KeyExpr::Node {
  FieldRef f;
  explicit FieldNode(const FieldRef& r) : f(r) {
    if (r.type == 'D') type = KeyType::Date;
    else if (r.type == 'N' || r.type == 'F' || r.type == 'I') type = KeyType::Number;
    else type = KeyType::Char;
    length = r.length;
  }
  void chars(const char* rec, std::string& out) const override { out.append(rec + f.offset, f.length); }
  double number(const char* rec) const override {
    const char* p = rec + f.offset;
    // Dates are stored as 8 characters and turned into a day number, so date keys sort by day.
    if (f.type == 'D') return julian_day(TableDate::from_dtos(std::string_view(p, 8)));
    if (f.type == 'I') {
      std::int32_t v = std::int32_t(le32(reinterpret_cast<const unsigned char*>(p)));
      return v;
    }
    return parse_number(p, f.length);
  }
};

struct UpperNode : KeyExpr::Node {
  NodePtr a;
  // Upper-cases only what its operand appended from start onward, so earlier parts of a
  // concatenation stay as they are.
  void chars(const char* rec, std::string& out) const override {
    size_t start = out.size();
    a->chars(rec, out);
    for (size_t i = start; i < out.size(); ++i)
      out[i] = char(upper_cp1254(static_cast<unsigned char>(out[i])));
  }
};

struct ConcatNode : KeyExpr::Node {
  std::vector<NodePtr> parts;
  void chars(const char* rec, std::string& out) const override {
    for (const auto& p : parts) p->chars(rec, out);
  }
};

struct StrNode : KeyExpr::Node {
  NodePtr a;
  int decimals = 0;
  void chars(const char* rec, std::string& out) const override {
    // Widths go up to 240 and a double may print 309 digits: measure first.
    const double v = a->number(rec);
    // snprintf without a buffer only measures, and %*.* pads to the width, so n equals the width
    // unless the number needs more. E.g. width 5 with 1 decimal: 3.14159 gives "  3.1", while
    // 1234.5 needs 6 characters and becomes "*****".
    const int n = std::snprintf(nullptr, 0, "%*.*f", length, decimals, v);
    if (n < 0 || n > length) {
      out.append(size_t(length), '*');
      return;
    }
    const size_t at = out.size();
    // One extra byte for the terminating NUL that snprintf writes; the next resize drops it again.
    out.resize(at + size_t(n) + 1);
    std::snprintf(out.data() + at, size_t(n) + 1, "%*.*f", length, decimals, v);
    out.resize(at + size_t(n));
  }
};

struct DtosNode : KeyExpr::Node {
  NodePtr a;  // a date field
  void chars(const char* rec, std::string& out) const override {
    // Relies on the parser having accepted only a date FieldNode as the operand.
    const auto* f = static_cast<const FieldNode*>(a.get());
    std::string_view s(rec + f->f.offset, 8);
    TableDate d = TableDate::from_dtos(s);
    out += d.dtos();
  }
};

// Recursive descent over: expr = term { '+' term }; term = field | UPPER(expr) |
// STR(expr[,width[,decimals]]) | DTOS(field).
class Parser {
public:
  Parser(std::string_view s, const std::vector<FieldRef>& fields) : s_(s), fields_(fields) {}

  // Text left after a complete expression is an error, and any recorded error makes the result
  // null even when a tree was built.
  NodePtr parse(std::string* error) {
    NodePtr n = expr();
    skip_ws();
    if (n && pos_ != s_.size()) fail("beklenmeyen karakter: " + std::string(s_.substr(pos_)));
    if (!err_.empty()) {
      if (error) *error = err_;
      return nullptr;
    }
    return n;
  }

private:
  void skip_ws() { while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_; }
  // Keeps only the first message, so the reported error is the earliest one even though parsing
  // may go on after it.
  void fail(const std::string& m) { if (err_.empty()) err_ = m; }
  bool eat(char c) {
    skip_ws();
    if (pos_ < s_.size() && s_[pos_] == c) { ++pos_; return true; }
    return false;
  }
  // Letters, digits and '_', upper-cased; empty when the next non-blank character is none of
  // these.
  std::string ident() {
    skip_ws();
    size_t b = pos_;
    while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
    return upper_ascii(s_.substr(b, pos_ - b));
  }
  // Unsigned decimal only, accepted in 0-240, the widest key.
  bool integer(int& v) {
    skip_ws();
    size_t b = pos_;
    while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    if (b == pos_) return false;
    auto r = std::from_chars(s_.data() + b, s_.data() + pos_, v);
    return r.ec == std::errc() && v >= 0 && v <= 240;
  }

  NodePtr expr() {
    NodePtr first = term();
    if (!first) return nullptr;
    // A single term is returned without a ConcatNode around it.
    if (!eat('+')) return first;
    auto cat = std::make_unique<ConcatNode>();
    cat->length = first->length;
    // The error is recorded and parsing goes on, but parse() discards the tree. The length is the
    // sum of the parts: e.g. a 20-character and a 5-character field give 25.
    if (first->type != KeyType::Char) fail("+ yalnız karakter ifadeleri birleştirir");
    cat->parts.push_back(std::move(first));
    do {
      NodePtr n = term();
      if (!n) return nullptr;
      if (n->type != KeyType::Char) fail("+ yalnız karakter ifadeleri birleştirir");
      cat->length += n->length;
      cat->parts.push_back(std::move(n));
    } while (eat('+'));
    return cat;
  }

  NodePtr term() {
    std::string id = ident();
    if (id.empty()) { fail("ifade eksik"); return nullptr; }
    // A name not followed by '(' is a field; L and M fields cannot form keys.
    if (!eat('(')) {
      for (const auto& f : fields_) {
        if (upper_ascii(f.name) == id) {
          if (f.type == 'L' || f.type == 'M') { fail(id + " alanı anahtar olamaz"); return nullptr; }
          return std::make_unique<FieldNode>(f);
        }
      }
      fail("alan yok: " + id);
      return nullptr;
    }
    if (id == "UPPER") {
      auto n = std::make_unique<UpperNode>();
      // UPPER takes a full expression, so UPPER(A+B) upper-cases the whole concatenation.
      n->a = expr();
      if (!n->a) return nullptr;
      if (n->a->type != KeyType::Char) fail("UPPER karakter ister");
      n->length = n->a->length;
      if (!eat(')')) fail(") eksik");
      return n;
    }
    if (id == "STR") {
      auto n = std::make_unique<StrNode>();
      n->a = expr();
      if (!n->a) return nullptr;
      if (n->a->type != KeyType::Number) fail("STR sayı ister");
      // Width defaults to 10 with no decimals; a given width must be 1-240 and the decimals fewer
      // than the width, e.g. STR(x,5,4) passes but STR(x,5,5) does not.
      n->length = 10;
      if (eat(',')) {
        if (!integer(n->length) || n->length == 0) fail("STR uzunluğu geçersiz");
        if (eat(',') && (!integer(n->decimals) || n->decimals >= n->length)) fail("STR ondalığı geçersiz");
      }
      if (!eat(')')) fail(") eksik");
      return n;
    }
    if (id == "DTOS") {
      auto n = std::make_unique<DtosNode>();
      // DTOS takes a single term, and only a date field itself is accepted.
      n->a = term();
      if (!n->a) return nullptr;
      if (n->a->type != KeyType::Date || !dynamic_cast<FieldNode*>(n->a.get())) fail("DTOS tarih alanı ister");
      n->length = 8;
      if (!eat(')')) fail(") eksik");
      return n;
    }
    fail("desteklenmeyen işlev: " + id);
    return nullptr;
  }

  std::string_view s_;
  const std::vector<FieldRef>& fields_;
  size_t pos_ = 0;
  std::string err_;
};

} // namespace

KeyExpr::KeyExpr() = default;
KeyExpr::~KeyExpr() = default;

// Character keys must come out 1-240 bytes long, so three 100-character fields joined by '+' are
// refused here.
std::unique_ptr<KeyExpr> KeyExpr::compile(std::string_view text, const std::vector<FieldRef>& fields,
                                          std::string* error) {
  Parser p(text, fields);
  NodePtr n = p.parse(error);
  if (!n) return nullptr;
  if (n->type == KeyType::Char && (n->length <= 0 || n->length > 240)) {
    if (error) *error = "anahtar uzunluğu 1-240 olmalı";
    return nullptr;
  }
  auto k = std::make_unique<KeyExpr>();
  k->type_ = n->type;
  k->length_ = n->length;
  k->root_ = std::move(n);
  return k;
}

// Character keys append their text; number and date keys append the 8-byte number_key of the
// value, with dates as day numbers.
void KeyExpr::key(const char* record, std::string& out) const {
  if (type_ == KeyType::Char) root_->chars(record, out);
  else out += number_key(root_->number(record));
}

double KeyExpr::number(const char* record) const { return root_->number(record); }

// ---------------------------------------------------------------------------
// Reading

namespace {

// Bounded reads from the open index file: size comes from fstat, and err keeps the reason for the
// latest failure.
struct Reader {
  int fd = -1;
  std::uint64_t size = 0;
  std::string err;

  bool page(std::uint64_t off, unsigned char* buf, int len = kPage) {
    // A page reaching past the end of the file is refused before reading, so a damaged offset
    // cannot cause a read beyond it.
    if (off + std::uint64_t(len) > size) {
      err = "sayfa dosya dışında";
      return false;
    }
    ssize_t n = ::pread(fd, buf, size_t(len), off_t(off));
    if (n != len) {
      err = "okunamadı";
      return false;
    }
    return true;
  }

  // Walks the leaves of a tree from its root, left to right, appending entries.
  bool walk(std::uint32_t root, int keylen, char pad, std::vector<Entry>& out) {
    unsigned char p[kPage];
    std::uint64_t off = root;
    // A leaf chain that visits more pages than the file can hold must be looping.
    std::uint64_t max_pages = size / kPage + 1;
    // Down the left edge.
    for (std::uint64_t depth = 0;; ++depth) {
      // Depth is capped at 64 so that a page pointing back up the tree cannot loop forever;
      // attribute bit 2 marks a leaf.
      if (depth > 64) { err = "ağaç çok derin"; return false; }
      if (!page(off, p)) return false;
      unsigned attr = le16(p);
      if (attr & 2) break;
      unsigned n = le16(p + 2);
      if (n == 0) return true;  // empty interior page: no keys
      // The entries, keylen+8 bytes each, must fit in the 500 data bytes of an interior page.
      if (std::uint64_t(n) * std::uint64_t(keylen + 8) > kNodeData) { err = "iç sayfa bozuk"; return false; }
      // The first entry's child offset sits after the 12-byte header, the key and its 4-byte
      // record number; following it at each level reaches the leftmost leaf.
      off = be32(p + 12 + keylen + 4);
    }
    // Along the leaf level.
    std::set<std::uint64_t> seen;
    for (;;) {
      // Offsets already visited catch right links that form a cycle.
      if (!seen.insert(off).second || seen.size() > max_pages) { err = "sayfa döngüsü"; return false; }
      if (!page(off, p)) return false;
      if (!(le16(p) & 2)) { err = "yaprak sayfa bekleniyordu"; return false; }
      if (!leaf(p, keylen, pad, out)) return false;
      std::uint32_t right = le32(p + 8);
      // Both 0xFFFFFFFF, which build_tree writes, and 0 end the leaf level.
      if (right == 0xFFFFFFFFu || right == 0) break;
      off = right;
    }
    return true;
  }

  // The header gives the entry count (2), the record-number mask (14), the duplicate and trailing
  // masks (18, 19), their bit widths (20-22) and the bytes per entry (23).
  bool leaf(const unsigned char* p, int keylen, char pad, std::vector<Entry>& out) {
    unsigned n = le16(p + 2);
    std::uint32_t rmask = le32(p + 14);
    unsigned dmask = p[18], tmask = p[19];
    unsigned rbits = p[20], dbits = p[21], tbits = p[22], nbytes = p[23];
    if (n == 0) return true;
    // Duplicate and trailing counts have one-byte masks: more than 8 bits for
    // either is a damaged page (and would shift the entry by 64 below).
    if (nbytes < 1 || nbytes > 8 || rbits + dbits + tbits > nbytes * 8 || rbits > 32 || dbits > 8 || tbits > 8 ||
        std::uint64_t(n) * nbytes > kLeafData) {
      err = "yaprak sayfa başlığı bozuk";
      return false;
    }
    int end = kPage;  // key bytes are packed from the end of the page downwards
    std::string prev(size_t(keylen), pad);
    for (unsigned i = 0; i < n; ++i) {
      // Each entry is an nbytes little-endian integer: the record number in the low rbits, then
      // the count of leading bytes shared with the previous key, then the count of trailing pad
      // bytes.
      const unsigned char* e = p + 24 + i * nbytes;
      std::uint64_t v = 0;
      for (unsigned b = 0; b < nbytes; ++b) v |= std::uint64_t(e[b]) << (8 * b);
      std::uint32_t rec = std::uint32_t(v & rmask);
      unsigned dup = unsigned(v >> rbits) & dmask;
      unsigned trail = unsigned(v >> (rbits + dbits)) & tmask;
      // The first entry of a page has no previous key to share bytes with, since build_tree
      // restarts compression on every leaf; the two counts together cannot exceed the key.
      if (dup + trail > unsigned(keylen) || (i == 0 && dup != 0)) {
        err = "yaprak anahtarı bozuk";
        return false;
      }
      // Only the middle of the key is stored. E.g. keylen 10, previous key "SMITH     " and key
      // "SMYTHE    ": dup 2, trail 4, so the 4 bytes "YTHE" are read.
      int stored = keylen - int(dup) - int(trail);
      end -= stored;
      // Key bytes may not reach down into the entry array.
      if (end < 24 + int(n * nbytes)) {
        err = "yaprak anahtarları sayfaya sığmıyor";
        return false;
      }
      Entry en;
      en.key.reserve(size_t(keylen));
      en.key.assign(prev, 0, dup);
      en.key.append(reinterpret_cast<const char*>(p + end), size_t(stored));
      en.key.append(trail, pad);
      en.recno = rec;
      prev = en.key;
      out.push_back(std::move(en));
    }
    return true;
  }
};

struct Header {
  std::uint32_t root = 0;
  int keylen = 0;
  unsigned options = 0;
  bool descending = false;
  std::string key_expr, for_expr;
};

// Header layout: root offset (0), key length (12), options (14), descending flag (502), then
// position and length of the FOR and key expressions (504-510) within the string area that starts
// at byte 512.
bool read_header(Reader& r, std::uint64_t off, Header& h) {
  unsigned char b[1024];
  if (!r.page(off, b, 1024)) return false;
  h.root = le32(b);
  h.keylen = le16(b + 12);
  h.options = b[14];
  h.descending = le16(b + 502) != 0;
  unsigned for_pos = le16(b + 504), for_len = le16(b + 506);
  unsigned key_pos = le16(b + 508), key_len = le16(b + 510);
  if (h.keylen <= 0 || h.keylen > 240) { r.err = "anahtar uzunluğu geçersiz"; return false; }
  // A position past the area or a zero length gives an empty expression; lengths are clipped to
  // the area, and the text stops at the first NUL.
  auto pool = [&](unsigned pos, unsigned len) {
    if (pos >= 512 || len == 0) return std::string();
    len = std::min(len, 512 - pos);
    const char* s = reinterpret_cast<const char*>(b + 512 + pos);
    return std::string(s, strnlen(s, len));
  };
  h.key_expr = pool(key_pos, key_len);
  h.for_expr = pool(for_pos, for_len);
  return true;
}

} // namespace

// Records inode, size and modification time in nanoseconds; a failing stat leaves the old values.
void note_identity(IndexFile& file) {
  struct stat st {};
  if (::stat(file.path.c_str(), &st) == 0) {
    file.ino = std::uint64_t(st.st_ino);
    file.size = std::uint64_t(st.st_size);
    file.mtime_ns = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
}

// True when stat fails or any of the three values differs from what note_identity recorded.
bool identity_changed(const IndexFile& file) {
  struct stat st {};
  if (::stat(file.path.c_str(), &st) != 0) return true;
  return file.ino != std::uint64_t(st.st_ino) || file.size != std::uint64_t(st.st_size) ||
         file.mtime_ns != std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool read_index(const std::filesystem::path& path, const std::vector<FieldRef>& fields, IndexFile& out,
                TableStatus* status) {
  auto fail = [&](TableError code, const std::string& what, int err = 0) {
    if (status) *status = make_table_status(code, path.filename().string() + ": " + what, err);
    return false;
  };
  std::string not_a_file;
  // Refuses anything but a regular file and names what it found in not_a_file.
  int fd = open_regular_file(path, O_RDONLY, &not_a_file);
  if (fd < 0) {
    // errno is kept before other calls can change it; a missing file is NotFound, and any other
    // open failure is AccessDenied.
    int e = errno;
    if (!not_a_file.empty()) return fail(TableError::NotAFile, not_a_file);
    return fail(e == ENOENT ? TableError::NotFound : TableError::AccessDenied, std::strerror(e), e);
  }
  struct stat st {};
  ::fstat(fd, &st);
  Reader r;
  r.fd = fd;
  r.size = std::uint64_t(st.st_size);
  IndexFile file;
  file.path = path;
  // Works in a local IndexFile, so out is left untouched unless the whole file reads.
  bool ok = [&] {
    // The file must hold at least the directory header and one page.
    if (r.size < 1024 + kPage) { r.err = "dosya çok kısa"; return false; }
    Header dir;
    if (!read_header(r, 0, dir)) return false;
    // Option bit 0x40 must be set on the directory header; write_index writes 0xE0 there and 0x60
    // on each tag.
    if (!(dir.options & 0x40)) { r.err = "bileşik indeks dosyası değil"; return false; }
    std::vector<Entry> names;
    // Directory leaf keys are the tag names, blank padded, and their record numbers are the
    // offsets of the tags' headers.
    if (!r.walk(dir.root, dir.keylen, ' ', names)) return false;
    for (const Entry& n : names) {
      auto tag = std::make_unique<Tag>();
      std::string name = n.key;
      while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
      tag->name = upper_ascii(name);
      Header h;
      if (!read_header(r, n.recno, h)) return false;
      tag->expression = h.key_expr;
      tag->for_expression = h.for_expr;
      tag->unique = h.options & 1;
      tag->descending = h.descending;
      tag->key_length = h.keylen;
      std::string err;
      tag->expr = KeyExpr::compile(tag->expression, fields, &err);
      if (tag->expr) {
        tag->key_type = tag->expr->type();
        if (tag->expr->key_length() != h.keylen) {
          // An engine may have sized the key differently; we can read but not maintain it.
          tag->expr.reset();
        }
      } else if (h.keylen == 8 || h.keylen == 4) {
        // Without a usable expression, 8-byte and 4-byte keys are still taken as numbers.
        tag->key_type = KeyType::Number;
      }
      if (!r.walk(h.root, h.keylen, tag->pad(), tag->entries)) return false;
      // Entries out of order leave sorted false instead of failing the read.
      for (size_t i = 1; i < tag->entries.size(); ++i) {
        if (entry_less(tag->entries[i], tag->entries[i - 1])) {
          tag->sorted = false;
          break;
        }
      }
      file.tags.push_back(std::move(tag));
    }
    return true;
  }();
  ::close(fd);
  // Any failure above is reported as a damaged index with its reason, and out keeps its previous
  // contents.
  if (!ok) return fail(TableError::Corrupt, "indeks dosyası bozuk (" + r.err + ")");
  out.path = path;
  out.tags = std::move(file.tags);
  out.dirty = false;
  note_identity(out);
  return true;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

struct PageOut {
  std::vector<unsigned char> bytes;
};

// Builds the pages of one tree into `pages`, the first page landing at offset
// base. Returns the root's offset.
std::uint32_t build_tree(const std::vector<Entry>& entries, int keylen, char pad, std::uint64_t base,
                         std::vector<std::array<unsigned char, kPage>>& pages, bool force_wide_recno) {
  // Bit layout of the leaf entries.
  std::uint32_t max_rec = 1;
  // max_rec starts at 1, so a tree whose record numbers are all 0, or that has none, still gets
  // one record-number bit.
  for (const auto& e : entries) max_rec = std::max(max_rec, e.recno);
  int kbits = bit_length(std::uint64_t(keylen));
  int rbits_needed = force_wide_recno ? 32 : bit_length(max_rec);
  // The duplicate and trailing counts take kbits each, and the record number takes the rest. E.g.
  // keylen 10 (kbits 4) with highest record 1000 (10 bits): 2 bytes leave only 8 bits, so 3 bytes
  // are used, giving rbits 16, dbits 4, tbits 4.
  int nbytes = 2;
  while (nbytes * 8 - 2 * kbits < rbits_needed) ++nbytes;
  int rbits = nbytes * 8 - 2 * kbits;
  // The record number is capped at 32 bits; any bits beyond that go to the trailing count through
  // tbits.
  if (rbits > 32) rbits = 32;
  int dbits = kbits, tbits = nbytes * 8 - rbits - kbits;
  std::uint32_t rmask = rbits >= 32 ? 0xFFFFFFFFu : ((1u << rbits) - 1);

  struct Child {
    std::string key;
    std::uint32_t recno;
    std::uint32_t offset;
  };
  std::vector<Child> level;
  size_t first_leaf = pages.size();
  auto offset_of = [&](size_t idx) { return std::uint32_t(base + idx * kPage); };

  size_t i = 0;
  // do-while, so an empty tree still gets one empty leaf, which then becomes its root.
  do {
    std::array<unsigned char, kPage> p{};
    std::memset(p.data(), 0, kPage);
    put_le16(p.data(), 2);
    put_le32(p.data() + 14, rmask);
    p[18] = static_cast<unsigned char>((1u << dbits) - 1);
    p[19] = static_cast<unsigned char>((1u << tbits) - 1);
    p[20] = static_cast<unsigned char>(rbits);
    p[21] = static_cast<unsigned char>(dbits);
    p[22] = static_cast<unsigned char>(tbits);
    p[23] = static_cast<unsigned char>(nbytes);
    int used = 0, end = kPage, n = 0;
    // prev starts null on every page, so each leaf's first key has no shared prefix, as leaf()
    // requires.
    const std::string* prev = nullptr;
    while (i < entries.size()) {
      const std::string& k = entries[i].key;
      // Trailing pad bytes are not stored, and the shared prefix is counted only within the part
      // before them.
      int trail = 0;
      while (trail < keylen && k[size_t(keylen - 1 - trail)] == pad) ++trail;
      int dup = 0;
      if (prev) {
        while (dup < keylen - trail && (*prev)[size_t(dup)] == k[size_t(dup)]) ++dup;
      }
      int stored = keylen - dup - trail;
      // An entry that would take the page past its 488 data bytes stops the page and starts the
      // next leaf.
      if (used + nbytes + stored > kLeafData) break;
      std::uint64_t v = std::uint64_t(entries[i].recno) | std::uint64_t(dup) << rbits |
                        std::uint64_t(trail) << (rbits + dbits);
      for (int b = 0; b < nbytes; ++b) p[size_t(24 + n * nbytes + b)] = static_cast<unsigned char>(v >> (8 * b));
      end -= stored;
      std::memcpy(p.data() + end, k.data() + dup, size_t(stored));
      used += nbytes + stored;
      prev = &k;
      ++n;
      ++i;
    }
    put_le16(p.data() + 2, unsigned(n));
    // Free space left in the leaf, kept at offset 12.
    put_le16(p.data() + 12, unsigned(kLeafData - used));
    pages.push_back(p);
    // Each leaf passes its last key, record number and offset up as one child entry of the next
    // level.
    if (n > 0) level.push_back({entries[i - 1].key, entries[i - 1].recno, offset_of(pages.size() - 1)});
  } while (i < entries.size());
  // Sibling links of the leaf level.
  auto link = [&](size_t from, size_t to) {
    // Left link at 4 and right link at 8; each end of a level is marked with 0xFFFFFFFF.
    for (size_t k = from; k < to; ++k) {
      put_le32(pages[k].data() + 4, k == from ? 0xFFFFFFFFu : offset_of(k - 1));
      put_le32(pages[k].data() + 8, k + 1 == to ? 0xFFFFFFFFu : offset_of(k + 1));
    }
  };
  link(first_leaf, pages.size());
  if (pages.size() - first_leaf == 1) {
    // A single leaf is the root: attribute 3 is leaf (2) plus root (1).
    put_le16(pages.back().data(), 3);
    return offset_of(pages.size() - 1);
  }
  // Interior levels until one page holds them all.
  const size_t per = size_t(kNodeData / (keylen + 8));
  for (;;) {
    std::vector<Child> up;
    size_t from = pages.size();
    for (size_t j = 0; j < level.size(); j += per) {
      std::array<unsigned char, kPage> p{};
      size_t cnt = std::min(per, level.size() - j);
      put_le16(p.data(), 0);
      put_le16(p.data() + 2, unsigned(cnt));
      for (size_t c = 0; c < cnt; ++c) {
        unsigned char* e = p.data() + 12 + c * size_t(keylen + 8);
        std::memcpy(e, level[j + c].key.data(), size_t(keylen));
        put_be32(e + keylen, level[j + c].recno);
        put_be32(e + keylen + 4, level[j + c].offset);
      }
      pages.push_back(p);
      up.push_back({level[j + cnt - 1].key, level[j + cnt - 1].recno, offset_of(pages.size() - 1)});
    }
    link(from, pages.size());
    if (up.size() == 1) {
      // Interior levels repeat until one page holds them all; that page gets attribute 1 to mark
      // the root.
      put_le16(pages.back().data(), 1);
      return offset_of(pages.size() - 1);
    }
    level.swap(up);
  }
}

// The key expression is copied to the start of the string area, clipped to 510 bytes, and its
// length counts the terminating NUL left by memset. The FOR expression points just past it with
// length 1, so it reads back as empty.
void header_bytes(unsigned char* b, std::uint32_t root, int keylen, unsigned options,
                  const std::string& key_expr) {
  std::memset(b, 0, 1024);
  put_le32(b, root);
  put_le32(b + 4, 0);
  put_le16(b + 12, unsigned(keylen));
  b[14] = static_cast<unsigned char>(options);
  b[15] = 1;
  size_t klen = std::min<size_t>(key_expr.size(), 510);
  put_le16(b + 502, 0);                  // ascending
  put_le16(b + 504, unsigned(klen + 1)); // FOR expression: empty, after the key
  put_le16(b + 506, 1);
  put_le16(b + 508, 0);
  put_le16(b + 510, unsigned(klen + 1));
  std::memcpy(b + 512, key_expr.data(), klen);
}

} // namespace

bool write_index(IndexFile& file, bool sync, TableStatus* status) {
  // Layout: directory header, directory pages, then per tag its header and pages.
  std::vector<std::array<unsigned char, kPage>> dir_pages;
  std::vector<const Tag*> tags;
  for (const auto& t : file.tags) tags.push_back(t.get());
  // Tags in name order, so the directory's entries go into its leaves sorted.
  std::sort(tags.begin(), tags.end(), [](const Tag* a, const Tag* b) { return a->name < b->name; });
  auto dir_entries = [&](const std::vector<std::uint32_t>& offsets) {
    std::vector<Entry> e;
    for (size_t i = 0; i < tags.size(); ++i) {
      // Directory keys are the first 10 characters of the name, blank padded.
      std::string k = tags[i]->name.substr(0, 10);
      k.resize(10, ' ');
      e.push_back({k, offsets[i]});
    }
    return e;
  };
  // First pass with dummy offsets to learn how many pages the directory takes.
  std::vector<std::uint32_t> offsets(tags.size(), 0xFFFFFFu);
  // Directory record numbers are forced to 32 bits, so entry size does not depend on the offsets;
  // this placeholder pass yields the same page count as the real one, and the tag offsets computed
  // from it stay right.
  build_tree(dir_entries(offsets), 10, ' ', 1024, dir_pages, true);
  // Tags follow the directory: each tag's header sits at offsets[i], with its pages starting 1024
  // bytes later.
  std::uint64_t pos = 1024 + dir_pages.size() * kPage;
  std::vector<std::vector<std::array<unsigned char, kPage>>> tag_pages(tags.size());
  std::vector<std::uint32_t> roots(tags.size());
  for (size_t i = 0; i < tags.size(); ++i) {
    offsets[i] = std::uint32_t(pos);
    roots[i] = build_tree(tags[i]->entries, tags[i]->key_length, tags[i]->pad(), pos + 1024, tag_pages[i], false);
    pos += 1024 + tag_pages[i].size() * kPage;
  }
  dir_pages.clear();
  std::uint32_t dir_root = build_tree(dir_entries(offsets), 10, ' ', 1024, dir_pages, true);

  std::string data;
  data.reserve(size_t(pos));
  unsigned char h[1024];
  header_bytes(h, dir_root, 10, 0xE0, "");
  data.append(reinterpret_cast<char*>(h), 1024);
  for (auto& p : dir_pages) data.append(reinterpret_cast<char*>(p.data()), kPage);
  for (size_t i = 0; i < tags.size(); ++i) {
    // Option bit 1 marks a unique tag, as read_index reads it back.
    header_bytes(h, roots[i], tags[i]->key_length, 0x60u | (tags[i]->unique ? 1u : 0u), tags[i]->expression);
    data.append(reinterpret_cast<char*>(h), 1024);
    for (auto& p : tag_pages[i]) data.append(reinterpret_cast<char*>(p.data()), kPage);
  }

  // The whole file goes through AtomicFileWriter, with owner-only access requested only when
  // file.owner_only is set.
  AtomicFileWriter out;
  if (!out.open(file.path, file.owner_only ? FileAccess::OwnerOnly : FileAccess::Keep) || !out.write(data) ||
      !out.commit(sync)) {
    const int e = out.error_code();
    if (status)
      *status = make_table_status(TableError::IoError,
                                  file.path.filename().string() + ": yazılamadı (" + os_error_text(e) + ")", e);
    return false;
  }
  // Identity is noted after the write, so identity_changed does not report the file just written.
  file.dirty = false;
  note_identity(file);
  return true;
}

} // namespace zeva::cdx
