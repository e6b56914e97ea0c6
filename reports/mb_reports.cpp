/*
 * Builds the reports of a formula set: one report over all the set's formulas, plus a detailed and
 * a summary report for each formula. Each builder reads a view struct and writes lines one at a
 * time into a ReportText, or into a SummaryTexts that pairs the text report with a PDF text. Most
 * column widths are computed from the figures before any line is written. The write functions
 * first clear the shared report_state().APDFCHAPTERS and store the title and date line there. They
 * then either write the text file through RFILEANDTEXT, or write the PDF text and record it as the
 * chapter. So a report must be built after that clear and before the chapter is recorded.
 */
#include "reports/mb_reports.h"

#include <algorithm>
#include <functional>
#include <system_error>

#include "platform/atomic_file.h"
#include "common/file_functions.h"
#include "common/folder_set.h"
#include "common/report_file.h"
#include "common/text_numbers.h"
#include "optimizer/catalogue.h"
#include "formula/set_document.h"
#include "reports/pdf_report.h"

namespace zeva::reports {

namespace {

// Cells of a set-wide row.
constexpr std::size_t kCode = 0, kName = 1, kPrice = 2, kCurrent = 6, kSaved = 10, kSavedDiff = 11, kCurrentCost = 12,
                      kSavedCost = 13;

// Rows may be shorter than the column index asked for, so a missing cell reads as an empty string;
// the static keeps the returned reference valid after the call.
const std::string& cell(const std::vector<std::string>& row, std::size_t i) {
  static const std::string empty;
  return i < row.size() ? row[i] : empty;
}

// A text cell as the row stores it, right-aligned in its column (11
// characters unless a money column is widened), while it fits; a figure that
// does not (a tons difference of millions, a cost) drops decimals, as the
// totals do (num), its violation mark kept.
std::string as_stored(const std::string& c, std::size_t w = 11) {
  // A trimmed cell that fits is only right-aligned; the rest of the function handles overlong
  // cells.
  const std::string t = trim(c);
  if (chars(t) <= w) return right(t, w);
  // A leading '*' marks a violation; it is set aside so the figure can be parsed and put back
  // afterwards.
  const bool marked = !t.empty() && t[0] == '*';
  const std::string figure = marked ? t.substr(1) : t;
  // Overlong text that is not a number is passed on unchanged apart from alignment.
  if (!is_text_number(figure)) return right(t, w);
  const std::size_t point = figure.find('.');
  // The decimals the cell was stored with, counted after the point: "1234567.891" gives 3, and a
  // cell without a point gives 0; num gets this as its precision.
  const int decimals = point == std::string::npos ? 0 : int(figure.size() - point - 1);
  // A marked figure gets one column less so that the '*' put back in front still fits in w.
  const std::string whole = trim(num(text_to_number(figure), marked ? w - 1 : w, decimals));
  return right((marked ? "*" : "") + whole, w);
}

// A share or value cell's number, violation marks removed; blank gives 0.
double value_of(const std::string& text) {
  // Every '*' is dropped, not only a leading one, before the number is read.
  std::string t;
  for (char c : text)
    if (c != '*') t += c;
  return text_to_number(trim(t));
}

bool blank(const std::string& s) { return trim(s).empty(); }

// Money columns. A column is 11 characters wide, as the layout has it; a figure
// wider than that drops decimals, as the totals do (num). One that does not fit
// even whole widens its column, and the line finds the room first in its free
// end, then in the name column before it.
constexpr std::size_t kMoney = 11, kNameWidth = 25;

// The width of a money column that shows `figures` whole.
std::size_t money_width(const std::vector<double>& figures) {
  // Starts at the normal 11 and grows to the longest whole-number form among the figures, so a
  // cost whose whole form takes 13 characters makes the column 13 wide.
  std::size_t w = kMoney;
  for (double x : figures) w = std::max(w, num_plain(x, 0).size());
  return w;
}

// The name column of a line whose other columns and gaps take `rest` characters.
std::size_t name_width(std::size_t rest) {
  // The name keeps its 25 characters while the line still fits, and otherwise gets whatever room
  // is left. For example, with rest 80 on a line width of 100 it gets 20. The max keeps it at
  // least 1 even when rest alone fills the line.
  if (rest + kNameWidth <= kLineWidth) return kNameWidth;
  return std::max<std::size_t>(kLineWidth > rest ? kLineWidth - rest : 0, 1);
}

// A blank or non-numeric cost cell counts as 0, so it never widens the money column.
double money_value(const std::string& c) { return is_text_number(trim(c)) ? text_to_number(trim(c)) : 0.0; }

// The between text is " - " in the all-formula report and two spaces in the formula reports.
std::string date_line(const ReportClock& c, const char* between) { return "Tarih: " + c.date + between + "Saat: " + c.time; }

// The producer line cut or padded to its farm half, with a new feed half.
std::string with_half(const std::string& line, const std::string& half) { return left(line, 35) + half; }

// The limits a solve without optimum left unmet, in place of amounts that are no mix.
void unmet_section(const std::vector<std::string>& unmet, std::size_t indent, const std::string& none,
                   const std::function<void(const std::string&)>& out) {
  // The heading is always written, the `none` text appears only when no limit is listed, and the
  // closing warning follows in every case.
  out(blanks(indent) + "§ KARŞILANAMAYAN SINIRLIKLAR:");
  if (unmet.empty()) out(blanks(indent + 2) + none);
  for (const std::string& l : unmet) out(blanks(indent + 2) + l);
  out(blanks(indent + 2) + "Bulunan miktarlar bir karışım değildir; üretim için kullanılamaz.");
}

// An empty set name falls back to kUnnamed, so the file name is never just ".QEN".
std::string set_file_name(const std::string& set_name) { return (set_name.empty() ? std::string(kUnnamed) : set_name) + ".QEN"; }

// The steps run in order, and each one stops the function on failure. First the PDF output folder
// must be obtained, then the text is written atomically. Only after both succeed is the chapter
// recorded, so a failure leaves has_chapter as the caller's clear left it.
bool write_pdf_text(const SummaryTexts& s, const char* chapter, const std::filesystem::path& data_root) {
  std::error_code ec;
  if (pdf_out_folder(data_root, &ec).empty()) return false;
  const std::filesystem::path file = pdf_text_file(data_root);
  if (!write_file_atomically(file, s.pdf.text())) return false;
  report_state().APDFCHAPTERS.chapter_title = chapter;
  report_state().APDFCHAPTERS.text_file = file;
  report_state().APDFCHAPTERS.has_chapter = true;
  return true;
}

} // namespace

// ---- the all-formula report ------------------------------------------------------------

SummaryTexts all_formula_report(const SetReportView& v, const ReportClock& clock) {
  // Picks one of four bodies: a saved report with no saved amounts, a current solve without
  // optimum, a current solve with optimum, or a saved solution. Lines passed to both go to the
  // text report and the PDF text alike.
  const formula::CostUnits u = formula::cost_units(v.currency, v.weight);
  SummaryTexts s(trim(v.company), date_line(clock, " - "));
  ReportText& t = s.report;
  ReportText& p = s.pdf;
  auto both = [&](const std::string& l) { s.both(l); };

  // The first two producer lines take the set code and the preparer on their right half (from
  // column 35); further lines stay as given.
  std::vector<std::string> lines = v.producer_lines;
  if (!lines.empty()) lines[0] = with_half(lines[0], "Çoklu Karma Kodu: " + trim(v.description));
  if (lines.size() >= 2) lines[1] = with_half(lines[1], "Hazırlayan: " + trim(v.preparer));
  if (!lines.empty()) {
    both(blanks(5) + "§ ÜRETİCİ DETAYI (İşletme-Karma Yem):");
    for (const std::string& l : lines) both(blanks(7) + l);
  } else if (!v.saved) {
    both(blanks(5) + trim("§ ÇOKLU KARMA KODU: " + trim(v.description)));
    both(blanks(5) + trim("§ HAZIRLAYAN: " + trim(v.preparer)));
  } else {
    both(blanks(7) + trim("ÇOKLU KARMA KODU: " + trim(v.description)));
    both(blanks(7) + trim("HAZIRLAYAN: " + trim(v.preparer)));
  }
  // This blank line and the results heading go only to the text report; the PDF text gets its
  // heading from the chapter title set in write_pdf_text.
  t.line();
  t.line(blanks(5) + "§ ÇÖZÜM SONUÇLARI:");

  // A saved report whose rows carry no saved amount at all is treated as having no stored
  // solution.
  bool any_saved = false;
  for (const auto& r : v.rows) any_saved = any_saved || !blank(cell(r, kSaved));
  if (v.saved && !any_saved) {
    both(blanks(7) + "Set formüllerinin veri dosyalarında kayıtlı bir çözüm bulunmuyor...");
  } else if (!v.saved) {
    // Without an optimum, the report states why and returns early after its closing mark, with no
    // table.
    if (!v.optimum) {
      // The amounts of a solve without optimum are no plan to produce: the limits they break instead
      // (an ending the optimizer could not certify has none to name).
      both(blanks(7) + (v.uncertain ? std::string(optimizer::kUncertainEnding)
                                    : "Optimum Çözüm Bulunamadı. Sınırlık ve imkanlari kontrol ediniz..."));
      if (v.outdated) both(blanks(7) + kOutdatedSolution);
      both("");
      // An uncertain ending has no limits to name, so the unmet section is left out.
      if (!v.uncertain) unmet_section(v.unmet, 5, "Sınırlar tek tek değil, birlikte karşılanamıyor.", both);
      t.centred("<>");
      p.centred("<>");
      return s;
    }
    if (v.outdated) both(blanks(7) + kOutdatedSolution);
    // The cost column (its header one wider) ends the line; the rules end with its header.
    std::vector<double> costs{v.current_cost};
    for (const auto& r : v.rows) costs.push_back(money_value(cell(r, kCurrentCost)));
    // The cost header "HM Maliyeti," is 12 characters, so its column is at least 12 even when the
    // figures fit in 11.
    const std::size_t w = money_width(costs), head = std::max<std::size_t>(w, 12);
    // 61 is the fixed part of the line: indent 7, code 3, four 11-wide columns, the 12-wide
    // difference header and their gaps. With w 11 the name gets name_width(73), and end is the
    // column where the line stops.
    const std::size_t n = name_width(61 + head), end = 61 + n + head;
    // Full rules start at the indent and run to end, so they are end - 7 long.
    both(blanks(7) + rule(end - 7));
    both(blanks(11) + blanks(n) + " " + centre("Fiyat,", 11) + " " + centre("A.Çözüm,", 11) + " " +
         centre("K.Çözüm,", 11) + " " + "AÇ-KÇ Farkı," + " " + "HM Maliyeti,");
    both(blanks(7) + "Kod" + " " + left("Yem Maddesi Adı", n) + " " + centre(u.price_unit, 11) + " " + centre("Ton", 11) +
         " " + centre("Ton", 11) + " " + centre("Ton", 12) + " " + centre(u.cost_unit, head));
    // Three dashes under the code, a gap, then end - 11 dashes, so this rule stops at end too (7 +
    // 3 + 1 + end - 11 = end).
    both(blanks(7) + "---" + " " + rule(end - 11));
    for (const auto& r : v.rows)
      both(blanks(7) + right(trim(cell(r, kCode)), 3) + " " + left(cell(r, kName), n) + " " + as_stored(cell(r, kPrice)) +
           " " + as_stored(cell(r, kCurrent)) + " " + as_stored(cell(r, kSaved)) + " " + as_stored(cell(r, kSavedDiff)) +
           " " + as_stored(cell(r, kCurrentCost), w));
    both(blanks(7) + "---" + " " + rule(end - 11));
    // The price column has no total, so it shows a right-aligned dash.
    both(blanks(11) + left("TOPLAM:", n) + " " + right("-   ", 11) + " " + num(v.current_tons, 11, 3) + " " +
         num(v.saved_tons, 11, 3) + " " + num(v.difference, 11, 3) + " " + num(v.current_cost, w, 2));
    both(blanks(7) + rule(end - 7));
  } else {
    std::vector<double> costs{v.saved_cost};
    for (const auto& r : v.rows) costs.push_back(money_value(cell(r, kSavedCost)));
    const std::size_t w = money_width(costs), head = std::max<std::size_t>(w, 12);
    // 36 is the fixed part without the current and difference columns: indent 7, code 3, two
    // 11-wide columns and the gaps.
    const std::size_t n = name_width(36 + head), end = 36 + n + head;
    both(blanks(7) + rule(end - 7));
    both(blanks(11) + blanks(n) + " " + centre("Fiyat,", 11) + " " + centre("K.Çözüm,", 11) + " " + "K.Maliyet,");
    both(blanks(7) + "Kod" + " " + left("Yem Maddesi Adı", n) + " " + centre(u.price_unit, 11) + " " + centre("Ton", 11) +
         " " + centre(u.cost_unit, head));
    both(blanks(7) + "---" + " " + rule(end - 11));
    for (const auto& r : v.rows)
      both(blanks(7) + right(trim(cell(r, kCode)), 3) + " " + left(cell(r, kName), n) + " " + as_stored(cell(r, kPrice)) +
           " " + as_stored(cell(r, kSaved)) + " " + as_stored(cell(r, kSavedCost), w));
    both(blanks(7) + "---" + " " + rule(end - 11));
    both(blanks(11) + left("TOPLAM:", n) + " " + right("-   ", 11) + " " + num(v.saved_tons, 11, 3) + " " +
         num(v.saved_cost, w, 2));
    both(blanks(7) + rule(end - 7));
  }
  t.centred("<>");
  p.centred("<>");
  return s;
}

// The file sits in the data folder, named after the set (or kUnnamed), with kSavedReportSuffix for
// saved reports.
std::filesystem::path all_formula_report_file(const SetReportView& v) {
  return std::filesystem::path(v.data_folder) /
         ((v.set_name.empty() ? std::string(kUnnamed) : v.set_name) + (v.saved ? kSavedReportSuffix : "") + ".TXT");
}

bool write_all_formula_report(const SetReportView& view, const ReportClock& clock,
                              const std::filesystem::path& data_root, Notice* failure) {
  // Clearing first keeps a chapter from an earlier report from surviving a text run or a PDF write
  // that fails.
  report_state().APDFCHAPTERS.clear();
  const SummaryTexts s = all_formula_report(view, clock);
  report_state().APDFCHAPTERS.title = s.title;
  report_state().APDFCHAPTERS.date_line = s.date_line;
  // Format 1 writes the text file; any other value writes the PDF text and records it as a
  // chapter.
  if (view.format == 1) return RFILEANDTEXT(all_formula_report_file(view), s.report.text(), failure);
  return write_pdf_text(s, view.saved ? "ÇÖZÜM SONUÇLARI :" : "ÇÖZÜM SONUÇLARI:", data_root);
}

// ---- one formula ------------------------------------------------------------------------

namespace {

// The cost units of a formula together with the mixer capacity read from its parameters.
struct FormulaUnits {
  formula::CostUnits u;
  double capacity = 0;
};

FormulaUnits units_of(const SetFormulaView& v) {
  FormulaUnits f;
  f.u = formula::cost_units(v.params.CPBIRIX, v.params.CABIRIX);
  f.capacity = text_to_number(trim(v.params.CMCAPAX));
  return f;
}

// The chosen-ingredient table of both reports: rows with a share, mixer amount,
// tons of the production amount and their cost.
void chosen_table(const SetFormulaView& v, const FormulaUnits& fu, const std::function<void(const std::string&)>& out,
                  const char* share_header) {
  // The mixer column is 11 wide in saved reports and 10 in current ones.
  const std::size_t m = v.saved ? 11 : 10;
  struct Line {
    const SetFormulaIngredient* i;
    double mixer, tons, cost;
  };
  std::vector<Line> lines;
  double sum_p = 0, sum_mixer = 0, sum_tons = 0, sum_cost = 0;
  for (const SetFormulaIngredient& i : v.ingredients) {
    // Ingredients with a blank share were not chosen and take no row.
    if (blank(i.solution)) continue;
    const double p = value_of(i.solution);
    // Each row's figures, traced with example values. A share of 12.5% of an amount of 20 gives
    // 2.5 tons. With a capacity of 1000 the mixer entry is 125. At a price of 300 and a factor of
    // 1 the cost is 750.
    const double tons = v.amount * p / 100.0;
    lines.push_back({&i, p / 100.0 * fu.capacity, tons, tons * value_of(i.price) * fu.u.factor});
    sum_p += p;
    sum_mixer += lines.back().mixer;
    // The tons and cost sums add each row rounded through MROUND at the 3 and 2 decimals the rows
    // print, so the totals agree with the printed rows. The share and mixer sums add raw values.
    sum_tons += MROUND(tons, 3);
    sum_cost += MROUND(lines.back().cost, 2);
  }
  // The cost column ends the line.
  std::vector<double> costs{sum_cost};
  for (const Line& l : lines) costs.push_back(l.cost);
  const std::size_t w = money_width(costs);
  // R is the rule length after the 10-space indent: code 3, the name, two 11-wide columns, the
  // mixer, the 12-wide need column, the cost and six gaps (43 + n + m + w). name_width gets those
  // 43 plus the indent.
  const std::size_t n = name_width(53 + m + w), R = 43 + n + m + w;
  out(blanks(10) + rule(R));
  out(blanks(14) + blanks(n) + " " + centre("Fiyatı,", 11) + " " + centre(share_header, 11) + " " + centre("Mikser", m) +
      " " + centre("HM İhtiyacı,", 12) + " " + centre("Maliyet,", w));
  out(blanks(10) + right("Kod", 3) + " " + left("Yem Maddesi Adı", n) + " " + centre(fu.u.price_unit, 11) + " " +
      centre("%", 11) + " " + centre("Girişi," + fu.u.weight, m) + " " + centre("Ton", 12) + " " +
      centre(fu.u.cost_unit, w));
  out(blanks(10) + rule(3) + " " + rule(n) + " " + rule(11) + " " + rule(11) + " " + rule(m) + " " + rule(12) + " " +
      rule(w));
  for (const Line& l : lines) {
    const SetFormulaIngredient& i = *l.i;
    // Saved shares are shown as stored (trimmed); current shares go through as_stored, which may
    // drop decimals.
    const std::string share = v.saved ? right(trim(i.solution), 11) : as_stored(i.solution);
    out(blanks(10) + right(std::to_string(i.code), 3) + " " + left(i.name, n) + " " + as_stored(i.price) + " " + share +
        " " + num(l.mixer, m, 2) + " " + num(l.tons, 12, 3) + " " + num(l.cost, w, 2));
  }
  out(blanks(10) + rule(R));
  out(blanks(14) + left("TOPLAM:", n) + blanks(8) + left("-", 4) + " " + num(sum_p, 11, 3) + " " + num(sum_mixer, m, 2) +
      " " + num(sum_tons, 12, 3) + " " + num(sum_cost, w, 2));
  out(blanks(10) + rule(R));
}

} // namespace

// Adds share / 100 times price over the chosen ingredients without the unit factor. For example,
// 60% at 200 plus 40% at 300 gives 240.
double formula_unit_cost(const SetFormulaView& v) {
  double cost = 0;
  for (const SetFormulaIngredient& i : v.ingredients)
    if (!blank(i.solution)) cost += value_of(i.solution) / 100.0 * value_of(i.price);
  return cost;
}

// The detailed report ends early in two cases: a saved formula with no stored solution, and a
// current solve without optimum. Otherwise it adds the cost, the chosen-ingredient table and the
// limits table.
ReportText formula_detailed_report(const SetFormulaView& v, const ReportClock& clock) {
  const FormulaUnits fu = units_of(v);
  ReportText out;
  out.centred(kProgramLine);
  out.centred(v.saved ? kSetProgramTitleSaved : kProgramTitle);
  out.centred(date_line(clock, "  "));
  out.line();

  std::vector<std::string> lines = v.producer_lines;
  const std::string halves[2][4] = {
      {"Çoklu Karma Kodu: " + trim(v.description), "Coklu Karma Set Dosyasi: " + set_file_name(v.set_name),
       "Formül Dosyası: " + v.data_file, "Hazırlayan: " + rtrim(v.params.CHAZIRX)},
      {"Çoklu Karma Kodu: " + trim(v.description), "Coklu Karma Set Dosyasi..: " + set_file_name(v.set_name),
       "Formül Veri Dosyası.: " + v.data_file, "Hazırlayan: " + rtrim(v.params.CHAZIRX)}};
  // At most the first four producer lines get a right half; saved reports use the second set of
  // labels.
  for (std::size_t i = 0; i < lines.size() && i < 4; ++i) lines[i] = with_half(lines[i], halves[v.saved ? 1 : 0][i]);
  if (!lines.empty()) {
    out.line(blanks(8) + "§ ÜRETİCİ DETAYI (İşletme-Karma Yem):");
    for (const std::string& l : lines) out.line(blanks(10) + l);
  } else {
    out.line(blanks(8) + (v.saved ? "§ DOSYA: Coklu Karma Set Dosyası: " : "§ DOSYA: Çoklu Karma Set Dosyası: ") +
             set_file_name(v.set_name));
    out.line(blanks(17) + "Formül Veri Dosyası: " + v.data_file);
    out.line(blanks(17) + "Veri/Rapor Dosyası Dizini: " + v.set_folder);
    out.line();
    out.line(blanks(8) + "§ ŞİRKET ADI: " + rtrim(v.params.CSKADIX));
    out.line(blanks(8) + "§ KARMA YEM ADI/KODU: " + rtrim(v.params.CKYADIX) + " (" + v.code + ")");
    out.line(blanks(8) + "§ HAZIRLAYAN: " + rtrim(v.params.CHAZIRX));
  }
  out.line();

  // A saved formula without a stored solution stops after a short status, with no cost or tables.
  if (v.saved && !v.has_solution) {
    out.line(blanks(8) + "§ ÇÖZÜM DURUMU: Kayıtlı çözüm yok.");
    out.line(blanks(10) + "Bu formülün veri dosyasında kayıtlı bir çözüm bulunmuyor...");
    out.line();
    out.centred("<>");
    return out;
  }
  // Uncertain endings take their status and text from the optimizer; a plain failure and an
  // optimum get fixed texts.
  if (!v.optimum && v.uncertain) {
    out.line(blanks(8) + optimizer::kUncertainStatus);
    out.line(blanks(10) + optimizer::kUncertainEnding);
  } else if (!v.optimum) {
    out.line(blanks(8) + "§ ÇÖZÜM DURUMU: Optimum Çözüm Bulunamadı.");
    out.line(blanks(10) + "Sınırlık ve imkanlari kontrol ediniz...");
  } else {
    out.line(blanks(8) + "§ ÇÖZÜM DURUMU: Çözüm Optimum.");
  }
  if (!v.saved && v.outdated) out.line(blanks(10) + kOutdatedSolution);
  out.line();
  // A current solve without optimum lists the unmet limits and returns before the cost and tables,
  // whose amounts would be no mix.
  if (!v.saved && !v.optimum) {
    unmet_section(v.unmet, 8, "Bu formülün sınırlıkları tek tek karşılanıyor; setin sınırları birlikte karşılanamıyor.",
                  [&](const std::string& l) { out.line(l); });
    out.line();
    out.centred("<>");
    return out;
  }

  const std::string unit = fu.u.price_unit;
  out.line(blanks(8) + "§ MALİYET DURUMU: Birim Maliyet = " + num_plain(formula_unit_cost(v), 3) + " " + unit);
  out.line();

  out.line(blanks(8) + "§ MEVCUT ÇÖZÜM:");
  out.line(blanks(10) + "a) Seçilen Yem Maddeleri:");
  chosen_table(v, fu, [&](const std::string& l) { out.line(l); }, v.saved ? "K.Çözüm" : "Çözüm");
  out.line();

  // Saved reports drop the shadow price column and its gap, so both rules are 12 shorter.
  const std::size_t w1 = v.saved ? 62 : 74, w2 = v.saved ? 58 : 70;
  out.line(blanks(8) + "§ SINIRLIKLAR:");
  out.line(blanks(10) + rule(w1));
  out.line(blanks(14) + centre("Sınırlık", 25) + " " + "Sınırlık" + " " + centre("İstenen", 11) + " " + "Hesaplanan" +
           (v.saved ? "" : "  " + centre("Gölge", 11)));
  out.line(blanks(10) + "Kod" + " " + centre("Adı", 25) + " " + centre("Tipi", 8) + " " + centre("Değer", 11) + " " +
           centre("Değer", 11) + (v.saved ? "" : " " + centre("Fiyat", 11)));
  out.line(blanks(10) + "---" + " " + rule(w2));
  out.line(blanks(14) + "Besin Maddesi:");
  out.line(blanks(14) + rule(25) + " " + rule(8) + " " + rule(11) + " " + rule(11) + (v.saved ? "" : " " + rule(11)));
  for (const SetFormulaConstraint& c : v.constraints) {
    auto line = [&](const char* type, const std::string& limit, const std::string& shadow) {
      std::string l = blanks(10) + right(std::to_string(c.code), 3) + " " + left(c.name, 25) + " " + centre(type, 8) +
                      " " + right(trim(limit), 11) + " " + as_stored(c.value);
      if (!v.saved) l += " " + as_stored(shadow);
      out.line(l);
    };
    // A fixed value takes precedence over other limits. With only a min or only a max set, one row
    // is typed Alt or Üst. With both set, two rows are written, each with its own shadow figure.
    // With neither, one row of type Yok with an empty limit is written.
    if (!blank(c.fix)) line("Sabit", c.fix, c.shadow);
    else if (!blank(c.min) && blank(c.max)) line("Alt", c.min, c.shadow);
    else if (!blank(c.max) && blank(c.min)) line("Üst", c.max, c.shadow);
    else if (!blank(c.min) && !blank(c.max)) {
      // Each limit is a row of its own in the programme, with its own figure.
      line("Alt", c.min, c.lower_shadow);
      line("Üst", c.max, c.upper_shadow);
    } else {
      line("Yok", "", c.shadow);
    }
  }
  out.line(blanks(14) + rule(w2));
  out.line();
  out.centred("<>");
  return out;
}

// Unlike the detailed report, the summary pairs a text report with a PDF text under the company
// name from CSKADIX.
SummaryTexts formula_summary_report(const SetFormulaView& v, const ReportClock& clock) {
  const FormulaUnits fu = units_of(v);
  SummaryTexts s(trim(v.params.CSKADIX), date_line(clock, "  "));
  ReportText& t = s.report;
  ReportText& p = s.pdf;
  auto both = [&](const std::string& l) { s.both(l); };

  const std::string feed = trim(v.params.CKYADIX) + " (" + v.code + ")";
  std::vector<std::string> lines = v.producer_lines;
  if (!lines.empty()) lines[0] = with_half(lines[0], (v.saved ? "Karma Yem Adı (Kodu): " : "Karma Yem Adı(Kodu) : ") + feed);
  if (lines.size() >= 2) lines[1] = with_half(lines[1], "Hazırlayan: " + trim(v.params.CHAZIRX));
  if (!lines.empty()) {
    both(blanks(8) + "§ ÜRETİCİ DETAYI (İşletme-Karma Yem):");
    for (const std::string& l : lines) both(blanks(10) + l);
  } else {
    both(blanks(8) + (v.saved ? "§ KARMA YEM ADI (KOD) : " : "§ KARMA YEM ADI (Kodu): ") + feed);
    both(blanks(8) + "§ HAZIRLAYAN: " + trim(v.params.CHAZIRX));
  }
  both("");
  both(blanks(8) + (v.saved ? "§ MEVCUT ÇÖZÜM:" : "§ ÇÖZÜM SONUÇLARI:"));
  if (v.saved && !v.has_solution) {
    both(blanks(10) + "Bu formülün veri dosyasında kayıtlı bir çözüm bulunmuyor...");
  } else {
    // A saved report with a solution always shows the table; only a current solve without optimum
    // replaces it with the message and the unmet limits.
    if (!v.saved && !v.optimum)
      both(blanks(10) + (v.uncertain ? std::string(optimizer::kUncertainEnding)
                                     : "Optimum Çözüm Bulunamadı. Sınırlık ve imkanlari kontrol ediniz..."));
    if (!v.saved && v.outdated) both(blanks(10) + kOutdatedSolution);
    if (!v.saved && !v.optimum) {
      both("");
      if (!v.uncertain)
        unmet_section(v.unmet, 8,
                      "Bu formülün sınırlıkları tek tek karşılanıyor; setin sınırları birlikte karşılanamıyor.", both);
    } else {
      both(blanks(10) + "a) Seçilen Yem Maddeleri:");
      chosen_table(v, fu, both, "Çözüm");
    }
  }
  // The text report gets its blank line before the closing mark and the PDF text gets one after
  // it.
  t.line();
  t.centred("<>");
  p.centred("<>");
  p.line();
  return s;
}

// A data file name that is not a single name gives an empty path, which the callers refuse.
// Otherwise the last extension is replaced, so "KARMA1.DAT" becomes "KARMA1" plus the saved suffix
// when needed, then ".TXT".
std::filesystem::path formula_report_file(const std::string& data_folder, const std::string& data_file, bool saved) {
  if (!is_single_name(data_file)) return {};
  const auto dot = data_file.rfind('.');
  return std::filesystem::path(data_folder) /
         ((dot == std::string::npos ? data_file : data_file.substr(0, dot)) + (saved ? kSavedReportSuffix : "") + ".TXT");
}

bool write_formula_detailed_report(const SetFormulaView& view, const ReportClock& clock, Notice* failure) {
  const std::filesystem::path file = formula_report_file(view.data_folder, view.data_file, view.saved);
  // An empty path means a refused name: the failure notice is filled when one is given, and
  // nothing is written.
  if (file.empty()) {
    if (failure) *failure = path_name_refusal(view.data_file);
    return false;
  }
  return RFILEANDTEXT(file, formula_detailed_report(view, clock).text(), failure);
}

bool write_formula_summary_report(const SetFormulaView& view, const ReportClock& clock,
                                  const std::filesystem::path& data_root, Notice* failure) {
  report_state().APDFCHAPTERS.clear();
  const SummaryTexts s = formula_summary_report(view, clock);
  report_state().APDFCHAPTERS.title = s.title;
  report_state().APDFCHAPTERS.date_line = s.date_line;
  // Text format goes through the same name check as the detailed report; any other format writes
  // the PDF text.
  if (view.params.NFORMAT == ReportFormat::Text) {
    const std::filesystem::path file = formula_report_file(view.data_folder, view.data_file, view.saved);
    if (file.empty()) {
      if (failure) *failure = path_name_refusal(view.data_file);
      return false;
    }
    return RFILEANDTEXT(file, s.report.text(), failure);
  }
  return write_pdf_text(s, view.saved ? "ÇÖZÜM SONUÇLARI:" : "ÇÖZÜM SONUÇLARI :", data_root);
}

} // namespace zeva::reports
