// The report commands of a multi-mix set: the choice between the all-formula
// report and one formula's, the report data, the writer, then the pad or the PDF.
#include "common/file_functions.h"
#include "common/folder_set.h"
#include "common/report_file.h"
#include "common/text_numbers.h"
#include "formula/formula_object.h"
#include "formula/set_file.h"
#include "formula/text_util.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/result_copy.h"
#include "reports/mb_reports.h"
#include "reports/pdf_report.h"
#include "reports/sb_reporter.h"
#include "shared_tables/farm_table.h"
#include "mixes/multi_mix.h"
#include "mixes/single_mix.h"

namespace zeva::mixes {

namespace fm = zeva::formula;
namespace op = zeva::optimizer;
using fm::mbset;

namespace {

std::vector<std::string> producer_lines(const NoticeFn& tell) {
  auto& ctx = reports::report_context();
  // In multi-mix mode the block holds the farm's lines only.
  if (ctx.producer_lines) return ctx.producer_lines();
  Notice failure;
  std::vector<std::string> lines = URETICIDETAYI(true, "", &failure);
  pass_on(tell, failure);
  return lines;
}

reports::ReportClock report_clock() {
  auto& ctx = reports::report_context();
  return ctx.clock ? ctx.clock() : reports::ReportClock::now();
}

std::string set_parameter(std::size_t i) {
  const fm::Texts& p = mbset().merged.MB_ADEFPARMS;
  return i < p.size() ? fm::trim(p[i]) : std::string();
}

std::string or_else(const std::string& a, const std::string& b) { return fm::trim(a).empty() ? b : fm::trim(a); }

std::string parameter(const fm::Formula& f, std::size_t i) {
  return i < f.AFDEFPARMS.size() ? f.AFDEFPARMS[i] : std::string();
}

bool show_pdf(const MultiMixHooks& hooks) {
  return make_and_show_report_pdf(report_state().APDFCHAPTERS, folder_set().PROGFOLDER, folder_set().DATAROOT,
                                  hooks.open_pdf, hooks.tell);
}

} // namespace

bool MultiMix::RAPORAL() {
  if (mbset().NMBCOZSAY() == 0) {
    pass_on(hooks.tell, info_notice("Uyarı...", "Henüz çoklu çözüm yapılmadı..."));
    return false;
  }
  // The report loads a formula into the single-mix globals: what the formula
  // windows wrote there goes back into the set first.
  close_every_window(Occasion::Report);
  return run_set_report(true);
}

bool MultiMix::KRAPORAL() {
  if (!loaded_) return false;
  close_every_window(Occasion::Report);
  return run_set_report(false);
}

bool MultiMix::run_set_report(bool current) {
  std::vector<std::string> items{fm::kAllFormulas};
  for (const fm::SetMember& r : mbset().members) items.push_back(r.KNAME);
  const unsigned chosen = prompts.choose(owner, "Rapor Seçimi", items);
  if (chosen == 0 || chosen > items.size()) return false;
  if (chosen == 1) return all_formula_report(current);
  return one_formula_report(current, chosen - 1);
}

bool MultiMix::all_formula_report(bool current) {
  reports::SetReportView v;
  v.producer_lines = producer_lines(hooks.tell);
  AllFormulaReportData data;
  data.company = or_else(set_parameter(0), producer_globals().CPRODUCER);
  data.preparer = set_parameter(1);
  if (prompts.all_formula_data && !prompts.all_formula_data(owner, data)) return false;

  const fm::SetDocument& G = mbset();
  v.saved = !current;
  v.optimum = G.CMBOPTI() != "H";
  v.uncertain = current && G.set_solve().uncertain;
  v.outdated = current && G.set_solve().outdated();
  if (current && !v.optimum) v.unmet = unmet_limit_lines();
  for (const fm::SetWideRow& r : G.set_rows) v.rows.push_back(r.cells);
  v.current_tons = G.NMBCOZTON;
  v.saved_tons = G.NMBKCOZTON;
  v.difference = G.NMBKCFARKI;
  v.current_cost = G.NMBMALIYETI;
  v.saved_cost = G.NMBKMALIYETI;
  v.currency = set_parameter(2);
  v.weight = set_parameter(3);
  v.description = mbset().CMBSETTANIM;
  v.company = fm::trim(data.company);
  v.preparer = fm::trim(data.preparer);
  v.format = data.format;
  v.set_name = PROBFILENAME_MB(set_file().string());
  v.data_folder = folder_set().DATAFOLDER.string();
  Notice failure;
  const reports::ReportClock clock = report_clock();
  if (!report_written(
          folder_set().DATAFOLDER, hooks.tell, &failure,
          [&] { return reports::write_all_formula_report(v, clock, folder_set().DATAROOT, &failure); },
          v.format != 1)) {
    pass_on(hooks.tell, failure);
    return false;
  }
  if (v.format == 1) {
    hooks.show_report();
    return true;
  }
  return show_pdf(hooks);
}

bool MultiMix::one_formula_report(bool current, std::size_t index) {
  fm::SetDocument& set = mbset();
  const auto& rows = set.members;
  if (index < 1 || index > rows.size()) return false;
  fm::SFD_MANUPLATION* object = set.formula(index - 1);
  reports::SetFormulaView v;
  std::vector<op::GETSFAFROMMBSOL::LimitShadows> limit_shadows;
  // The formula as reported: a copy, so that the report changes neither the
  // formula of the set nor the one open in the windows.
  fm::Formula f;
  if (current) {
    op::GETSFAFROMMBSOL view(index, f, set, op::state());
    view.GETADATA();
    limit_shadows = view.limit_shadows();
    v.code = view.GETACTFKOD();
    v.amount = view.GETPRDAMOUNT();
  } else {
    if (object) f = *object;
    v.code = rows[index - 1].KNAME;
    v.amount = text_to_number(rows[index - 1].PAMOUNT);
  }
  v.producer_lines = producer_lines(hooks.tell);
  Notice failure;
  refresh_feed_name(rows[index - 1].DFPAN, &failure);  // this formula's, not the last one reported
  pass_on(hooks.tell, failure);

  reports::RAPORVERI& p = v.params;
  p.CMCAPAX = or_else(parameter(f, fm::PRM_MIXER), "1000.00");
  p.CSKADIX = or_else(parameter(f, fm::PRM_COMPANY), producer_globals().CPRODUCER);
  p.CKYADIX = or_else(parameter(f, fm::PRM_FEED), producer_globals().CFEEDNAME);
  p.CHAZIRX = fm::trim(parameter(f, fm::PRM_PREPARER));
  p.CPBIRIX = set_parameter(2);
  p.CABIRIX = set_parameter(3);
  p.NRTIPI = ReportType::Detailed;
  p.NFORMAT = ReportFormat::None;
  const fm::Texts parameters_before = f.AFDEFPARMS;
  if (prompts.one_formula_data && !prompts.one_formula_data(owner, f, p)) return false;
  // Report data entered for a formula of the set belong to that formula: they
  // are saved with it, like any other edit of the set.
  if (f.AFDEFPARMS != parameters_before && object) {
    object->AFDEFPARMS = f.AFDEFPARMS;
    object->mark_changed(fm::Formula::kParameters);
    object->mark_object_changed();
    set.mark_changed();
  }

  v.saved = !current;
  // Only an optimum is ever saved as a formula's solution.
  v.optimum = !current || set.CMBOPTI() != "H";
  v.uncertain = current && set.set_solve().uncertain;
  v.outdated = current && set.set_solve().outdated();
  if (current && !v.optimum) v.unmet = unmet_limit_lines(index - 1);
  bool any_saved = false;
  for (const fm::FormulaIngredient& g : f.ingredients) {
    const fm::Row& r = g.cells;
    reports::SetFormulaIngredient i;
    i.code = fm::row_code(r);
    i.name = r[fm::YMNAME];
    i.price = r[fm::YMPRICE];
    i.solution = current ? r[fm::YMACOZUM] : r[fm::YMKCOZUM];
    any_saved = any_saved || !fm::is_blank(r[fm::YMKCOZUM]);
    v.ingredients.push_back(std::move(i));
  }
  v.has_solution = current || any_saved;
  for (const fm::FormulaConstraint& b : f.constraints) {
    const fm::Row& r = b.cells;
    reports::SetFormulaConstraint c;
    c.code = fm::row_code(r);
    c.name = r[fm::BMNAME];
    c.fix = r[fm::BMFIX];
    c.min = r[fm::BMLLIMIT];
    c.max = r[fm::BMULIMIT];
    c.value = current ? r[fm::BMACOZUM] : r[fm::BMKCOZUM];
    c.shadow = r[fm::BMSPRICE];
    if (v.constraints.size() < limit_shadows.size()) {
      c.lower_shadow = limit_shadows[v.constraints.size()].lower;
      c.upper_shadow = limit_shadows[v.constraints.size()].upper;
    }
    v.constraints.push_back(std::move(c));
  }
  v.data_file = rows[index - 1].DFPAN;
  v.set_name = PROBFILENAME_MB(set_file().string());
  v.set_folder = PROBFILEDIR_MB(set_file().string(), folder_set().DATAFOLDER.string());
  v.description = set.CMBSETTANIM;
  v.data_folder = folder_set().DATAFOLDER.string();

  const reports::ReportClock clock = report_clock();
  failure = {};
  if (p.NRTIPI == ReportType::Detailed) {
    if (!report_written(folder_set().DATAFOLDER, hooks.tell, &failure,
                        [&] { return reports::write_formula_detailed_report(v, clock, &failure); })) {
      pass_on(hooks.tell, failure);
      return false;
    }
    hooks.show_report();
    return true;
  }
  if (p.NRTIPI != ReportType::Summary) return false;
  if (!report_written(
          folder_set().DATAFOLDER, hooks.tell, &failure,
          [&] { return reports::write_formula_summary_report(v, clock, folder_set().DATAROOT, &failure); },
          p.NFORMAT == ReportFormat::Pdf)) {
    pass_on(hooks.tell, failure);
    return false;
  }
  if (p.NFORMAT == ReportFormat::Text) {
    hooks.show_report();
    return true;
  }
  return show_pdf(hooks);
}

} // namespace zeva::mixes
