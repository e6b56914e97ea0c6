#include "maintenance/animal_types.h"

#include <algorithm>

#include "common/folder_set.h"
#include "common/turkish_text.h"
#include "maintenance/table_set.h"
#include "platform/folders.h"
#include "shared_tables/openers.h"
#include "shared_tables/table_servers.h"

namespace zeva::maint {

namespace fs = std::filesystem;

const char* const kTypeLimitText =
    "En çok 50 hayvan türü tanımlanabilir: her türün Hayvan Türü BM Özellikleri tablosunda bir alanı vardır!";

namespace {

bool blank(const std::string& s) { return trim(s).empty(); }

bool file_exists(const fs::path& file) {
  std::error_code ec;
  return fs::exists(find_existing_path(file), ec);
}

// A new table with one blank record, code 1, put in place only when complete.
bool create_with_first_row(const fs::path& file, const TableStructure& layout) {
  return replace_table_file(file, TableStart::Empty, layout,
                            [](DbfTable& t) { return t.append() && t.put_number("KOD", 1); });
}

} // namespace

// ---- flag shifting -------------------------------------------------------------------------------

void shift_flags_for_insert(std::vector<FlagRow>& flags, std::size_t position, std::size_t count) {
  if (position < 1 || position > count || count >= std::size_t(kMaxAnimalTypes)) return;
  for (FlagRow& r : flags) {
    auto& f = r.flags;
    std::copy_backward(f.begin() + long(position - 1), f.begin() + long(count), f.begin() + long(count + 1));
    f[position - 1] = false;
  }
}

void shift_flags_for_delete(std::vector<FlagRow>& flags, std::size_t position, std::size_t count) {
  if (position < 1 || position > count || count > std::size_t(kMaxAnimalTypes)) return;
  for (FlagRow& r : flags) {
    auto& f = r.flags;
    std::copy(f.begin() + long(position), f.begin() + long(count), f.begin() + long(position - 1));
    f[count - 1] = false;
  }
}

// ---- the codes editor ------------------------------------------------------------------------------

bool AnimalTypeList::load(Notice* failure) {
  folder_ = folder_set().FARMFOLDER;
  const fs::path file = folder_ / kAnimalTypeTable;
  if (!file_exists(file) &&
      !make_missing_farm_table(file, "Hayvan türü kod veritabanı oluşturulamadı...",
                               [&] { return create_with_first_row(file, animal_type_structure()); }, failure))
    return false;
  // The flags read later are those remembered with the types: one version.
  if (!read_.read(folder_, [&](Notice* f) {
        return read_farm_table(
            file, [this](DbfTable& t, std::string* e) { return read_animal_type_rows(t, &rows_, e); }, f);
      }, failure))
    return false;
  flags_.clear();
  flags_loaded_ = changed_ = shifted_ = blank_rows_ = false;
  return true;
}

void AnimalTypeList::assign(fs::path folder, std::vector<AnimalTypeRow> rows) {
  folder_ = std::move(folder);
  read_.remember(folder_);
  rows_ = std::move(rows);
  flags_.clear();
  flags_loaded_ = changed_ = shifted_ = blank_rows_ = false;
}

// The flag rows are read the first time a type comes or goes, and kept: as the
// flag table was when the types were read, whatever was saved since.
bool AnimalTypeList::load_flags() {
  if (flags_loaded_) return true;
  flags_failure_ = {};
  const std::unique_ptr<DbfTable> t = read_.open_as_read(kFlagTable, &flags_failure_);
  std::string why;
  if (t && !read_flag_rows(*t, &flags_, &why)) flags_failure_ = open_failure_notice(kFlagTable, why);
  flags_loaded_ = t && flags_failure_.empty();
  return flags_loaded_;
}

void AnimalTypeList::renumber(std::size_t from) {
  for (std::size_t i = from; i < rows_.size(); ++i) rows_[i].KOD = int(i + 1);
}

AnimalTypeList::Appended AnimalTypeList::append() {
  Appended a;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (blank(rows_[i].HTNAME)) {
      a.place = i;
      return a;
    }
  }
  // A type at place n owns flag field "n": there is none after "50".
  if (rows_.size() >= std::size_t(kMaxAnimalTypes)) {
    a.fault = Fault::Limit;
    return a;
  }
  rows_.push_back({int(rows_.size() + 1), {}});
  a.place = rows_.size() - 1;
  a.added = true;
  changed_ = true;
  return a;
}

AnimalTypeList::Fault AnimalTypeList::insert_blank(std::size_t at) {
  if (at >= rows_.size()) return Fault::NoRow;
  if (rows_.size() >= std::size_t(kMaxAnimalTypes)) return Fault::Limit;
  if (!load_flags()) return Fault::FlagsFailed;
  shift_flags_for_insert(flags_, at + 1, rows_.size());
  rows_.insert(rows_.begin() + long(at), AnimalTypeRow{});
  renumber(at);
  shifted_ = blank_rows_ = true;
  return Fault::None;
}

AnimalTypeList::Fault AnimalTypeList::remove(std::size_t at) {
  if (at >= rows_.size()) return Fault::NoRow;
  if (!load_flags()) return Fault::FlagsFailed;
  shift_flags_for_delete(flags_, at + 1, rows_.size());
  rows_.erase(rows_.begin() + long(at));
  renumber(at);
  shifted_ = changed_ = true;
  return Fault::None;
}

void AnimalTypeList::rename(std::size_t at, const std::string& name) {
  if (at >= rows_.size() || rows_[at].HTNAME == trim_right(name)) return;
  rows_[at].HTNAME = trim_right(name);
  changed_ = true;
}

void AnimalTypeList::drop_blank_rows() {
  // Taking back an insertion that was never filled is no change.
  const bool changed = changed_;
  for (std::size_t i = 0; i < rows_.size();) {
    if (!blank(rows_[i].HTNAME) || remove(i) != Fault::None) ++i;
  }
  blank_rows_ = false;
  changed_ = changed;
}

bool AnimalTypeList::save(std::string* error, const OverwriteTables& overwrite, const NoticeFn& told) {
  std::string why;
  const SaveOver over = save_over_read(&read_, folder_, overwrite, told, [&](GroupSave& save) {
    DbfTable* types = save.hold(kAnimalTypeTable, &why);
    DbfTable* flags = types && shifted_ ? save.hold(kFlagTable, &why) : nullptr;
    if (!types || (shifted_ && !flags)) return false;
    if (!save.check()) return false;
    if (!(types = save.as_read(kAnimalTypeTable, &why)) || (shifted_ && !(flags = save.as_read(kFlagTable, &why))))
      return false;
    return save.set().build(folder_ / kAnimalTypeTable, types->structure(),
                            [&](DbfTable& t, std::string* w) { return write_animal_type_rows(t, rows_, w); }, &why) &&
           (!shifted_ ||
            save.set().build(folder_ / kFlagTable, flags->structure(),
                             [&](DbfTable& t, std::string* w) { return write_flag_rows(t, flags_, w); }, &why)) &&
           save.commit(&why);
  }, &why);
  if (over == SaveOver::Cancelled) error->clear();
  if (over == SaveOver::Failed || over == SaveOver::Refused)
    *error = not_saved_text("Hayvan türü kod tanımları kaydedilemedi!\r\n\r\n", over, why);
  if (over != SaveOver::Saved) return false;
  changed_ = shifted_ = false;
  return true;
}

// ---- the flags editor ------------------------------------------------------------------------------

bool load_flag_editor(FlagEditorData* data, Notice* failure) {
  data->folder = folder_set().FARMFOLDER;
  const fs::path file = data->folder / kFlagTable;
  if (!file_exists(file) &&
      !make_missing_farm_table(file, "Hayvan türü BM özellik veritabanı oluşturulamadı...",
                               [&] { return create_with_first_row(file, flag_structure(12)); }, failure))
    return false;
  // The type names and the flags of one version.
  return data->read.read(data->folder, [&](Notice* f) {
    std::vector<AnimalTypeRow> types;
    if (!read_farm_table(data->folder / kAnimalTypeTable,
                         [&](DbfTable& t, std::string* e) { return read_animal_type_rows(t, &types, e); }, f))
      return false;
    data->type_names.clear();
    for (const AnimalTypeRow& t : types) data->type_names.push_back(t.HTNAME);
    if (!read_farm_table(file, [&](DbfTable& t, std::string* e) { return read_flag_rows(t, &data->rows, e); }, f))
      return false;
    if (!data->rows.empty()) return true;
    std::vector<NutrientRow> nutrients;
    if (!read_farm_table(data->folder / kNutrientTable,
                         [&](DbfTable& t, std::string* e) { return read_nutrient_rows(t, &nutrients, e); }, f))
      return false;
    for (const NutrientRow& n : nutrients) data->rows.push_back({n.KOD, n.NAME, n.ABRRE, {}});
    return true;
  }, failure);
}

bool save_flag_rows(const fs::path& folder, const std::vector<FlagRow>& rows, std::string* error, TablesRead* read,
                    const OverwriteTables& overwrite, const NoticeFn& told) {
  std::string why;
  const SaveOver over = save_over_read(read, folder, overwrite, told, [&](GroupSave& save) {
    DbfTable* live = save.hold(kFlagTable, &why);
    if (!live || !save.check() || !(live = save.as_read(kFlagTable, &why))) return false;
    return save.set().build(folder / kFlagTable, live->structure(),
                            [&](DbfTable& t, std::string* w) { return write_flag_rows(t, rows, w); }, &why) &&
           save.commit(&why);
  }, &why);
  if (over == SaveOver::Cancelled) error->clear();
  if (over == SaveOver::Failed || over == SaveOver::Refused)
    *error = not_saved_text("Hayvan türü BM özellikleri kaydedilemedi!\r\n\r\n", over, why);
  return over == SaveOver::Saved;
}

} // namespace zeva::maint
