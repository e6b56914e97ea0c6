/*
 * Reads and writes the text of a change's record in four layouts and builds and recognises the
 * names a change leaves in a folder. parse_intent_record splits the text into lines and picks a
 * reader by the header line. Each reader first checks that the last line holds the hash of
 * everything before it, then walks the fields in one fixed order with the Lines cursor and fills
 * an IntentRecord. On any failure the record is reset to empty. format_intent_record picks a
 * writer by the record's version, and each writer emits its fields in the order its reader
 * expects.
 */
#include "platform/change_record.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/change_earlier.h"
#include "platform/checked_folder.h"
#include "platform/atomic_file.h"

namespace fs = std::filesystem;

namespace zeva {

using namespace record_text;

namespace {

// A record's name is this prefix and its id; is_intent_name also accepts digits after it.
constexpr const char* kIntentPrefix = ".~zvset.";
constexpr const char* kPartPrefix = ".~zvpart.";
// Matched exactly against the first line; kHeader3 and the "zeva-set 2"/"zeva-set 1" strings
// select the older readers.
constexpr const char* kHeader = "zeva-set 4";
constexpr const char* kHeader3 = "zeva-set 3";
// Hex digits of a delivery's bytes on one line.
constexpr std::size_t kBytesPerLine = 4096;
constexpr std::size_t kIdChars = 32;
// parse_folders refuses a folder once this many are held, so a record names at most 64; part and
// settled numbers must also stay below it.
constexpr std::size_t kMaxFolders = 64;

// ".~<target>.<tag>.new" or ".old", the tag an id (today) or digits (before).
bool is_change_name(const std::string& name) {
  // The shortest such name has 9 characters: ".~", a one-character target, ".", a one-character
  // tag and the 4-character suffix, as in ".~a.1.new".
  if (name.size() < 2 + 1 + 1 + 1 + 4 || name.compare(0, 2, ".~") != 0) return false;
  if (name.compare(name.size() - 4, 4, ".old") != 0 && name.compare(name.size() - 4, 4, ".new") != 0) return false;
  // Strips ".~" and the suffix: ".~a.b.0123.old" leaves "a.b.0123". rfind takes the last dot, so a
  // target may hold dots; a dot at 0 means an empty target.
  const std::string_view inner = std::string_view(name).substr(2, name.size() - 6);  // <target>.<tag>
  const std::size_t dot = inner.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view tag = inner.substr(dot + 1);
  return is_all_digits(tag) || is_change_id(tag);
}

std::string state_word(ChangeState s) {
  // Pending is the fallback word; state_of_word maps the three words back and refuses any other.
  return s == ChangeState::Forward ? "forward" : s == ChangeState::Back ? "back" : "pending";
}

std::optional<ChangeState> state_of_word(std::string_view w) {
  if (w == "pending") return ChangeState::Pending;
  if (w == "forward") return ChangeState::Forward;
  if (w == "back") return ChangeState::Back;
  return std::nullopt;
}

// The lines between the header and the last one, which must hold the hash of
// everything before it.
struct Lines {
  // Cursor over the record's lines: i starts past the header, and last is the index of the end
  // line. A field matches only the line at the cursor, so fields out of order stop a reader and
  // are caught by its final check that the cursor reached last.
  const std::vector<std::string_view>& all;
  std::size_t i = 1, last = 0;
  std::optional<std::string_view> field(const char* key) {
    const std::string head = std::string(key) + "\t";
    // On a match the cursor moves past the line; otherwise it stays, so optional fields can be
    // probed in turn.
    if (i < last && all[i].starts_with(head)) return all[i++].substr(head.size());
    return std::nullopt;
  }
  bool flag(const char* key) {
    // A flag is a line holding the key alone, with no tab and no value.
    if (i < last && all[i] == key) return ++i, true;
    return false;
  }
};

bool closed_by_hash(const std::string& text, const std::vector<std::string_view>& lines) {
  // Splitting text that ends in a newline leaves an empty last element, so the end line is the
  // second to last. Header, id, end and that empty element make at least 4.
  if (lines.size() < 4) return false;
  const std::string_view end = lines[lines.size() - 2];
  if (!end.starts_with("end\t")) return false;
  // Drops the end line and its newline, so the hashed text keeps the newline before "end", the
  // same text the writers hash as `out`.
  const std::size_t before = text.size() - end.size() - 1;
  return end.substr(4) == text_hash(std::string_view(text).substr(0, before));
}

// The id line and the kind line (optional) both layouts begin with.
bool parse_id_and_kind(Lines& in, IntentRecord* r) {
  const auto id = in.field("id");
  // The id is required and must be a change id; kind is optional, but a kind line that is present
  // must hold a valid kind.
  if (!id || !is_change_id(*id)) return false;
  r->id = std::string(*id);
  if (const auto kind = in.field("kind")) {
    if (!is_set_kind(std::string(*kind))) return false;
    r->kind = std::string(*kind);
  }
  return true;
}

// The folder lines and the part line's checks shared by both layouts.
bool parse_folders(Lines& in, IntentRecord* r) {
  while (const auto folder = in.field("folder")) {
    const std::string path(*folder);
    // Each folder must be a record folder and must differ from every folder already read.
    if (!is_record_folder(path) || r->folders.size() >= kMaxFolders) return false;
    for (const fs::path& other : r->folders)
      if (other == path) return false;
    r->folders.emplace_back(path);
  }
  // A change of one folder names no folder, so exactly one folder line is refused.
  return r->folders.size() != 1;
}

bool valid_entries(const IntentRecord& r) {
  // With no folders every entry uses folder 0, so count is at least 1.
  const std::size_t count = std::max<std::size_t>(1, r.folders.size());
  if (r.entries.empty()) return false;
  // Every folder needs at least one entry, and an empty list fails.
  for (std::size_t f = 0; f < count; ++f)
    if (std::none_of(r.entries.begin(), r.entries.end(), [&](const IntentEntry& e) { return e.folder == f; }))
      return false;
  // No two entries may name the same target in the same folder.
  for (std::size_t a = 0; a < r.entries.size(); ++a)
    for (std::size_t b = a + 1; b < r.entries.size(); ++b)
      if (r.entries[a].folder == r.entries[b].folder && r.entries[a].target == r.entries[b].target) return false;
  return true;
}

bool valid_target(const std::string& target) {
  // A target may not be one of this mechanism's own names or the atomic writer's temporaries, so a
  // record never replaces another record's files.
  return is_plain_file_name(target) && !is_replace_set_name(target) && !is_atomic_temp_name(target);
}

bool parse_size(std::string_view s, unsigned long long* v) {
  return parse_number(s, v) && *v <= kLargestRecordedSize;
}

// "<new hash> <new size> <old hash|-> <old size|->" from f[at].
bool parse_put_sums(const std::vector<std::string_view>& f, std::size_t at, std::string* new_hash,
                    unsigned long long* new_size, std::string* old_hash, unsigned long long* old_size) {
  // Callers pass rows of 6 fields with at 2, so f[at + 3] exists.
  if (!is_lower_hex(f[at], kHashChars) || !parse_size(f[at + 1], new_size)) return false;
  *new_hash = std::string(f[at]);
  // Both "-" means no old file: old_hash stays empty and old_size keeps the caller's default. A
  // single "-" fails the hex or number check.
  if (f[at + 2] == "-" && f[at + 3] == "-") return true;
  if (!is_lower_hex(f[at + 2], kHashChars) || !parse_size(f[at + 3], old_size)) return false;
  *old_hash = std::string(f[at + 2]);
  return *new_hash != *old_hash;  // a file whose new bytes are its old ones changes nothing
}

std::string put_sums(const std::string& new_hash, unsigned long long new_size, const std::string& old_hash,
                     unsigned long long old_size) {
  // Writes the form parse_put_sums reads; an empty old hash becomes "-\t-".
  return new_hash + "\t" + std::to_string(new_size) + "\t" +
         (old_hash.empty() ? "-\t-" : old_hash + "\t" + std::to_string(old_size));
}

// Only correct for '0'-'9' and 'a'-'f'; every caller checks is_lower_hex first.
int hex_value(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// The bytes of lower-case hex digits (an even number of them).
std::string from_hex(std::string_view digits) {
  std::string bytes;
  // Each pair gives one byte: "4a" is 4*16 + 10 = 74.
  for (std::size_t k = 0; k < digits.size(); k += 2) bytes += char(hex_value(digits[k]) * 16 + hex_value(digits[k + 1]));
  return bytes;
}

// What a name that would not read back plain is written as, before its bytes
// in hex (see change_record.h). A name holds any byte but NUL.
constexpr std::string_view kEscaped = "hex/";

bool holds_control_byte(std::string_view s) {
  // A control byte is below 0x20 or is DEL; the cast keeps bytes of 0x80 and above out of that
  // range.
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

bool plain_path_reads_back(std::string_view path) { return !holds_control_byte(path); }
// A tab or line break in a target would break the split into fields or lines, so such a target is
// escaped.
bool plain_target_reads_back(std::string_view target) { return target.find_first_of("\t\n") == std::string_view::npos; }

std::string field_of(const std::string& name, bool plain) {
  // An escaped name is "hex/" and its bytes in hex: the target "a\tb" is written "hex/610962".
  return plain ? name : std::string(kEscaped) + hex(reinterpret_cast<const unsigned char*>(name.data()), name.size());
}
std::string path_field(const fs::path& path) { return field_of(path.string(), plain_path_reads_back(path.string())); }
std::string target_field(const std::string& target) { return field_of(target, plain_target_reads_back(target)); }

// The name a field stands for, or nullopt; `plain` tells whether a name is
// written plain, so that each name has one form.
std::optional<std::string> unescaped(std::string_view field, bool (*plain)(std::string_view)) {
  // A field without the prefix is taken as it stands, but only if it is a name that would be
  // written plain. A field with the prefix is always decoded.
  if (!field.starts_with(kEscaped)) return plain(field) ? std::optional<std::string>(field) : std::nullopt;
  const std::string_view digits = field.substr(kEscaped.size());
  if (digits.empty() || digits.size() % 2 || !is_lower_hex(digits, digits.size())) return std::nullopt;
  std::string bytes = from_hex(digits);
  // A decoded name that would have been written plain is refused, so no name has two forms. NUL is
  // refused in any case.
  if (plain(bytes) || bytes.find('\0') != std::string::npos) return std::nullopt;
  return bytes;
}

// A path field: plain (as every earlier record has it) or escaped.
bool read_path(std::string_view field, fs::path* path) {
  const std::optional<std::string> text = unescaped(field, plain_path_reads_back);
  // After decoding, the path must still be absolute and normal.
  if (!text || !is_record_path(*text)) return false;
  *path = *text;
  return true;
}

bool parse_record_4(const std::string& text, const std::vector<std::string_view>& lines, IntentRecord* r) {
  if (!closed_by_hash(text, lines)) return false;
  // Entries and the fields after them run up to the end line, which closed_by_hash already
  // checked.
  Lines in{lines, 1, lines.size() - 2};
  if (!parse_id_and_kind(in, r)) return false;
  // Version 4 requires a state line, then optional quiet and placed flags in that order.
  const auto state = in.field("state");
  if (!state || !state_of_word(*state)) return false;
  r->state = *state_of_word(*state);
  r->quiet = in.flag("quiet");
  r->placed = in.flag("placed");
  for (; in.i < in.last; ++in.i) {
    const std::vector<std::string_view> f = split(lines[in.i], '\t');
    IntentEntry e;
    // put: target, new hash, new size, old hash or "-", old size or "-".
    if (f.size() == 6 && f[0] == "put") {
      if (!parse_put_sums(f, 2, &e.new_hash, &e.new_size, &e.old_hash, &e.old_size)) return false;
    } else if (f.size() == 4 && f[0] == "drop") {
      // A drop keeps an empty new hash and an unknown new size, and it needs an old file.
      e.put = false;
      if (!is_lower_hex(f[2], kHashChars) || !parse_size(f[3], &e.old_size)) return false;
      e.old_hash = std::string(f[2]);
    } else {
      // The first line that is neither put nor drop ends the entries and stays at the cursor for
      // the outbox and deliver fields.
      break;
    }
    const std::optional<std::string> target = unescaped(f[1], plain_target_reads_back);
    if (!target || !valid_target(*target)) return false;
    e.target = *target;
    // A version 4 record has one folder, so every entry uses folder 0 and targets alone must
    // differ.
    for (const IntentEntry& other : r->entries)
      if (other.target == e.target) return false;
    // Second names come from the id, not from the text.
    if (e.put) e.staged = new_name_of(e.target, r->id);
    if (!e.old_hash.empty()) e.kept = old_name_of(e.target, r->id);
    r->entries.push_back(std::move(e));
  }
  // A change done, whose clean-up could not remove its outbox file's copy.
  if (const auto left = in.field("outbox")) {
    const std::optional<std::string> name = unescaped(*left, plain_target_reads_back);
    // An outbox line is valid only in a placed record.
    if (!r->placed || !name || !valid_target(*name)) return false;
    r->outbox_left = *name;
  }
  if (in.i < in.last) {
    // An outbox line and a delivery block exclude each other.
    if (!r->outbox_left.empty()) return false;
    const std::vector<std::string_view> f = split(lines[in.i++], '\t');
    Delivery d;
    // deliver: path, then the same four sums as put. The path may not be "/", and the new size may
    // be at most kLargestDelivery.
    if (f.size() != 6 || f[0] != "deliver" || !read_path(f[1], &d.file) || d.file == "/" ||
        !parse_put_sums(f, 2, &d.new_hash, &d.new_size, &d.old_hash, &d.old_size) || d.new_size > kLargestDelivery)
      return false;
    const auto from = in.field("from");
    if (!from || !read_path(*from, &d.from)) return false;
    // The outbox file lies in a folder of its own, neither the record's nor one it lies in.
    const fs::path below = d.from.lexically_relative(d.file);
    if (d.file.parent_path() == d.from || (!below.empty() && *below.begin() != "..")) return false;
    if (const auto home = in.field("home"); home && !read_path(*home, &d.home)) return false;
    if (const auto beside = in.field("beside")) {
      // beside is only allowed for a delivery of a new file, which has no old hash.
      if (!d.old_hash.empty() || !is_lower_hex(*beside, kHashChars)) return false;
      d.beside = std::string(*beside);
    }
    // Each bytes line holds an even number of lower-case hex digits, from 2 to kBytesPerLine. The
    // running total may never pass new_size.
    while (const auto hex_line = in.field("bytes")) {
      if (hex_line->empty() || hex_line->size() > kBytesPerLine || hex_line->size() % 2 ||
          !is_lower_hex(*hex_line, hex_line->size()) || d.bytes.size() + hex_line->size() / 2 > d.new_size)
        return false;
      d.bytes += from_hex(*hex_line);
    }
    // The joined bytes must have exactly new_size bytes and the new hash.
    if (d.bytes.size() != d.new_size || text_hash(d.bytes) != d.new_hash) return false;
    r->delivery = std::move(d);
  }
  // Every line up to the end line must be read. A record needs an entry or a delivery, and a
  // placed record must be going forward.
  return in.i == in.last && (!r->entries.empty() || r->delivery) && !(r->placed && r->state != ChangeState::Forward);
}

std::string format_record_4(const IntentRecord& r) {
  // Folders, part numbers and entry folders are not written, because version 4 holds one folder.
  std::string out = std::string(kHeader) + "\nid\t" + r.id + "\n";
  if (is_set_kind(r.kind)) out += "kind\t" + r.kind + "\n";
  out += "state\t" + state_word(r.state) + "\n";
  if (r.quiet) out += "quiet\n";
  if (r.placed) out += "placed\n";
  for (const IntentEntry& e : r.entries) {
    if (e.put)
      out += "put\t" + target_field(e.target) + "\t" + put_sums(e.new_hash, e.new_size, e.old_hash, e.old_size) + "\n";
    else
      out += "drop\t" + target_field(e.target) + "\t" + e.old_hash + "\t" + std::to_string(e.old_size) + "\n";
  }
  // Written only without a delivery, because the reader refuses both together.
  if (!r.outbox_left.empty() && !r.delivery) out += "outbox\t" + target_field(r.outbox_left) + "\n";
  if (const auto& d = r.delivery) {
    out += "deliver\t" + path_field(d->file) + "\t" + put_sums(d->new_hash, d->new_size, d->old_hash, d->old_size) +
           "\nfrom\t" + path_field(d->from) + "\n";
    if (!d->home.empty()) out += "home\t" + path_field(d->home) + "\n";
    if (!d->beside.empty()) out += "beside\t" + d->beside + "\n";
    const std::string digits = hex(reinterpret_cast<const unsigned char*>(d->bytes.data()), d->bytes.size());
    // A delivery of 5000 bytes gives 10000 digits, written as lines of 4096, 4096 and 1808.
    for (std::size_t k = 0; k < digits.size(); k += kBytesPerLine)
      out += "bytes\t" + digits.substr(k, kBytesPerLine) + "\n";
  }
  // The end hash covers every line before it, including that line's newline.
  return out + "end\t" + text_hash(out) + "\n";
}

bool parse_record_3(const std::string& text, const std::vector<std::string_view>& lines, IntentRecord* r) {
  if (!closed_by_hash(text, lines)) return false;
  r->version = 3;
  Lines in{lines, 1, lines.size() - 2};
  if (!parse_id_and_kind(in, r)) return false;
  const auto state = in.field("state");
  // A state line marks the main record, which alone holds quiet and the settled folder numbers.
  if (state) {
    const auto s = state_of_word(*state);
    if (!s) return false;
    r->state = *s;
    r->quiet = in.flag("quiet");
    while (const auto settled = in.field("settled")) {
      unsigned long long n = 0;
      // Settled numbers must rise strictly and be nonzero, since folder 0 is the main record's.
      if (!parse_number(*settled, &n) || n == 0 || n >= kMaxFolders || (!r->settled.empty() && n <= r->settled.back()))
        return false;
      r->settled.push_back(std::size_t(n));
    }
  }
  unsigned long long part = 0;
  const auto part_text = in.field("part");
  // Exactly one of state and part must be present.
  if (state.has_value() == part_text.has_value()) return false;  // a main record, or a part
  if (part_text && (!parse_number(*part_text, &part) || part == 0 || part >= kMaxFolders)) return false;
  if (!parse_folders(in, r)) return false;
  const std::size_t count = std::max<std::size_t>(1, r->folders.size());
  // The part number must name a folder. A change of one folder names no folders, so it has no
  // parts.
  if (part_text && part >= r->folders.size()) return false;
  if (!r->settled.empty() && r->settled.back() >= count) return false;
  r->part = part_text ? int(part) : -1;
  // Unlike versions 2 and 4, any unknown line here fails the parse, so the loop ends only at the
  // end line.
  for (; in.i < in.last; ++in.i) {
    const std::vector<std::string_view> f = split(lines[in.i], '\t');
    IntentEntry e;
    unsigned long long folder = 0;
    std::string_view old_hash, old_size;
    // put: folder, target, new hash, new size, old hash or "-", old size or "-".
    if (f.size() == 7 && f[0] == "put") {
      if (!is_lower_hex(f[3], kHashChars) || !parse_size(f[4], &e.new_size)) return false;
      e.new_hash = std::string(f[3]);
      old_hash = f[5];
      old_size = f[6];
    } else if (f.size() == 5 && f[0] == "drop") {
      e.put = false;
      old_hash = f[3];
      old_size = f[4];
      // A drop must name an old file.
      if (old_hash == "-") return false;
    } else {
      return false;
    }
    if (!parse_number(f[1], &folder) || folder >= count) return false;
    e.folder = std::size_t(folder);
    e.target = std::string(f[2]);
    if (!valid_target(e.target)) return false;
    // The old hash and old size are both "-" or neither is.
    if ((old_hash == "-") != (old_size == "-")) return false;
    if (old_hash != "-") {
      if (!is_lower_hex(old_hash, kHashChars) || !parse_size(old_size, &e.old_size)) return false;
      e.old_hash = std::string(old_hash);
      e.kept = old_name_of(e.target, r->id);
    }
    // A file whose new bytes are its old ones changes nothing: no change holds it.
    if (e.put && e.new_hash == e.old_hash) return false;
    if (e.put) e.staged = new_name_of(e.target, r->id);
    r->entries.push_back(std::move(e));
  }
  // Version 3 writes no sizes for the delivery fields and has no end-of-entries fields, so the
  // entry checks finish it.
  return valid_entries(*r);
}

// Version 2: second names of its own, no sizes; a part number or none; after
// the entries the main record's decision and settled folders.
bool parse_record_2(const std::string& text, const std::vector<std::string_view>& lines, IntentRecord* r) {
  if (!closed_by_hash(text, lines)) return false;
  r->version = 2;
  // Version 2 has no state: the part line, if any, comes right after id and kind.
  Lines in{lines, 1, lines.size() - 2};
  if (!parse_id_and_kind(in, r)) return false;
  unsigned long long part = 0;
  const auto part_text = in.field("part");
  if (part_text && (!parse_number(*part_text, &part) || part == 0 || part >= kMaxFolders)) return false;
  if (!parse_folders(in, r)) return false;
  const std::size_t count = std::max<std::size_t>(1, r->folders.size());
  if (part_text && part >= r->folders.size()) return false;
  r->part = part_text ? int(part) : -1;
  for (; in.i < in.last; ++in.i) {
    const std::vector<std::string_view> f = split(lines[in.i], '\t');
    IntentEntry e;
    unsigned long long folder = 0;
    std::string_view kept, old_hash;
    // put: folder, target, the new file's second name, new hash, old second name or "-", old hash
    // or "-". No sizes are read, so they stay unknown.
    if (f.size() == 7 && f[0] == "put") {
      if (!is_lower_hex(f[4], kHashChars)) return false;
      e.staged = std::string(f[3]);
      e.new_hash = std::string(f[4]);
      kept = f[5];
      old_hash = f[6];
    } else if (f.size() == 5 && f[0] == "drop") {
      e.put = false;
      kept = f[3];
      old_hash = f[4];
      // A drop must keep an old file under a second name.
      if (kept == "-") return false;
    } else {
      break;
    }
    if (!parse_number(f[1], &folder) || folder >= count) return false;
    e.folder = std::size_t(folder);
    e.target = std::string(f[2]);
    if ((kept == "-") != (old_hash == "-")) return false;
    if (kept != "-") {
      if (kept.empty() || !is_lower_hex(old_hash, kHashChars)) return false;
      e.kept = std::string(kept);
      e.old_hash = std::string(old_hash);
    }
    // The second names are written in the record itself, so the earlier layout's check judges them
    // rather than valid_target.
    if (!earlier::valid_names(e, 2)) return false;
    r->entries.push_back(std::move(e));
  }
  if (!valid_entries(*r)) return false;
  if (const auto decision = in.field("decision")) {
    // Only the main record (part -1) may hold a decision, and it must be one of the three words.
    if (r->part >= 0 || !(*decision == "forward" || *decision == "back" || *decision == "given_up")) return false;
    r->decision = std::string(*decision);
  }
  while (const auto settled = in.field("settled")) {
    unsigned long long n = 0;
    // Settled lines need a decision before them, must rise strictly and must stay below the folder
    // count; unlike version 3, 0 is allowed.
    if (r->part >= 0 || r->decision.empty() || !parse_number(*settled, &n) || n >= count ||
        (!r->settled.empty() && n <= r->settled.back()))
      return false;
    r->settled.push_back(std::size_t(n));
  }
  return in.i == in.last;
}

std::string format_record_3(const IntentRecord& r) {
  std::string out = std::string(kHeader3) + "\nid\t" + r.id + "\n";
  if (is_set_kind(r.kind)) out += "kind\t" + r.kind + "\n";
  // The readers require a part number of at least 1, so -1 marks the main record and writes its
  // state block.
  if (r.part > 0) {
    out += "part\t" + std::to_string(r.part) + "\n";
  } else {
    out += "state\t" + state_word(r.state) + "\n";
    if (r.quiet) out += "quiet\n";
    for (std::size_t s : r.settled) out += "settled\t" + std::to_string(s) + "\n";
  }
  // Folders and targets are written plain. The reader accepts folders only without control bytes,
  // and version 3 has no hex escaping.
  for (const fs::path& f : r.folders) out += "folder\t" + f.string() + "\n";
  for (const IntentEntry& e : r.entries) {
    const std::string old = e.old_hash.empty() ? "-\t-" : e.old_hash + "\t" + std::to_string(e.old_size);
    if (e.put)
      out += "put\t" + std::to_string(e.folder) + "\t" + e.target + "\t" + e.new_hash + "\t" +
             std::to_string(e.new_size) + "\t" + old + "\n";
    else
      out += "drop\t" + std::to_string(e.folder) + "\t" + e.target + "\t" + old + "\n";
  }
  return out + "end\t" + text_hash(out) + "\n";
}

std::string format_record_2(const IntentRecord& r) {
  std::string out = "zeva-set 2\nid\t" + r.id + "\n";
  if (is_set_kind(r.kind)) out += "kind\t" + r.kind + "\n";
  if (r.part > 0) out += "part\t" + std::to_string(r.part) + "\n";
  for (const fs::path& f : r.folders) out += "folder\t" + f.string() + "\n";
  for (const IntentEntry& e : r.entries) {
    // Empty second names and hashes become "-", as parse_record_2 expects.
    const std::string kept = e.kept.empty() ? "-" : e.kept, old_hash = e.old_hash.empty() ? "-" : e.old_hash;
    if (e.put)
      out += "put\t" + std::to_string(e.folder) + "\t" + e.target + "\t" + e.staged + "\t" + e.new_hash + "\t" + kept +
             "\t" + old_hash + "\n";
    else
      out += "drop\t" + std::to_string(e.folder) + "\t" + e.target + "\t" + kept + "\t" + old_hash + "\n";
  }
  if (!r.decision.empty()) out += "decision\t" + r.decision + "\n";
  for (std::size_t s : r.settled) out += "settled\t" + std::to_string(s) + "\n";
  return out + "end\t" + text_hash(out) + "\n";
}

} // namespace

namespace record_text {

// There is always one more piece than separators: "a\tb" gives two pieces, "" gives one empty
// piece and "x\n" gives "x" and an empty piece.
std::vector<std::string_view> split(std::string_view line, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = line.find(sep, start);
    parts.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

bool is_all_digits(std::string_view s) {
  // An empty string is not all digits, so empty numbers fail.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string hex(const unsigned char* bytes, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    // The high half comes first: the byte 0x4a becomes "4a".
    s += kDigits[bytes[i] >> 4];
    s += kDigits[bytes[i] & 15];
  }
  return s;
}

bool parse_number(std::string_view s, unsigned long long* v) {
  // Only digits are accepted, so no sign or space gets through, though leading zeros do: "007"
  // reads as 7.
  if (!is_all_digits(s)) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *v);
  // from_chars fails on a value that does not fit, so an overflowing number is refused.
  return ec == std::errc() && p == s.data() + s.size();
}

bool is_lower_hex(std::string_view s, std::size_t size) {
  // The length must be exact, so this also checks hash and id sizes.
  return s.size() == size &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace record_text

std::string text_hash(std::string_view text) {
  // The static local runs sodium_init once, on the first hash.
  static const bool ready = sodium_init() >= 0;
  (void)ready;
  unsigned char out[kHashChars / 2];
  // Unkeyed BLAKE2b with a 32-byte output gives kHashChars hex digits.
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
  return hex(out, sizeof out);
}

bool parse_intent_record(const std::string& text, IntentRecord* record) {
  *record = {};
  const std::vector<std::string_view> lines = split(text, '\n');
  bool ok = false;
  // A whole record ends with a newline, so the last element after the split is empty.
  if (lines.size() >= 2 && lines.back().empty()) {
    // parse_record_4 leaves version at the reset default of 4; the older readers set their own.
    if (lines[0] == kHeader) ok = parse_record_4(text, lines, record);
    else if (lines[0] == kHeader3) ok = parse_record_3(text, lines, record);
    else if (lines[0] == "zeva-set 2") ok = parse_record_2(text, lines, record);
    else if (lines[0] == "zeva-set 1") ok = earlier::parse_record_1(lines, record);
  }
  // A failed read leaves no half-filled record for the caller.
  if (!ok) *record = {};
  return ok;
}

std::string format_intent_record(const IntentRecord& record) {
  if (record.version == 1) return earlier::format_record_1(record);
  if (record.version == 2) return format_record_2(record);
  // Any version other than 1, 2 or 3 is written in today's layout.
  return record.version == 3 ? format_record_3(record) : format_record_4(record);
}

bool same_change(const IntentRecord& a, const IntentRecord& b) {
  // The state, part, quiet, settled, delivery and outbox fields are not compared, so a part
  // matches its main record.
  if (a.id != b.id || a.kind != b.kind || a.folders != b.folders || a.entries.size() != b.entries.size()) return false;
  auto same_size = [](unsigned long long x, unsigned long long y) {
    // An unknown size matches any size, so a version 2 record without sizes can match a later one
    // with them.
    return x == y || x == kUnknownSize || y == kUnknownSize;
  };
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    const IntentEntry &x = a.entries[i], &y = b.entries[i];
    if (x.put != y.put || x.folder != y.folder || x.target != y.target || x.staged != y.staged || x.kept != y.kept ||
        x.new_hash != y.new_hash || x.old_hash != y.old_hash || !same_size(x.new_size, y.new_size) ||
        !same_size(x.old_size, y.old_size))
      return false;
  }
  return true;
}

std::string record_name(const std::string& id) { return kIntentPrefix + id; }
std::string part_name(const std::string& id) { return kPartPrefix + id; }
// The target "a.txt" in the change X gives ".~a.txt.X.new", the shape is_change_name recognises.
std::string new_name_of(const std::string& target, const std::string& id) { return ".~" + target + "." + id + ".new"; }
std::string old_name_of(const std::string& target, const std::string& id) { return ".~" + target + "." + id + ".old"; }

bool is_intent_name(const std::string& name) {
  const std::string prefix = kIntentPrefix;
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string_view rest = std::string_view(name).substr(prefix.size());
  // Digits after the prefix are the earlier form of the name; today's form holds an id.
  return is_all_digits(rest) || is_change_id(rest);
}

bool is_part_name(const std::string& name) {
  const std::string prefix = kPartPrefix;
  // A part name always holds an id.
  return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         is_change_id(std::string_view(name).substr(prefix.size()));
}

bool is_replace_set_name(const std::string& name) {
  // Covers records, parts and both kinds of second name.
  return is_intent_name(name) || is_part_name(name) || is_change_name(name);
}

bool is_replace_record_name(const std::string& name) { return is_intent_name(name) || is_part_name(name); }

bool is_change_id(std::string_view id) { return is_lower_hex(id, kIdChars); }

bool is_set_kind(const std::string& kind) {
  // Only lower-case ASCII letters and "_" are allowed, 1 to 32 of them.
  if (kind.empty() || kind.size() > 32) return false;
  return std::all_of(kind.begin(), kind.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

bool is_record_path(const std::string& path) {
  // Absolute, and only "/" itself may end in "/".
  if (path.empty() || path.front() != '/' || (path.size() > 1 && path.back() == '/')) return false;
  // A path equal to its own normal form has no ".", ".." or doubled "/": "/a//b" normalises to
  // "/a/b" and is refused.
  return path.find('\0') == std::string::npos && fs::path(path).lexically_normal().string() == path;
}

// Folders also exclude control bytes, because the version 3 folder lines are written plain.
bool is_record_folder(const std::string& path) { return is_record_path(path) && !holds_control_byte(path); }

} // namespace zeva
