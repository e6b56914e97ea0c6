#include "formula/set_file.h"

#include "common/folder_set.h"
#include "common/text_numbers.h"
#include "formula/data_file.h"
#include "formula/production_amount.h"
#include "formula/text_util.h"

#include <cstdio>
#include <system_error>

namespace zeva::formula {

namespace fs = std::filesystem;

TableStructure MB_DFILESTRUCT() {
  return {{"KNAME", 'C', 15, 0}, {"PAMOUNT", 'C', 11, 0}, {"DFPAN", 'C', 50, 0}, {"DESCRI", 'C', 20, 0}};
}

bool CREATE_MB_DATAFILE(const fs::path& cFile, Notice* failure) {
  const auto fail = [failure](std::string text) {
    if (failure) *failure = {"Hata...", std::move(text), MsgIcon::Stop};
    return false;
  };
  if (!DbfTable::create(cFile, MB_DFILESTRUCT())) return fail("Dosya oluşturma başarısız...");
  DbfTable t;
  if (!t.open(cFile, OpenOptions{false, false}))
    return fail(cFile.filename().string() + " çoklu karma veri dosyası açılamadı...");
  if (!t.append()) {
    t.close();
    return fail("Kayıt ekleme başarısız...");
  }
  t.commit();
  t.close();
  return true;
}

bool is_production_amount(const std::string& text) {
  const std::string amount = trim(text);
  return is_text_number(amount) && text_to_number(amount) > 0;
}

void READSETDATA(SetState& s, DbfTable& t, const NoticeFn& tell) {
  s.AMBSETDATA.clear();
  s.CMBSETTANIM = kNoDescription;
  const bool has_descri = t.field_pos("DESCRI") > 0;
  double tons = 0;  // the amounts taken so far
  for (t.go_top(); !t.eof(); t.skip()) {
    if (t.deleted()) continue;
    SetRow row;
    row.KNAME = trim(t.get_text("KNAME"));
    row.PAMOUNT = trim(t.get_text("PAMOUNT"));
    row.DFPAN = trim(t.get_text("DFPAN"));
    if (row.KNAME.empty() || row.PAMOUNT.empty() || row.DFPAN.empty()) continue;
    if (!is_production_amount(row.PAMOUNT)) {
      if (tell)
        tell({"Uyarı...",
              row.KNAME + " formülünün üretim miktarı (" + row.PAMOUNT +
                  ") geçersiz: sıfırdan büyük bir sayı olmalıdır. Formül sete alınmadı.",
              MsgIcon::Exclamation});
      continue;
    }
    if (const std::string too_large = amount_too_large(row.KNAME, row.PAMOUNT, tons); !too_large.empty()) {
      if (tell) tell({"Uyarı...", too_large + " Formül sete alınmadı.", MsgIcon::Exclamation});
      continue;
    }
    tons += text_to_number(row.PAMOUNT);
    if (t.recno() == 1 && has_descri) {
      std::string d = trim(t.get_text("DESCRI"));
      s.CMBSETTANIM = d.empty() ? kNoDescription : d;
    }
    Notice refused;
    fs::path p = resolve_data_file(row.DFPAN, &refused);
    std::error_code ec;
    if (p.empty()) {
      if (tell) tell(refused);
      row.missing = true;
    } else if (!fs::exists(p, ec)) {
      if (tell) tell({"Dikkat...", p.filename().string() + " Formül dosyası yok!", MsgIcon::Information});
      row.missing = true;
    }
    s.AMBSETDATA.push_back(std::move(row));
  }
}

namespace {

bool write_rows(const SetState& s, DbfTable& t) {
  const bool has_descri = t.field_pos("DESCRI") > 0;
  if (!(t.reccount() == 0 ? t.append() : t.go_top())) return false;
  const std::size_t n = s.AMBSETDATA.size();
  std::string descri = s.CMBSETTANIM.empty() ? kNoDescription : s.CMBSETTANIM;
  for (std::size_t i = 0; i < n; ++i) {
    const SetRow& r = s.AMBSETDATA[i];
    if (t.deleted()) t.recall();
    bool ok = t.put_text("KNAME", r.KNAME) && t.put_text("PAMOUNT", r.PAMOUNT) && t.put_text("DFPAN", r.DFPAN);
    if (ok && has_descri) ok = t.put_text("DESCRI", i == 0 ? descri : std::string());
    if (!ok || !t.skip()) return false;
    if (t.eof() && i + 1 < n && !t.append()) return false;
  }
  bool marked = false;
  while (!t.eof()) {
    if (!t.delete_record() || !t.skip()) return false;
    marked = true;
  }
  if (marked && !t.pack()) return false;
  return t.commit();
}

} // namespace

bool DOSAVE(const SetState& set, DbfTable& set_file, FileGuard* guard, const FileGuard::OverwriteChanged& overwrite,
            Notice* failure) {
  const fs::path file = set_file.path();
  const OpenOptions opts{set_file.is_shared(), set_file.is_read_only()};
  set_file.close();
  TableStatus st;
  auto write = [&] { return replace_table_file(file, TableStart::Copy, MB_DFILESTRUCT(),
                                     [&](DbfTable& t) { return write_rows(set, t); }, &st);
  };
  const bool ok = guarded_save(file, guard, overwrite, write, st, failure);
  set_file.open(file, opts);
  return ok;
}

std::optional<std::vector<std::shared_ptr<SFD_MANUPLATION>>> READFASOBJARR(SetState& set, WindowHandle oOwner,
                                                                           const SkipUnreadable& skip,
                                                                           const ObjectReuse& reuse,
                                                                           const ConfirmConversion& confirm) {
  std::vector<std::shared_ptr<SFD_MANUPLATION>> result;
  auto& rows = set.AMBSETDATA;
  for (std::size_t i = 0; i < rows.size();) {
    const SetRow& row = rows[i];
    if (row.missing) {
      auto placeholder = std::make_shared<SFD_MANUPLATION>(oOwner);
      placeholder->SFKOD = row.KNAME;
      placeholder->set_missing(true);
      result.push_back(std::move(placeholder));
      ++i;
      continue;
    }
    if (auto kept = reuse ? reuse(row) : nullptr) {
      result.push_back(std::move(kept));
      ++i;
      continue;
    }
    auto obj = std::make_shared<SFD_MANUPLATION>(oOwner, row.DFPAN, row.KNAME, confirm);
    if (obj->RESULT == 1) {
      result.push_back(std::move(obj));
      ++i;
      continue;
    }
    const std::string text = row.KNAME + "(" + row.DFPAN + ") Kod'lu formül okunamadı!\r\n\r\nBuna rağmen, devam edilsin mi?";
    if (!skip || !skip(obj->failure, text)) return std::nullopt;
    rows.erase(rows.begin() + long(i));
  }
  return result;
}

bool KCOZUMVARMI(const SFD_MANUPLATION& o) {
  for (const FormulaIngredient& g : o.ingredients)
    if (g.cells.size() > YMKCOZUM && !is_blank(g.cells[YMKCOZUM])) return true;
  return false;
}

void RESETSFOBJECT(SetState& set, OpenFormula& model, WindowHandle oOwner, std::size_t nIndex,
                   const std::string& cCode) {
  auto obj = std::make_shared<SFD_MANUPLATION>(oOwner);
  obj->copy_from_model(model);
  obj->SFKOD = cCode;
  obj->mark_object_changed();
  auto& objs = set.AFASOBJARR;
  if (nIndex == 0) nIndex = 1;
  // The rebuilt formula stands for the same file as it was read.
  if (nIndex <= objs.size() && objs[nIndex - 1]) obj->set_read_identity(objs[nIndex - 1]->read_identity());
  if (nIndex > objs.size()) objs.resize(objs.size() + 1);
  objs[std::min(nIndex, objs.size()) - 1] = std::move(obj);
  model.set_object_current();
  set.mark_changed();
}

Texts GETCBARRAY(const SetState& set) {
  Texts list{kAllFormulas};
  const auto& rows = set.AMBSETDATA;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].KNAME.empty()) continue;
    char num[32];
    std::snprintf(num, sizeof num, "%2zu", i + 1);
    list.push_back(std::string(num) + ".- " + rows[i].KNAME);
  }
  return list;
}

std::size_t GETSFKODPOS(const SetState& set, const std::string& cCode) {
  const auto& rows = set.AMBSETDATA;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].KNAME == cCode) return i + 1;
  return 0;
}

bool write_changed_formulas(SetState& s, const NoticeFn& tell, const FileGuard::OverwriteChanged& overwrite) {
  bool all = true;
  for (std::size_t i = 0; i < s.AFASOBJARR.size() && i < s.AMBSETDATA.size(); ++i) {
    auto& obj = s.AFASOBJARR[i];
    if (!obj || !obj->LFDEG() || obj->missing()) continue;
    bool ok = obj->SFDATAFOPEN(s.AMBSETDATA[i].DFPAN) && obj->PROBDBFUPDATE(overwrite);
    obj->close_table();
    if (!ok && tell && !obj->failure.empty()) tell(obj->failure);
    if (ok) obj->clear_object_changed();
    all = all && ok;
  }
  if (all) s.mark_written();
  return all;
}

void QENDEFAULTS() {
  const fs::path& prog = folder_set().PROGFOLDER;
  if (prog.empty()) return;
  std::error_code ec;
  if (fs::current_path(ec) != prog) fs::current_path(prog, ec);
}

} // namespace zeva::formula
