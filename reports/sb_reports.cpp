#include "reports/sb_reports.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <system_error>

#include "platform/atomic_file.h"
#include "common/file_functions.h"
#include "common/report_file.h"
#include "common/text_numbers.h"
#include "formula/formula_model.h"
#include "optimizer/catalogue.h"
#include "optimizer/set_table.h"
#include "reports/pdf_report.h"

namespace zeva::reports {

namespace {

using formula::LimitKind;
using formula::RowKind;

std::string code_text(long code) { return std::to_string(code); }

std::string units(const SolveView& v) { return v.params.CPBIRIX + "/" + v.params.CABIRIX; }

// What the formula's money is multiplied by to be in the report's units.
double money_factor(const SolveView& v) {
  if (v.price_currency.empty() && v.price_weight.empty()) return 1;
  return optimizer::price_conversion(optimizer::cost_units(v.price_currency, v.price_weight),
                                     optimizer::cost_units(v.params.CPBIRIX, v.params.CABIRIX))
      .value_or(1);
}

double capacity(const SolveView& v) { return text_to_number(trim(v.params.CMCAPAX)); }

std::string shadow_text(double s) { return formula::shadow_price_text(MROUND(s, 4)); }

// Violation mark of a value against a limit of the given kind; never with an optimum.
bool breaks(bool optimum, LimitKind kind, double value, double limit, int decimals) {
  return !optimum && formula::limit_broken(kind, value, limit, decimals);
}

// The section of a solve without optimum: the rows of the limits its values break.
std::vector<std::string> broken_limits_lines(const std::vector<std::string>& rows) {
  std::vector<std::string> out{blanks(8) + "§ KARŞILANAMAYAN SINIRLIKLAR:"};
  if (rows.empty()) {
    out.push_back(blanks(10) + "Sınırlıklar tek tek değil, birlikte karşılanamıyor.");
    return out;
  }
  out.push_back(blanks(10) + rule(50));
  out.push_back(blanks(14) + centre("Sınırlık", 25) + " Sınırlık " + centre("İstenen", 11));
  out.push_back(blanks(10) + "Kod " + centre("Adı", 25) + " " + centre("Tipi", 8) + " " + centre("Değer", 11));
  out.push_back(blanks(10) + rule(3) + " " + rule(25) + " " + rule(8) + " " + rule(11));
  for (const std::string& r : rows) out.push_back(r);
  out.push_back(blanks(10) + rule(50));
  out.push_back(blanks(10) + "Bulunan miktarlar bir karışım değildir; formül için kullanılamaz.");
  return out;
}

class DetailedWriter {
public:
  DetailedWriter(const SolveView& v, const ReportClock& c) : v_(v), clock_(c) {}
  ReportText build();
  // The broken-limit section alone.
  std::vector<std::string> broken_section() {
    money_ = money_factor(v_);
    for (const ReportColumn& c : v_.columns) X_.push_back(c.basic ? c.value : 0.0);
    limits();
    return broken_limits_lines(broken_);
  }

private:
  void title();
  void producer();
  bool state();
  void chosen();
  void not_chosen();
  void limits();
  void constraint_row(std::size_t i);
  void ending();
  void broken_limits();

  // Row of the first row of that name, or -1; ratio parts match on their first 12 characters.
  long first_named(const std::string& name) const;
  long scan_part(const std::string& part) const;
  double dot14(const std::vector<double>& coef) const { return formula::row_value(coef, X_); }
  std::string display_name(const std::string& name) const;
  std::string limit_rule() const { return blanks(14) + rule(v_.saved ? 58 : 70); }

  const SolveView& v_;
  ReportClock clock_;
  ReportText out_;
  std::vector<double> X_;
  std::size_t basic_ = 0;
  double cost_ = 0;
  double money_ = 1;  // the formula's prices in the report's units
  std::vector<std::string> ratio_lines_;
  std::vector<std::string> broken_;  // the marked limits: code, name, type and limit
  std::vector<std::pair<std::size_t, std::string>> groups_, combs_;
};

long DetailedWriter::first_named(const std::string& name) const {
  for (std::size_t i = 0; i < v_.rows.size(); ++i)
    if (v_.rows[i].name == name) return long(i);
  return -1;
}

long DetailedWriter::scan_part(const std::string& part) const {
  return formula::find_ratio_part(part, v_.rows.size(), [&](std::size_t i) {
    return formula::RatioPartCandidate{&v_.rows[i].name, v_.rows[i].row_kind == RowKind::Ratio};
  });
}

std::string DetailedWriter::display_name(const std::string& name) const {
  for (std::size_t i = 0; i < v_.bm_names.size(); ++i)
    if (v_.bm_names[i] == name) return name + "," + (i < v_.bm_units.size() ? v_.bm_units[i] : std::string());
  return name;
}

void DetailedWriter::title() {
  out_.centred(kProgramLine);
  out_.centred(kProgramTitle);
  out_.centred("Tarih: " + clock_.date + "  Saat: " + clock_.time);
  out_.line();
}

void DetailedWriter::producer() {
  std::vector<std::string> lines = v_.producer_lines;
  if (!lines.empty()) {
    if (lines.size() >= 4) lines[3] = left(lines[3], 35) + " Hazırlayan: " + rtrim(v_.params.CHAZIRX);
    out_.line(blanks(8) + "§ ÜRETİCİ DETAYI (İşletme-Karma Yem):");
    for (const std::string& l : lines) out_.line(blanks(10) + l);
    out_.line();
    return;
  }
  std::string name = PROBFILENAME_SB(v_.data_file);
  out_.line(blanks(5) + "§ DOSYA: Veri Dosyasi..: " + name + ".QXD");
  out_.line(blanks(14) + "Rapor Dosyası.: " + name + ".TXT");
  out_.line(blanks(14) + "Veri/Rapor Dosyası Dizini: " + PROBFILEDIR_SB(v_.data_file, v_.data_folder));
  out_.line();
  out_.line(blanks(5) + "§ ŞİRKET ADI: " + rtrim(v_.params.CSKADIX));
  out_.line(blanks(5) + "§ KARMA YEM ADI: " + rtrim(v_.params.CKYADIX));
  out_.line(blanks(5) + "§ HAZIRLAYAN: " + rtrim(v_.params.CHAZIRX));
  out_.line();
}

// False when there is nothing more to report (a saved-solution view without one).
bool DetailedWriter::state() {
  if (v_.saved) {
    if (!v_.has_solution) {
      out_.line(blanks(8) + "§ ÇÖZÜM DURUMU: Kayıtlı çözüm yok.");
      out_.line(blanks(10) + "Bu formülün veri dosyasında kayıtlı bir çözüm bulunmuyor...");
      return false;
    }
    out_.line(blanks(8) + "§ ÇÖZÜM DURUMU: Kayıtlı Çözüm.");
  } else if (v_.optimum) {
    out_.line(blanks(8) + "§ ÇÖZÜM DURUMU: Çözüm Optimum.");
  } else if (v_.uncertain) {
    out_.line(blanks(8) + optimizer::kUncertainStatus);
    out_.line(blanks(10) + optimizer::kUncertainEnding);
  } else {
    out_.line(blanks(8) + "§ ÇÖZÜM DURUMU: Optimum Çözüm Bulunamadı.");
    out_.line(blanks(10) + "Sınırlık ve imkanlari kontrol ediniz...");
    out_.line();
    return true;
  }
  out_.line();
  out_.line(blanks(8) + "§ MALİYET DURUMU: Birim Maliyet = " + num_plain(MROUND(cost_, 3), 3) + " " + units(v_));
  out_.line();
  return true;
}

void DetailedWriter::chosen() {
  const std::string unit = v_.params.CABIRIX;
  const double cap = capacity(v_);
  out_.line(blanks(8) + (v_.saved ? "§ KAYITLI ÇÖZÜM:" : "§ MEVCUT ÇÖZÜM:"));
  out_.line(blanks(10) + "a) Seçilen Yem Maddeleri:");
  out_.line(blanks(10) + rule(64));
  out_.line(blanks(14) + centre("Yem Maddesi", 25) + " " + centre("Fiyat,", 11) + " " +
            centre(v_.saved ? "K.Çözüm" : "Çözüm", 11) + " " + centre("Mikser", 10));
  out_.line(blanks(10) + "Kod " + centre("Adı", 25) + " " + centre(units(v_), 11) + " " + centre("%", 11) + " " +
            centre("Girişi," + unit, 10));
  out_.line(blanks(10) + rule(3) + " " + rule(25) + " " + rule(11) + " " + rule(11) + " " + rule(10));
  double pct = 0, mix = 0;
  for (std::size_t k = 0; k < v_.columns.size(); ++k) {
    if (!(X_[k] > 0)) continue;
    const ReportColumn& c = v_.columns[k];
    pct += X_[k] * 100;
    mix += X_[k] * cap;
    out_.line(blanks(10) + right(code_text(c.code), 3) + " " + left(c.name, 25) + " " + num(c.price * money_, 11, 3) +
              " " + num(X_[k] * 100, 11, 3) + " " + num(X_[k] * cap, 10, 2));
  }
  out_.line(blanks(10) + rule(64));
  out_.line(blanks(14) + left("TOPLAM:", 25) + blanks(8) + left("-", 4) + " " + num(MROUND(pct, 3), 11, 3) + " " +
            num(MROUND(mix, 2), 10, 2));
  out_.line(blanks(10) + rule(64));
}

void DetailedWriter::not_chosen() {
  if (v_.saved || basic_ == v_.columns.size()) return;
  out_.line();
  out_.line(blanks(10) + "b) Seçilmeyen Yem Maddeleri:");
  out_.line(blanks(10) + rule(64));
  out_.line(blanks(14) + centre("Yem Maddesi", 25) + " " + centre("Fiyat,", 11) + blanks(15) + "Azami**");
  out_.line(blanks(10) + "Kod " + centre("Adı", 25) + " " + centre(units(v_), 11) + " " + centre("GİMFD*", 11) + " " +
            centre("Fiyatı", 11));
  out_.line(blanks(10) + rule(3) + " " + rule(25) + " " + rule(11) + " " + rule(11) + " " + rule(10));
  for (const ReportColumn& c : v_.columns) {
    if (c.basic) continue;
    double a = std::fabs(c.reduced_cost);
    std::string h = formula::entering_price_text(MROUND((c.working_cost() - a) * money_, 3), 10);
    out_.line(blanks(10) + right(code_text(c.code), 3) + " " + left(c.name, 25) + " " + num(c.price * money_, 11, 3) +
              " " + num(-a * money_, 11, 3) + " " + h);
  }
  out_.line(blanks(10) + rule(64));
}

void DetailedWriter::constraint_row(std::size_t i) {
  const ReportRow& row = v_.rows[i];
  const std::string& N = row.name;
  const RowKind kind = row.row_kind;
  const bool percent = formula::is_percent(kind);
  double value = 0, activity = 0;
  if (kind == RowKind::Ratio) {
    std::string top, bottom;
    formula::split_ratio(N, &top, &bottom);
    long a = scan_part(top), d = scan_part(bottom);
    if (a >= 0 && d >= 0) {
      double num_ = dot14(v_.rows[std::size_t(a)].coef), den = dot14(v_.rows[std::size_t(d)].coef);
      value = den != 0 ? num_ / den : 0;
    }
  } else {
    const ReportRow& src = v_.rows[std::size_t(first_named(N))];
    if (kind == RowKind::Combination) {
      const formula::CombinationValue c = formula::combination_value(src.coef, X_);
      value = c.share;
      activity = c.activity;
    } else {
      value = dot14(src.coef);
    }
    if (percent) value *= 100;
  }

  std::string lim_text = blanks(11), val_text, shadow = right("-    ", 11);
  std::optional<double> L = row.limit;
  if (L && percent) *L *= 100;
  if (percent) val_text = num(MROUND(value, 3), 11, 3);
  else val_text = num(MROUND(value, 4), 11, 4);
  bool mark = false;
  if (L) {
    lim_text = percent ? num(*L, 11, 3) : num(*L, 11, 4);
    shadow = row.shadow ? shadow_text(*row.shadow * money_) : right("-    ", 11);
    if (kind == RowKind::Combination) {
      // Held at 0 in the programme; the members' total answers for the entered limit.
      mark = breaks(v_.optimum, LimitKind::Fixed, activity, 0, 4) ||
             (row.combination_limit &&
              breaks(v_.optimum, row.combination_kind, value, *row.combination_limit * 100, 4));
    } else {
      mark = breaks(v_.optimum, row.kind, value, *L, 4);
    }
  } else {
    lim_text = right("-    ", 11);
  }
  // A combination row asks for its members' total: the value it was entered with.
  if (kind == RowKind::Combination)
    lim_text = row.combination_limit ? num(*row.combination_limit * 100, 11, 3) : right("-    ", 11);

  if (mark)
    broken_.push_back(blanks(10) + right(code_text(row.code), 3) + " " + left(display_name(N), 25) + " " +
                      centre(row.type, 8) + " " + right(lim_text, 11));
  std::string line = blanks(10) + right(code_text(row.code), 3) + (mark ? "*" : " ") + left(display_name(N), 25) +
                     " " + centre(row.type, 8) + " " + right(lim_text, 11) + " " + right(val_text, 11);
  if (!v_.saved) line += " " + shadow;
  if (kind == RowKind::Ratio) ratio_lines_.push_back(line);
  else if (kind == RowKind::Group) groups_.emplace_back(i, line);
  else if (kind == RowKind::Combination) combs_.emplace_back(i, line);
  else out_.line(line);
}

void DetailedWriter::limits() {
  const bool saved = v_.saved;
  out_.line();
  out_.line(blanks(8) + "§ SINIRLIKLAR:");
  out_.line(blanks(10) + rule(saved ? 62 : 74));
  out_.line(blanks(14) + centre("Sınırlık", 25) + " Sınırlık " + centre("İstenen", 11) + " Hesaplanan" +
            (saved ? "" : blanks(4) + "Gölge***"));
  out_.line(blanks(10) + "Kod " + centre("Adı", 25) + " " + centre("Tipi", 8) + " " + centre("Değer", 11) + " " +
            centre("Değer", 11) + (saved ? "" : " " + centre("Fiyat", 11)));
  out_.line(blanks(10) + "--- " + rule(saved ? 58 : 70));
  out_.line(blanks(14) + "Besin Maddesi:");
  out_.line(blanks(14) + rule(25) + " " + rule(8) + " " + rule(11) + " " + rule(11) + (saved ? "" : " " + rule(11)));
  for (std::size_t i = 0; i < v_.constraint_rows && i < v_.rows.size(); ++i) constraint_row(i);
  out_.line(limit_rule());

  if (!ratio_lines_.empty()) {
    out_.line();
    out_.line(blanks(14) + "Besin Maddesi Oranı:");
    out_.line(limit_rule());
    for (const std::string& l : ratio_lines_) out_.line(l);
    out_.line(limit_rule());
  }

  // Ingredient limits: the rows after the constraint rows that belong to a column.
  bool limit_block = false;
  for (std::size_t i = v_.constraint_rows; i < v_.rows.size(); ++i) {
    const ReportRow& row = v_.rows[i];
    if (row.column < 0 || std::size_t(row.column) >= v_.columns.size()) continue;
    if (!limit_block) {
      out_.line();
      out_.line(blanks(14) + "Yem Maddesi (%):");
      out_.line(limit_rule());
      limit_block = true;
    }
    const ReportColumn& c = v_.columns[std::size_t(row.column)];
    double x = X_[std::size_t(row.column)];
    double L = row.limit.value_or(0);
    bool mark = row.limit && breaks(v_.optimum, row.kind, x, L, 5);
    if (mark)
      broken_.push_back(blanks(10) + right(code_text(c.code), 3) + " " + left(row.name + " (%)", 25) + " " +
                        centre(row.type, 8) + " " + num(L * 100, 11, 3));
    std::string line = blanks(10) + right(code_text(c.code), 3) + (mark ? "*" : " ") + left(row.name, 25) + " " +
                       centre(row.type, 8) + " " + num(L * 100, 11, 3) + " " + num(MROUND(x * 100, 3), 11, 3);
    if (!v_.saved) line += " " + (row.shadow ? shadow_text(*row.shadow * money_) : right("-    ", 11));
    out_.line(line);
  }
  if (limit_block) out_.line(limit_rule());

  if (!groups_.empty()) {
    out_.line();
    out_.line(blanks(14) + "Yem Maddesi Grubu (%):");
    out_.line(limit_rule());
    std::vector<std::string> seen;
    for (std::size_t e = 0; e < groups_.size(); ++e) {
      const std::string& name = v_.rows[groups_[e].first].name;
      if (std::find(seen.begin(), seen.end(), name) == seen.end()) {
        seen.push_back(name);
        const ReportRow& g = v_.rows[std::size_t(first_named(name))];
        for (std::size_t k = 0; k < v_.columns.size() && k < g.coef.size(); ++k)
          if (g.coef[k] == 1.0)
            out_.line(blanks(10) + right(code_text(v_.columns[k].code), 3) + " " + left(v_.columns[k].name, 25) +
                      blanks(22) + num(X_[k] * 100, 11, 3));
        out_.line(limit_rule());
      }
      out_.line(groups_[e].second);
      if (e + 1 < groups_.size()) out_.line(limit_rule());
    }
    if (limit_block) out_.line(limit_rule());
  }

  if (!combs_.empty()) {
    out_.line();
    out_.line(blanks(14) + "Yem Maddesi Kombinasyonu (%):");
    out_.line(limit_rule());
    std::vector<std::string> seen;
    for (const auto& entry : combs_) {
      const std::string& name = v_.rows[entry.first].name;
      if (std::find(seen.begin(), seen.end(), name) == seen.end()) {
        seen.push_back(name);
        const ReportRow& r = v_.rows[std::size_t(first_named(name))];
        std::vector<std::size_t> members;
        std::vector<std::string> factors;
        for (std::size_t k = 0; k < v_.columns.size() && k < r.coef.size(); ++k)
          if (r.coef[k] != 0) {
            members.push_back(k);
            factors.push_back(right(std::to_string(long(std::trunc(std::fabs(r.coef[k])))), 2));
          }
        for (std::size_t m = 0; m < members.size(); ++m) {
          // Each member shows its own part of the proportion, which the row keeps on the other member.
          std::size_t f = members.size() == 2 ? 1 - m : m;
          std::size_t k = members[m];
          out_.line(blanks(10) + right(code_text(v_.columns[k].code), 3) + " " + left(v_.columns[k].name, 25) +
                    blanks(11) + right("(" + factors[f] + ")" + blanks(3), 11) + num(X_[k] * 100, 11, 3));
        }
        out_.line(limit_rule());
      }
      out_.line(entry.second);
      out_.line(limit_rule());
    }
  }
}

void DetailedWriter::ending() {
  if (!v_.saved) {
    if (basic_ != v_.columns.size()) {
      out_.line(blanks(14) + "*Giriş İçin Marjinal Fiyat Değişikliği.");
      out_.line(blanks(14) + "**Bir yem maddesinin, formüle girebilmesi için, satın alınabileceği maksimum fiyat.");
    }
    out_.line(blanks(14) + "***Sınırlık değerinde bir birim değişikliğe karşılık formül maliyetindeki değişiklik.");
  }
  out_.line();
  out_.centred("<>");
}

// The limits the last values break, with what each asks for; the values themselves are not shown.
void DetailedWriter::broken_limits() {
  ReportText marks;
  std::swap(out_, marks);
  limits();  // marks the broken rows
  std::swap(out_, marks);
  for (const std::string& l : broken_limits_lines(broken_)) out_.line(l);
}

ReportText DetailedWriter::build() {
  money_ = money_factor(v_);
  for (const ReportColumn& c : v_.columns) {
    X_.push_back(c.basic ? c.value : 0.0);
    if (c.basic) {
      ++basic_;
      if (c.value != 0) cost_ += c.working_cost() * money_ * c.value;
    }
  }
  title();
  producer();
  const bool more = state();
  if (more && !v_.saved && !v_.optimum) {
    // The values a solve without optimum ended with are no feed to mix: only
    // the limits they break are shown.
    broken_limits();
    out_.line();
    out_.centred("<>");
  } else if (more) {
    chosen();
    not_chosen();
    limits();
    ending();
  } else {
    out_.line();
    out_.centred("<>");
  }
  return out_;
}

std::string date_line(const ReportClock& c) { return "Tarih: " + c.date + " - " + "Saat: " + c.time; }

} // namespace

ReportText detailed_report(const SolveView& view, const ReportClock& clock) {
  return DetailedWriter(view, clock).build();
}

SummaryTexts::SummaryTexts(std::string title_text, std::string date)
    : title(std::move(title_text)), date_line(std::move(date)) {
  report.centred(kProgramLine);
  report.centred(title);
  report.centred(date_line);
  report.line();
}

SummaryTexts summary_report(const SolveView& v, const ReportClock& clock) {
  SummaryTexts s(trim(v.params.CSKADIX), date_line(clock));
  ReportText& t = s.report;
  ReportText& p = s.pdf;
  auto both = [&](const std::string& l) { s.both(l); };

  std::vector<std::string> lines = v.producer_lines;
  if (lines.size() >= 4) lines[3] = left(lines[3], 35) + " Hazırlayan: " + trim(v.params.CHAZIRX);
  if (!lines.empty()) {
    both(blanks(5) + "§ ÜRETİCİ DETAYI:");
    for (const std::string& l : lines) both(blanks(7) + l);
  } else {
    both(blanks(7) + "Karma Yem Adı: " + trim(v.params.CKYADIX));
    both(blanks(7) + "Hazırlayan: " + trim(v.params.CHAZIRX));
  }
  both("");
  if (!v.saved && !v.optimum) {
    // The shares of a solve without optimum are no feed to mix: the limits they break instead
    // (an ending the optimizer could not certify has none to name).
    both(blanks(5) + (v.uncertain ? optimizer::kUncertainStatus : "§ ÇÖZÜM DURUMU: Optimum Çözüm Bulunamadı."));
    both(blanks(7) + (v.uncertain ? optimizer::kUncertainEnding : "Sınırlık ve imkanlari kontrol ediniz..."));
    both("");
    if (!v.uncertain)
      for (const std::string& l : DetailedWriter(v, clock).broken_section()) both(l.substr(std::min<std::size_t>(3, l.size())));
  } else if (v.saved && !v.has_solution) {
    both(blanks(5) + "§ KAYITLI ÇÖZÜM: Bu formülün veri dosyasında kayıtlı bir çözüm bulunmuyor...");
  } else {
    const double cap = capacity(v);
    both(blanks(5) + (v.saved ? "§ KAYITLI ÇÖZÜM SONUÇLARI:" : "§ ÇÖZÜM SONUÇLARI:"));
    both(blanks(7) + rule(52));
    both(blanks(11) + centre("Yem Maddesi", 25) + " " + centre(v.saved ? "K.Çözüm" : "Çözüm", 11) + " " +
         centre("Mikser", 10));
    both(blanks(7) + right("Kod", 3) + " " + centre("Adı", 25) + " " + centre("%", 11) + " " + centre("Girişi", 10));
    both(blanks(7) + rule(3) + " " + rule(25) + " " + rule(11) + " " + rule(10));
    double S = 0, M = 0;
    for (const ReportColumn& c : v.columns) {
      double x = c.basic ? c.value : 0.0;
      if (!(x > 0)) continue;
      S += x;
      M += x * cap;
      both(blanks(7) + right(code_text(c.code), 3) + " " + left(c.name, 25) + " " + num(MROUND(x * 100, 3), 11, 3) +
           " " + num(MROUND(x * cap, 2), 10, 2));
    }
    both(blanks(7) + rule(52));
    both(blanks(11) + left("TOPLAM:", 25) + " " + num(MROUND(S * 100, 3), 11, 3) + " " + num(MROUND(M, 2), 10, 2));
    both(blanks(7) + rule(52));
  }
  t.line();
  t.centred("<>");
  p.centred("<>");
  return s;
}

std::filesystem::path report_file_for(const SolveView& v) {
  if (v.data_file.empty()) return std::filesystem::path(v.data_folder) / (PROBFILENAME_SB(v.data_file) + ".TXT");
  return PROBFILEBASE_SB(v.data_file) + ".TXT";
}

bool write_detailed_report(const SolveView& view, const ReportClock& clock, Notice* failure) {
  return RFILEANDTEXT(report_file_for(view), detailed_report(view, clock).text(), failure);
}

bool write_summary_report(const SolveView& view, const ReportClock& clock, const std::filesystem::path& data_root,
                          Notice* failure) {
  report_state().APDFCHAPTERS.clear();
  SummaryTexts s = summary_report(view, clock);
  report_state().APDFCHAPTERS.title = s.title;
  report_state().APDFCHAPTERS.date_line = s.date_line;
  switch (view.params.NFORMAT) {
  case ReportFormat::Text:
    return RFILEANDTEXT(report_file_for(view), s.report.text(), failure);
  case ReportFormat::Pdf: {
    std::error_code ec;
    if (pdf_out_folder(data_root, &ec).empty()) return false;
    std::filesystem::path file = pdf_text_file(data_root);
    if (!write_file_atomically(file, s.pdf.text())) return false;
    report_state().APDFCHAPTERS.chapter_title = view.saved ? kSavedSummaryChapter : kSummaryChapter;
    report_state().APDFCHAPTERS.text_file = file;
    report_state().APDFCHAPTERS.has_chapter = true;
    return true;
  }
  case ReportFormat::None:
    break;
  }
  return false;
}

} // namespace zeva::reports
