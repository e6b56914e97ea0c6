// Reading a data file: ingredient rows, constraint rows (with the conversions of
// older layouts), the matrix (from the file, or refreshed from the reference
// tables with the name checks) and the parameters.
#include "formula/data_file.h"

#include "common/folder_read.h"
#include "common/folder_set.h"
#include "common/text_numbers.h"
#include "formula/matrix_ops.h"
#include "formula/text_util.h"
#include "platform/cp1254.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "platform/settings.h"
#include "platform/table/table_wait.h"
#include "shared_tables/reference_tables.h"

#include <optional>
#include <utility>

namespace zeva::formula {

namespace {

std::string upper_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

std::string fmt4(double v) { return format_number(v, kTextNumberWidth, 4); }

// One read. The name checks and the refresh work on `f`, which is a fresh
// formula: a cancelled prompt or a failed step throws it away as a whole.
class Reader {
public:
  Reader(DbfTable& t, const ReadOptions& o, Formula& f) : t_(t), o_(o), f_(f) {}

  bool run(Texts* converted, int* last_code) {
    old_layout_ = t_.field_count() != kDataFileFields;
    if (!YMVERIOKU() || !BMVERIOKU() || !ACTMATRISOKU() || !PRMSOKU()) return false;
    normalise_matrix();
    *converted = conv_;
    *last_code = nsonbmkod_;
    return true;
  }

  const Notice& failure() const { return failure_; }

private:
  DbfTable& t_;
  const ReadOptions& o_;
  Formula& f_;
  bool old_layout_ = false;
  Texts conv_;                        // ACONVBMNAME of this read
  int nsonbmkod_ = 100;               // NSONBMKOD of this read
  std::vector<std::uint32_t> bm_rec_; // data-file record of each constraint row
  std::optional<ReferenceMatrix> ref_;
  Notice failure_;
  std::optional<NutrientDefinitions> defs_;

  bool has(const char* field) const { return t_.field_pos(field) > 0; }
  std::string text(const char* field) const { return t_.get_text(field); }

  // The farm's reference tables, each loaded once per read and noted as read
  // (common/folder_read.h): an open that a box came between checks that they
  // are still what it read.
  const ReferenceMatrix* refmat() {
    if (!ref_) {
      ReferenceMatrix m;
      read_reference_table(kMatrixTable);
      if (!load_reference_matrix(m, &failure_)) return nullptr;
      ref_ = std::move(m);
      if (reader_testing::loaded) reader_testing::loaded(kMatrixTable);
    }
    return &*ref_;
  }
  const NutrientDefinitions* definitions() {
    if (!defs_) {
      NutrientDefinitions d;
      read_reference_table(kNutrientTable);
      if (!load_nutrient_definitions(d, &failure_)) return nullptr;
      defs_ = std::move(d);
      if (reader_testing::loaded) reader_testing::loaded(kNutrientTable);
    }
    return &*defs_;
  }
  static void read_reference_table(const char* table) {
    FolderRead::note(find_existing_path(folder_set().FARMFOLDER / table));
  }

  // The user matches a name the reference tables lack: no folder's read lock
  // waits for the answer (what was read is checked once the open's read is
  // over, as after every box).
  int match(const char* caption, const std::string& name, const Texts& candidates, std::size_t* selected) {
    NameMatcher* m = name_matcher();
    if (!m) return 0;
    const FolderReadsYield asking;
    return m->match(o_.owner, caption, name, candidates, selected);
  }

  // ---- lookups ----

  unsigned YMKODBUL(const std::string& name) {
    const ReferenceMatrix* m = refmat();
    if (!m) return 0;
    for (const auto& r : m->records)
      if (!r.YM_ADI.empty() && r.YM_ADI == name) return unsigned(r.KOD);
    return 0;
  }

  unsigned BMKODBUL(const std::string& name) {
    const NutrientDefinitions* d = definitions();
    if (!d) return 0;
    for (const auto& n : *d)
      if (!n.ABRRE.empty() && n.ABRRE == name) return unsigned(n.KOD);
    return 0;
  }

  // A row code as the 3-digit field holds it, or blank (0: found by name).
  // Anything else (1e99 in a wider field of another writer, letters, control
  // bytes) refuses the file as damaged.
  bool read_code(const char* field, const std::string& name, int* code) {
    const int pos = t_.field_pos(field);
    const char type = t_.structure()[std::size_t(pos - 1)].type;
    std::optional<int> c;
    if (type == 'N' || type == 'F' || type == 'C') {
      const std::string raw = trim(t_.get_text(pos));
      if (raw.empty()) c = 0;
      else if (is_text_number(raw)) c = whole_number_in(text_to_number(raw), -99, 999);
    } else {
      c = whole_number_in(t_.get_number(pos), -99, 999);
    }
    if (!c) {
      return fail("\"" + name + "\" satırının kodu (" + field + ") geçersiz! Veri dosyası bozuk, okunamadı.");
    }
    *code = *c;
    return true;
  }

  // A name or unit: no control character (a bell, an escape sequence, a line
  // break, NUL) may reach the windows, the reports or the next save.
  bool printable(const std::string& text, const std::string& name, const char* what, const char* field) {
    if (!has_control_chars(text)) return true;
    return fail("\"" + replace_control_chars(name, '?') + "\" satırının " + what + " (" + field +
                ") denetim karakteri var! Veri dosyası bozuk, okunamadı.");
  }

  // A price or limit field: blank (no value) or a text number. Anything else
  // ("nan", "inf", "1e999") would reach the solve as no number at all.
  bool read_number(const char* field, const char* what, const std::string& name, std::string* cell) {
    *cell = text(field);
    if (is_blank(*cell) || is_text_number(*cell)) return true;
    return fail("\"" + name + "\" satırının " + what + " (" + field + ") sayı değil: \"" + trim(*cell) +
                "\"! Veri dosyası bozuk, okunamadı.");
  }

  // ---- ingredient rows ----

  bool YMVERIOKU() {
    KeepChangedFlags read(f_);
    f_.clear_ingredients();
    const bool has_kod = has("YMKOD"), has_stk = has("YMSTOKVY"), has_koz = has("YMKCOZUM");
    for (t_.go_top(); !t_.eof(); t_.skip()) {
      std::string name = trim(text("YMADI"));
      if (name.empty()) continue;
      if (!printable(name, name, "adında", "YMADI")) return false;
      const bool in_stock = has_stk ? t_.get_logical("YMSTOKVY") : true;
      int code = 0;
      if (has_kod && !read_code("YMKOD", name, &code)) return false;
      if (code <= 0) code = int(YMKODBUL(name));
      if (code == 0) {
        return fail("\"" + name + "\" yem maddesi referans matrisinde bulunamadı! Veri dosyası okunamadı.");
      }
      Row r = blank_ingredient_row();
      set_row_code(r, code);
      r[YMNAME] = text("YMADI");
      if (!read_number("YMFIAT", "fiyatı", name, &r[YMPRICE]) || !read_number("YMSABIT", "sabit değeri", name, &r[YMFIX]) ||
          !read_number("YMALTLIM", "alt sınırı", name, &r[YMLLIMIT]) ||
          !read_number("YMUSTLIM", "üst sınırı", name, &r[YMULIMIT]))
        return false;
      if (has_koz) r[YMKCOZUM] = text("YMKCOZUM");
      f_.add_ingredient(r, in_stock);
    }
    return true;
  }

  // ---- constraint rows ----

  bool BMVERIOKU() {
    nsonbmkod_ = 100;
    conv_.clear();
    {
      KeepChangedFlags read(f_);
      f_.clear_constraints();
    }
    bm_rec_.clear();
    const bool has_kod = has("BMKOD"), has_koz = has("BMKCOZUM");

    // All rows and the codes they carry first, so that rows without a code get
    // codes above every code in use.
    for (t_.go_top(); !t_.eof(); t_.skip()) {
      std::string name = trim(text("BMADI"));
      if (name.empty()) continue;
      if (!printable(name, name, "adında", "BMADI") || !printable(text("BMBIRIM"), name, "biriminde", "BMBIRIM"))
        return false;
      int code = 0;
      if (has_kod && !read_code("BMKOD", name, &code)) return false;
      if (code == 0 && constraint_kind(code, name, trim(text("BMBIRIM"))) == RowKind::Nutrient) {
        code = int(BMKODBUL(name));
        // Older names of the weight and dry-matter rows, renamed below.
        if (code == 0 && is_old_weight_name(name)) code = int(BMKODBUL(kWeightRow));
        if (code == 0 && name == "KMO") code = int(BMKODBUL(kDryMatterRow));
      }
      if (code > nsonbmkod_) nsonbmkod_ = code;
      Row r = blank_constraint_row();
      set_row_code(r, code);
      r[BMNAME] = text("BMADI");
      r[BMUNIT] = text("BMBIRIM");
      if (!read_number("BMSABIT", "sabit değeri", name, &r[BMFIX]) ||
          !read_number("BMALTLIM", "alt sınırı", name, &r[BMLLIMIT]) ||
          !read_number("BMUSTLIM", "üst sınırı", name, &r[BMULIMIT]))
        return false;
      if (has_koz) r[BMKCOZUM] = text("BMKCOZUM");
      {
        KeepChangedFlags read(f_);
        f_.add_constraint(r);
      }
      bm_rec_.push_back(t_.recno());
    }

    for (std::size_t k = 0; k < f_.constraints.size(); ++k) {
      Row& r = f_.constraints[k].cells;
      const std::string& name = f_.constraints[k].name;
      if (row_code(r) == 0) {
        if (!is_derived(f_.constraints[k].kind)) {
          return fail("\"" + name + "\" besin maddesi tanımlarda bulunamadı! Veri dosyası okunamadı.");
        }
        set_row_code(r, ++nsonbmkod_);
      }
      convert_row(k);
    }
    WEIGHTCONTROL();
    KMOCONTROL();
    return true;
  }

  void convert_row(std::size_t k) {
    Row& r = f_.constraints[k].cells;
    const std::string name = trim(r[BMNAME]);
    const std::string unit = upper_ascii(trim(r[BMUNIT]));
    std::string new_unit;
    if ((name == "ME_KA" || name == "ME_RU") && unit == "KCAL/KG") new_unit = "MCal/Kg";
    else if ((name == "KOLIN" || name == "DEMIR") && unit == "MG/KG") new_unit = "g/Kg";

    if (!new_unit.empty()) {
      f_.constraints[k].unit = new_unit;
      r[BMUNIT] = pad_right(new_unit, 11);
      conv_.push_back(name);
      for (std::size_t c : {BMFIX, BMLLIMIT, BMULIMIT})
        if (!is_blank(r[c])) r[c] = fmt4(MROUND(cell_value(r[c]) / 1000.0, 4));
      // Units and matrix change together, so that no later partial save can
      // write converted limits beside an unconverted matrix (or the reverse).
      f_.mark_changed(Formula::kConstraints);
      f_.mark_changed(Formula::kMatrix);
      return;
    }
    // Energy-to-protein ratios that older layouts wrote in percent. A current
    // file holds them as they are, even above 100.
    if (old_layout_ && (name == "ME_KA/HP" || name == "ME_RU/HP" || name == "ME_KA/SHP" || name == "ME_RU/SHP")) {
      for (std::size_t c : {BMFIX, BMLLIMIT, BMULIMIT}) {
        if (is_blank(r[c])) continue;
        double v = cell_value(r[c]);
        if (v > 100) v = MROUND(v / 100.0, 4);
        r[c] = fmt4(v);
      }
      f_.mark_changed(Formula::kConstraints);
    }
  }

  static constexpr const char* kOldWeightNames[] = {"AĞIRLIK", "Ağırlık", "Ağirlik", "Agirlik",
                                                     "ağirlik", "agırlık", "agirlik"};
  static bool is_old_weight_name(const std::string& n) {
    for (const char* w : kOldWeightNames)
      if (n == w) return true;
    return false;
  }

  void rename_row(std::size_t i, const char* name) { f_.constraints[i].rename(name); }

  void WEIGHTCONTROL() {
    if (f_.find_constraint("AGIRLIK") >= 0) return;
    for (const char* old : kOldWeightNames) {
      long i = f_.find_constraint(old);
      if (i >= 0) {
        rename_row(std::size_t(i), "AGIRLIK");
        return;
      }
    }
  }

  void KMOCONTROL() {
    if (f_.find_constraint("KM") >= 0) return;
    long i = f_.find_constraint("KMO");
    if (i >= 0) rename_row(std::size_t(i), "KM");
  }

  // ---- matrix ----

  bool ACTMATRISOKU() {
    if (!read_file_matrix()) return false;
    return o_.from_reference ? RMATRISDENOKU() : true;
  }

  // The matrix as the data file holds it; false (after the message) when a row has
  // a cell too few or too many.
  bool read_file_matrix() {
    f_.ACFMATRIX.clear();
    std::size_t k = 0;
    for (t_.go_top(); !t_.eof(); t_.skip()) {
      std::string raw = t_.get_text("YMBMAT");
      if (is_blank(raw)) continue;
      std::string s = trim(raw);
      if (s == kParamMarker || s.find("_Bilgileri_") != std::string::npos) break;
      Row row = split_cells(s);
      if (k < f_.constraints.size()) {
        const std::string name = trim(f_.constraints[k].cells[BMNAME]);
        if (!printable(s, name, "matris hücrelerinde", "YMBMAT")) return false;
        // One cell per ingredient: a row a cell short (a lost separator) or long
        // would put every value after it under the wrong ingredient.
        if (row.size() != f_.ingredients.size()) {
          return fail("\"" + name + "\" satırının matris hücre sayısı (" + std::to_string(row.size()) +
                      ") yem maddesi sayısına (" + std::to_string(f_.ingredients.size()) +
                      ") uymuyor! Veri dosyası bozuk, okunamadı.");
        }
        for (const auto& c : conv_)
          if (c == name) {
            row = MATDUZELT(name, std::move(row));
            break;
          }
      }
      f_.ACFMATRIX.push_back(std::move(row));
      ++k;
    }
    return true;
  }

  // False only for a parameter record holding control characters (its texts
  // head the reports).
  bool PRMSOKU() {
    Texts parms;
    for (t_.go_top(); !t_.eof(); t_.skip())
      if (trim(t_.get_text("YMBMAT")) == kParamMarker) break;
    if (!t_.eof()) {
      t_.skip();
      const std::string text = t_.eof() ? std::string() : trim(t_.get_text("YMBMAT"));
      if (has_control_chars(text))
        return fail("Parametre kaydında (YMBMAT) denetim karakteri var! Veri dosyası bozuk, okunamadı.");
      parms = split_cells(text);
    }
    if (parms.size() < PRM_COUNT) parms = default_parameters();
    if (!is_mixer_capacity(parms[PRM_MIXER])) parms[PRM_MIXER] = default_parameters()[PRM_MIXER];
    f_.AFDEFPARMS = parms;
    if (!is_blank(parms[PRM_SAVEDCOST])) f_.NFKCMALIYETI = cell_value(parms[PRM_SAVEDCOST]);
    return true;
  }

  // A matrix with more rows than constraint rows is cut; a short one is completed
  // with blank rows, so the formula always has one matrix row per constraint row
  // and one cell per ingredient (a row read from the file with another number of
  // cells refused the file).
  void normalise_matrix() {
    const std::size_t nb = f_.constraints.size(), ny = f_.ingredients.size();
    if (f_.ACFMATRIX.size() > nb) f_.ACFMATRIX.resize(nb);
    if (nb == 0) return;
    f_.ACFMATRIX.resize(nb);
    for (Row& r : f_.ACFMATRIX) r.resize(ny, blank11());
  }

  // ---- refresh from the reference tables ----

  void remove_constraint(std::size_t i) {
    f_.DELLAKTBMSATS(i + 1);
    if (i < bm_rec_.size()) bm_rec_.erase(bm_rec_.begin() + long(i));
  }

  // 0 cancelled, 1 matched, 2 removed.
  int CHCKBMNAMES(const Texts& fields, const std::string& name, std::size_t i) {
    std::size_t sel = 0;
    const int res = match("Besin Maddelerini Eşleştir", name, fields, &sel);
    if (res == 0) return 0;
    if (res == 2 || sel >= fields.size()) {
      remove_constraint(i);
      return 2;
    }
    f_.constraints[i].rename(fields[sel]);
    f_.mark_changed(Formula::kConstraints);
    return 1;
  }

  int CHCKYMNAMES(const Texts& names, const std::vector<int>& codes, const std::string& name, std::size_t i) {
    std::size_t sel = 0;
    const int res = match("Yem Maddelerini Eşleştir", name, names, &sel);
    if (res == 0) return 0;
    if (res == 2 || sel >= names.size()) {
      f_.DELAKTYMSATS(i + 1);
      return 2;
    }
    FormulaIngredient& g = f_.ingredients[i];
    const int was = row_code(g.cells);
    g.name = names[sel];
    set_row_code(g.cells, codes[sel]);
    g.cells[YMNAME] = pad_right(names[sel], kBmNameWidth);
    follow_source_code(was, codes[sel]);
    f_.mark_changed(Formula::kIngredients);
    return 1;
  }

  // An ingredient's code went from `was` to `now`: its similar ingredients (100
  // above it, and their own similar ones 200 above, ...) follow, so that they
  // keep finding it. One whose new code another ingredient holds already stays
  // where it is, and those above it with it.
  void follow_source_code(int was, int now) {
    if (was == now) return;
    auto holder = [&](int code) -> long {
      for (std::size_t k = 0; k < f_.ingredients.size(); ++k)
        if (row_code(f_.ingredients[k].cells) == code) return long(k);
      return -1;
    };
    for (int step = 100; was + step <= 999 && now + step <= 999; step += 100) {
      const long similar = holder(was + step);
      if (similar < 0 || holder(now + step) >= 0) return;
      set_row_code(f_.ingredients[std::size_t(similar)].cells, now + step);
    }
  }

  // Matrix values of a group or combination row from its own record.
  void GKDSYDNOKU(std::size_t i) {
    if (i >= bm_rec_.size() || i >= f_.ACFMATRIX.size()) return;
    const std::uint32_t here = t_.recno();
    if (t_.go_to(bm_rec_[i]) && !t_.eof()) {
      std::string s = t_.get_text("YMBMAT");
      if (!is_blank(s)) {
        Texts parts = split_cells(trim(s));
        Row& row = f_.ACFMATRIX[i];
        for (std::size_t c = 0; c < parts.size() && c < row.size(); ++c) row[c] = parts[c];
      }
    }
    t_.go_to(here);
  }

  bool OMATSATHES(const std::string& name, std::size_t j) {
    std::string a, b;
    if (!split_ratio(name, &a, &b)) return false;
    long ia = find_ratio_part(f_.constraints, a), ib = find_ratio_part(f_.constraints, b);
    if (ia < 0 || ib < 0) return false;
    Row& row = f_.ACFMATRIX[j];
    for (std::size_t c = 0; c < row.size(); ++c) {
      double den = cell_value(f_.ACFMATRIX[std::size_t(ib)][c]);
      double num = cell_value(f_.ACFMATRIX[std::size_t(ia)][c]);
      double v = (den > 0 && num > 0) ? MROUND(num / den, 4) : 0.0;
      row[c] = fmt4(v);
    }
    return true;
  }

  void cancelled() { failure_ = {"Bilgi...", "Veri dosyası dönüşümü iptal edildi...", MsgIcon::Information}; }

  // The first reason is kept: a lookup that failed because the reference
  // tables could not be read reports their opener's box, not the lookup's.
  bool fail(std::string text) {
    if (failure_.empty()) failure_ = {"Hata...", std::move(text), MsgIcon::Stop};
    return false;
  }

  // Ingredient i keeps the values the file gave it, row by row of the same name.
  void keep_own_column(const Formula& as_read, std::size_t i) {
    const long was = as_read.find_ingredient(f_.ingredients[i].name);
    if (was < 0) return;
    for (std::size_t j = 0; j < f_.constraints.size(); ++j) {
      const long row = as_read.find_constraint(f_.constraints[j].name);
      if (row >= 0 && std::size_t(row) < as_read.ACFMATRIX.size() &&
          std::size_t(was) < as_read.ACFMATRIX[std::size_t(row)].size())
        f_.ACFMATRIX[j][i] = as_read.ACFMATRIX[std::size_t(row)][std::size_t(was)];
    }
  }

  bool RMATRISDENOKU() {
    if (f_.constraints.empty() || f_.ingredients.empty()) return true;
    // The file's own values, for a similar ingredient without its source.
    const Formula as_read = f_;
    f_.ACFMATRIX.assign(f_.constraints.size(), Row(f_.ingredients.size(), blank11()));
    const ReferenceMatrix* ref = refmat();
    if (!ref) return false;

    // Constraint rows the reference matrix lacks.
    Texts ratio_rows;
    for (std::size_t i = 0; i < f_.constraints.size();) {
      const std::string name = f_.constraints[i].name;
      if (ref->field_index(name) >= 0) {
        ++i;
        continue;
      }
      if (f_.constraints[i].kind == RowKind::Ratio) {
        ratio_rows.push_back(name);
      } else if (is_percent(f_.constraints[i].kind)) {
        GKDSYDNOKU(i);
      } else {
        int res = CHCKBMNAMES(ref->fields, name, i);
        if (res == 0) {
          cancelled();
          return false;
        }
        if (res == 2) continue;
      }
      ++i;
    }

    // Ingredients the reference matrix lacks.
    Texts names;
    std::vector<int> codes;
    std::vector<long> records;
    for (std::size_t k = 0; k < ref->records.size(); ++k)
      if (!ref->records[k].YM_ADI.empty()) {
        names.push_back(ref->records[k].YM_ADI);
        codes.push_back(ref->records[k].KOD);
        records.push_back(long(k));
      }
    auto name_pos = [&](const std::string& n) -> long {
      for (std::size_t k = 0; k < names.size(); ++k)
        if (names[k] == n) return long(k);
      return -1;
    };
    for (std::size_t i = 0; i < f_.ingredients.size();) {
      if (row_code(f_.ingredients[i].cells) < 100 && name_pos(f_.ingredients[i].name) < 0) {
        int res = CHCKYMNAMES(names, codes, f_.ingredients[i].name, i);
        if (res == 0) {
          cancelled();
          return false;
        }
        if (res == 2) continue;
      }
      ++i;
    }

    // Prices, stock flags and matrix columns.
    std::vector<long> field_of_row(f_.constraints.size());
    for (std::size_t j = 0; j < f_.constraints.size(); ++j) field_of_row[j] = ref->field_index(f_.constraints[j].name);
    for (std::size_t i = 0; i < f_.ingredients.size(); ++i) {
      // A similar ingredient takes its source's record (found in the formula,
      // then by name), never the record that happens to carry its code less 100.
      const long source = reference_ingredient(f_, i, [&](const std::string& n) { return name_pos(n) >= 0; });
      const long rec = source >= 0 ? records[std::size_t(name_pos(f_.ingredients[std::size_t(source)].name))] : -1;
      if (rec < 0) {
        if (row_code(f_.ingredients[i].cells) > 100) keep_own_column(as_read, i);
        continue;
      }
      const ReferenceIngredient& r = ref->records[std::size_t(rec)];
      // A blank reference price keeps the formula's price (in the open formula
      // and in a set's formula alike).
      if (!is_blank(r.FIATI)) f_.ingredients[i].cells[YMPRICE] = r.FIATI;
      f_.ingredients[i].in_stock = r.STOKDA;
      for (std::size_t j = 0; j < f_.constraints.size(); ++j)
        if (field_of_row[j] >= 0 && std::size_t(field_of_row[j]) < r.values.size())
          f_.ACFMATRIX[j][i] = r.values[std::size_t(field_of_row[j])];
    }

    // Ratio rows from the rows they divide.
    for (const std::string& name : ratio_rows) {
      long j = f_.find_constraint(name);
      if (j < 0) continue;
      if (!OMATSATHES(name, std::size_t(j))) remove_constraint(std::size_t(j));
    }

    // Units.
    const NutrientDefinitions* defs = definitions();
    if (!defs) return false;
    for (FormulaConstraint& c : f_.constraints) {
      const std::string& name = c.name;
      long p = ref->field_index(name);
      if (p >= 0) {
        if (std::size_t(p) < defs->size()) {
          c.cells[BMUNIT] = (*defs)[std::size_t(p)].UNIT;
          c.unit = trim((*defs)[std::size_t(p)].UNIT);
        }
      } else if (c.kind == RowKind::Ratio) {
        c.cells[BMUNIT] = pad_right(kRatioUnit, 11);
        c.unit = kRatioUnit;
      } else if (is_percent(c.kind)) {
        c.cells[BMUNIT] = pad_right("%", 11);
        c.unit = "%";
      }
    }
    return true;
  }
};

} // namespace

namespace reader_testing {
std::function<void(const std::string& table)> loaded;
} // namespace reader_testing

void load_matsource_setting() { reader().MATSOURCEFLAG = trim(read_setting("QENrmdo")) == "1"; }

Row MATDUZELT(const std::string& name, Row row) {
  if (name != "ME_KA" && name != "ME_RU" && name != "KOLIN" && name != "DEMIR") return row;
  for (auto& c : row)
    if (!is_blank(c)) c = fmt4(MROUND(cell_value(c) / 1000.0, 4));
  return row;
}

bool open_data_table(DbfTable& table, const std::filesystem::path& file, OpenOptions options, HeldElsewhere* held) {
  // Where this user can write nothing (a read-only disk, a folder it cannot
  // write), a formula is opened to be read only, as it can be looked at.
  if (!options.read_only && unwritable_folder(file.has_parent_path() ? file.parent_path() : ".") != 0)
    options.read_only = true;
  return open_table_waiting(table, file, options, held);
}

std::string why_not_opened(const DbfTable& table, const std::filesystem::path& file, HeldElsewhere held) {
  return why_table_not_opened(table, file, held);
}

bool read_formula(DbfTable& table, const ReadOptions& options, ReadResult* out) {
  ReadResult r;
  Reader reader(table, options, r.formula);
  if (!reader.run(&r.converted, &r.last_bm_code)) {
    out->failure = reader.failure();
    return false;
  }
  *out = std::move(r);
  return true;
}

APRODIZOLUSTUR::APRODIZOLUSTUR(WindowHandle owner, DbfTable& table, OpenFormula& m, ReaderState& rs) {
  ReadOptions o;
  o.owner = owner;
  o.from_reference = rs.MATSOURCEFLAG;
  ReadResult r;
  if (!read_formula(table, o, &r)) {
    RESULT = 0;
    failure = r.failure;
    return;
  }
  Formula& f = r.formula;
  m.ingredients = std::move(f.ingredients);
  m.constraints = std::move(f.constraints);
  m.ACFMATRIX = std::move(f.ACFMATRIX);
  m.AFDEFPARMS = std::move(f.AFDEFPARMS);
  if (f.NFKCMALIYETI != 0) m.NFKCMALIYETI = f.NFKCMALIYETI;
  m.copy_changed(f);
  rs.ACONVBMNAME = std::move(r.converted);
  rs.NSONBMKOD = r.last_bm_code;
  RESULT = 1;
}

} // namespace zeva::formula
