#include "maintenance/nutrient_definitions.h"

#include <algorithm>

#include "common/file_functions.h"
#include "common/folder_set.h"
#include "common/text_numbers.h"
#include "common/turkish_text.h"
#include "maintenance/table_set.h"
#include "maintenance/text_functions.h"
#include "platform/cp1254.h"
#include "platform/folders.h"
#include "shared_tables/openers.h"
#include "common/string_utils.h"

namespace zeva::maint {

namespace fs = std::filesystem;

namespace {

const char* const kFixedFields[] = {"KOD", "YM_ADI", "FIATI", "STOKDA", "GRUBU"};

bool blank_entry(const std::string& s) { return trim(s).empty(); }

// The first `n` characters of a UTF-8 text.
std::string first_characters(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size() && count < n; ++count) next_utf8(text, i);
  return std::string(text.substr(0, i));
}

// A missing farm table made empty (under the folder's write lock), before the
// tables are read.
bool made_if_missing(const fs::path& file, const TableStructure& layout, const char* create_failed, Notice* failure) {
  std::error_code ec;
  return fs::exists(find_existing_path(file), ec) ||
         make_missing_farm_table(file, create_failed, [&] { return DbfTable::create(file, layout); }, failure);
}

} // namespace

// ---- abbreviations ------------------------------------------------------------------------------

std::string normalise_abbreviation(std::string_view typed) {
  const std::string cut = first_characters(trim(typed), kAbbreviationLength);
  return TRENUPPER(TRENDIRECT2(CHRCONTAMPLE(cut)));
}

bool valid_abbreviation(std::string_view name) {
  if (name.empty() || name.size() > kAbbreviationLength || !(name[0] >= 'A' && name[0] <= 'Z')) return false;
  return std::all_of(name.begin(), name.end(),
                      [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

AbbreviationFault check_new_abbreviation(std::string_view abbreviation, const std::vector<NutrientRow>& rows) {
  const std::string a = trim(abbreviation);
  if (!valid_abbreviation(a)) return AbbreviationFault::NotFieldName;
  for (const char* f : kFixedFields)
    if (a == f) return AbbreviationFault::FixedField;
  // Field names are stored in upper case: "Ca" already names the field "CA".
  for (const NutrientRow& r : rows)
    if (upper_ascii(trim(r.ABRRE)) == a) return AbbreviationFault::Taken;
  return AbbreviationFault::None;
}

std::string abbreviation_fault_text(AbbreviationFault fault) {
  switch (fault) {
  case AbbreviationFault::None: return {};
  case AbbreviationFault::NotFieldName:
    return "Kısaltma bir harfle başlamalı, en çok 10 karakter olmalı ve yalnızca harf, rakam ve \"_\" "
           "içermelidir!";
  case AbbreviationFault::FixedField:
    return "Girilen kısaltma Referans Matrisin sabit alanlarından birinin adı (KOD, YM_ADI, FIATI, STOKDA, "
           "GRUBU)!\r\n\r\nBaşka bir kısaltma giriniz...";
  case AbbreviationFault::Taken: return "Girilen besin maddesi Referans Matriste mevcut!";
  }
  return {};
}

std::optional<int> decimals_from_text(std::string_view text) {
  const std::string s = trim(SDAYA(text, 0));
  if (s.empty() || s.size() > 3 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const int n = std::stoi(s);
  if (n > 9) return std::nullopt;
  return n;
}

// ---- loading -------------------------------------------------------------------------------------

bool NutrientList::load(Notice* failure) {
  folder_ = folder_set().FARMFOLDER;
  flags_failed_ = false;
  if (!made_if_missing(folder_ / kNutrientTable, nutrient_structure(15),
                       "Besin maddesi tanımları veritabanı oluşturulamadı...", failure))
    return false;
  if (!made_if_missing(folder_ / kFlagTable, flag_structure(15), "Hayvan türü BM kodları dosyası oluşturulamadı...",
                       failure)) {
    flags_failed_ = true;
    return false;
  }
  // Both tables of one version, and the farm's other tables remembered with them.
  if (!read_.read(folder_, [this](Notice* f) {
        if (!read_farm_table(folder_ / kNutrientTable,
                             [this](DbfTable& t, std::string* e) { return read_nutrient_rows(t, &rows_, e); }, f))
          return false;
        flags_failed_ = !read_farm_table(folder_ / kFlagTable,
                                         [this](DbfTable& t, std::string* e) { return read_flag_rows(t, &flags_, e); }, f);
        return !flags_failed_;
      }, failure))
    return false;
  // Flag row n belongs to nutrient row n: missing ones start without flags,
  // surplus ones would be dropped by the save anyway.
  flags_.resize(rows_.size());
  read_abbreviations_.clear();
  for (const NutrientRow& r : rows_) read_abbreviations_.push_back(upper_ascii(trim(r.ABRRE)));
  rows_changed_ = structure_changed_ = blank_rows_ = false;
  chosen_.reset();
  return true;
}

void NutrientList::assign(fs::path folder, std::vector<NutrientRow> rows, std::vector<FlagRow> flags) {
  folder_ = std::move(folder);
  read_ = {};
  rows_ = std::move(rows);
  flags_ = std::move(flags);
  flags_.resize(rows_.size());
  rows_changed_ = structure_changed_ = blank_rows_ = false;
  chosen_.reset();
}

// ---- row operations ------------------------------------------------------------------------------

void NutrientList::renumber(std::size_t from) {
  for (std::size_t i = from; i < rows_.size(); ++i) rows_[i].KOD = flags_[i].KOD = int(i + 1);
}

std::size_t NutrientList::append() {
  blank_rows_ = true;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (blank_entry(rows_[i].ABRRE)) return i;
  rows_.emplace_back();
  flags_.emplace_back();
  renumber(rows_.size() - 1);
  return rows_.size() - 1;
}

RowFault NutrientList::insert_blank(std::size_t at) {
  if (at >= rows_.size()) return RowFault::NoRow;
  if (reserved_nutrient(rows_[at].ABRRE)) return RowFault::Reserved;
  rows_.insert(rows_.begin() + long(at), NutrientRow{});
  flags_.insert(flags_.begin() + long(at), FlagRow{});
  renumber(at);
  if (chosen_ && *chosen_ >= at) ++*chosen_;
  blank_rows_ = true;
  return RowFault::None;
}

RowFault NutrientList::can_delete(std::size_t at) const {
  if (at >= rows_.size()) return RowFault::NoRow;
  if (reserved_nutrient(rows_[at].ABRRE)) return RowFault::Reserved;
  return RowFault::None;
}

bool NutrientList::has_abbreviation(std::size_t at) const { return at < rows_.size() && !blank_entry(rows_[at].ABRRE); }

RowFault NutrientList::remove(std::size_t at) {
  if (RowFault f = can_delete(at); f != RowFault::None) return f;
  if (has_abbreviation(at)) rows_changed_ = structure_changed_ = true;
  rows_.erase(rows_.begin() + long(at));
  flags_.erase(flags_.begin() + long(at));
  renumber(at);
  if (chosen_ && *chosen_ == at) chosen_.reset();
  else if (chosen_ && *chosen_ > at) --*chosen_;
  return RowFault::None;
}

RowFault NutrientList::choose(std::size_t at) {
  if (at >= rows_.size()) return RowFault::NoRow;
  if (reserved_nutrient(rows_[at].ABRRE)) return RowFault::Reserved;
  chosen_ = at;
  return RowFault::None;
}

MoveResult NutrientList::move_chosen(std::size_t target) {
  MoveResult r;
  if (!chosen_ || target >= rows_.size()) {
    r.fault = RowFault::NoRow;
    return r;
  }
  // Nothing is put in front of the reserved rows.
  if (reserved_nutrient(rows_[target].ABRRE)) {
    r.fault = RowFault::Reserved;
    return r;
  }
  const std::size_t from = *chosen_;
  chosen_.reset();
  if (from == target) {
    r.place = target;
    return r;
  }
  const std::size_t to = from < target ? target - 1 : target;
  NutrientRow row = std::move(rows_[from]);
  FlagRow flags = std::move(flags_[from]);
  rows_.erase(rows_.begin() + long(from));
  flags_.erase(flags_.begin() + long(from));
  rows_.insert(rows_.begin() + long(to), std::move(row));
  flags_.insert(flags_.begin() + long(to), std::move(flags));
  renumber(std::min(from, to));
  rows_changed_ = structure_changed_ = true;
  r.moved = true;
  r.place = to;
  return r;
}

AbbreviationFault NutrientList::apply(std::size_t at, const DefinitionAnswer& a) {
  if (at >= rows_.size()) return AbbreviationFault::None;
  NutrientRow& row = rows_[at];
  // An abbreviation once stored names a matrix column: it goes only with its row.
  if (a.LADEG && blank_entry(row.ABRRE)) {
    if (AbbreviationFault f = check_new_abbreviation(a.SKISALTMA, rows_); f != AbbreviationFault::None) return f;
    row.ABRRE = trim(a.SKISALTMA);
    rows_changed_ = structure_changed_ = true;
  }
  if (a.LBDEG) {
    row.NAME = trim(a.SBMADI);
    row.UNIT = trim(a.SBRIM);
    row.DECIM = decimals_from_text(a.SDESIM).value_or(row.DECIM);
    rows_changed_ = true;
  }
  return AbbreviationFault::None;
}

void NutrientList::drop_blank_rows() {
  std::size_t first = rows_.size();
  for (std::size_t i = rows_.size(); i-- > 0;) {
    if (!blank_entry(rows_[i].ABRRE)) continue;
    rows_.erase(rows_.begin() + long(i));
    flags_.erase(flags_.begin() + long(i));
    first = i;
  }
  renumber(first);
  chosen_.reset();
  blank_rows_ = false;
}

// ---- saving --------------------------------------------------------------------------------------

namespace {

// The matrix whose fields the nutrient rows name.
TableStructure matrix_layout(const std::vector<NutrientRow>& rows) {
  std::vector<std::string> abbreviations;
  for (const NutrientRow& r : rows) abbreviations.push_back(r.ABRRE);
  return matrix_structure(abbreviations, RepeatedAbbreviation::Drop);
}

bool same_field_names(const TableStructure& a, const TableStructure& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const FieldSpec& x, const FieldSpec& y) { return upper_ascii(x.name) == upper_ascii(y.name); });
}

// The flag rows of the nutrient rows, the flags of each taken from the live
// flag row of its abbreviation (none for a new nutrient): the nutrient editor
// moves, adds and removes flag rows with their nutrients, and changes no
// flag, so the flags another program saved since (a type inserted, a flag
// set) stay with their nutrients.
std::vector<FlagRow> flags_of(const std::vector<NutrientRow>& rows, const std::vector<FlagRow>& live) {
  std::vector<FlagRow> out;
  for (const NutrientRow& n : rows) {
    FlagRow r{n.KOD, n.NAME, n.ABRRE, {}};
    for (const FlagRow& l : live)
      if (upper_ascii(trim(l.ABRRE)) == upper_ascii(trim(n.ABRRE))) {
        r.flags = l.flags;
        break;
      }
    out.push_back(std::move(r));
  }
  return out;
}

} // namespace

bool rebuild_matrix(GroupSave& save, const std::vector<NutrientRow>& rows, DbfTable& source, std::string* error) {
  std::string why;
  const fs::path matrix = save.folder() / kMatrixTable;
  // Values are carried over as stored: ciphered ones stay ciphered.
  bool appended = true;
  if (save.set().build(matrix, matrix_layout(rows),
                       [&](DbfTable& t, std::string*) { return appended = append_matrix_by_name(t, source); }, &why))
    return true;
  *error = (appended ? "Yeni RM dosyası oluşturulamıyor." : "Yeni RM dosyasına veriler eklenemiyor") +
           std::string("\r\n\r\n") + why;
  return false;
}


SaveResult NutrientList::save(std::string* error, const OverwriteTables& overwrite, const NoticeFn& told) {
  if (!changed()) return SaveResult::Unchanged;
  if (blank_rows_) drop_blank_rows();
  const std::string nutrients_failed = "Besin maddesi tanımları kaydedilemedi!\r\n\r\n";
  const std::string flags_failed = "Hayvan türü BM özellikleri kaydedilemedi!\r\n\r\n";
  std::string why, heading = nutrients_failed;
  bool rebuilt = false;
  // Flag row n carries the number, name and abbreviation of nutrient row n.
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    flags_[i].KOD = rows_[i].KOD;
    flags_[i].BMNAME = rows_[i].NAME;
    flags_[i].ABRRE = rows_[i].ABRRE;
  }
  const SaveOver over = save_over_read(&read_, folder_, overwrite, told, [&](GroupSave& save) {
    // The nutrient rows are this program's. The flag table and the matrix are
    // made to agree with them from the tables standing now, so that another
    // program's flags and values saved since stay; but where the table
    // standing now has lost a nutrient this program read (another program
    // deleted it), its flags and values are this program's as read, and the
    // table is written from the read (and what must agree with it goes back).
    heading = nutrients_failed;  // a round before a question may have set another
    std::vector<FlagRow> live;
    std::vector<std::string> fields;
    {
      DbfTable t;
      if (t.open(find_existing_path(folder_ / kFlagTable), OpenOptions{true, true})) read_flag_rows(t, &live, &why);
      DbfTable m;
      if (m.open(find_existing_path(folder_ / kMatrixTable), OpenOptions{true, true}))
        for (const FieldSpec& f : m.structure()) fields.push_back(upper_ascii(f.name));
    }
    const auto kept_in = [&](const std::vector<std::string>& names) {
      return std::all_of(rows_.begin(), rows_.end(), [&](const NutrientRow& r) {
        const std::string a = upper_ascii(trim(r.ABRRE));
        return std::find(read_abbreviations_.begin(), read_abbreviations_.end(), a) == read_abbreviations_.end() ||
               std::find(names.begin(), names.end(), a) != names.end();
      });
    };
    std::vector<std::string> live_flags;
    for (const FlagRow& f : live) live_flags.push_back(upper_ascii(trim(f.ABRRE)));
    const GroupSave::Written flags_made = kept_in(live_flags) ? GroupSave::Written::Rebuilt : GroupSave::Written::Over;
    const GroupSave::Written matrix_made = kept_in(fields) ? GroupSave::Written::Rebuilt : GroupSave::Written::Over;

    DbfTable* nutrients = save.hold(kNutrientTable, &why);
    if (!nutrients) return false;
    DbfTable* flags = save.hold(kFlagTable, &why, flags_made);
    if (!flags) {
      heading = flags_failed;
      return false;
    }
    // A farm without a matrix gets one from the matrix editor.
    std::error_code ec;
    const bool has_matrix = fs::exists(find_existing_path(folder_ / kMatrixTable), ec);
    DbfTable* matrix = has_matrix ? save.hold(kMatrixTable, &why, matrix_made) : nullptr;
    if (has_matrix && !matrix) {
      why = "Mevcut RM dosyası açılamıyor\r\n\r\n" + why;
      heading.clear();
      return false;
    }
    // Held, the tables stay as they are now until the set is in place.
    if (!save.check()) return false;
    // The nutrient table in its layout as read.
    if (!(nutrients = save.as_read(kNutrientTable, &why))) return false;
    if (!save.set().build(folder_ / kNutrientTable, nutrients->structure(),
                          [&](DbfTable& t, std::string* w) { return write_nutrient_rows(t, rows_, w); }, &why))
      return false;
    bool flags_built = true;
    if (flags_made == GroupSave::Written::Over) {
      DbfTable* as_read = save.as_read(kFlagTable, &why);
      flags_built = as_read && save.set().build(folder_ / kFlagTable, as_read->structure(),
                                                [&](DbfTable& t, std::string* w) { return write_flag_rows(t, flags_, w); },
                                                &why);
    } else if (const std::vector<FlagRow> agreeing = flags_of(rows_, live); agreeing != live) {
      flags_built = save.set().build(folder_ / kFlagTable, flags->structure(),
                                     [&](DbfTable& t, std::string* w) { return write_flag_rows(t, agreeing, w); }, &why);
    }
    if (!flags_built) {
      heading = flags_failed;
      return false;
    }
    // A matrix made from the one standing now whose fields are the
    // abbreviations already stays as it is; one made from the read is built.
    DbfTable* source = matrix;
    if (matrix && matrix_made == GroupSave::Written::Over && !(source = save.as_read(kMatrixTable, &why))) {
      heading.clear();
      return false;
    }
    rebuilt = matrix && (matrix_made == GroupSave::Written::Over || structure_changed_ ||
                         !same_field_names(matrix->structure(), matrix_layout(rows_)));
    if (rebuilt && !rebuild_matrix(save, rows_, *source, &why)) {
      heading.clear();
      return false;
    }
    if (save.commit(&why)) return true;
    heading = "Değişen veritabanı dosyaları yerine konulamadı!\r\n\r\n";
    return false;
  }, &why);
  if (over == SaveOver::Cancelled) return SaveResult::Cancelled;
  if (over == SaveOver::Failed || over == SaveOver::Refused) {
    *error = not_saved_text(over == SaveOver::Refused ? nutrients_failed : heading, over, why);
    return SaveResult::Failed;
  }
  rows_changed_ = structure_changed_ = false;
  return rebuilt ? SaveResult::Rebuilt : SaveResult::Saved;
}

} // namespace zeva::maint
