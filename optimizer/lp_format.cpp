#include "optimizer/lp_format.h"

#include <cstdio>
#include <istream>
#include <ostream>
#include <sstream>

#include "platform/atomic_file.h"

namespace zeva::lp {
namespace {

std::string num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

void write_terms(std::ostream& out, const std::vector<std::pair<int, double>>& terms) {
  int on_line = 0;
  bool first = true;
  for (auto& [j, v] : terms) {
    if (v == 0.0) continue;
    out << (first ? (v < 0 ? "- " : "") : (v < 0 ? " - " : " + ")) << num(v < 0 ? -v : v) << " x" << (j + 1);
    first = false;
    if (++on_line == 6) {  // keep lines short
      out << "\n   ";
      on_line = 0;
    }
  }
  if (first) out << "0 x1";
}

} // namespace

void write_cplex_lp(const Problem& p, std::ostream& out) {
  out << "\\ columns:";
  for (int j = 0; j < p.columns(); ++j)
    if (j < int(p.col_names.size())) {
      std::string name = p.col_names[j];
      for (char& ch : name)
        if (static_cast<unsigned char>(ch) < 32) ch = '?';  // keep the comment on one line
      out << " x" << (j + 1) << "=" << name;
    }
  out << "\n";
  out << "Minimize\n obj: ";
  std::vector<std::pair<int, double>> c;
  for (int j = 0; j < p.columns(); ++j) c.emplace_back(j, p.cost[j]);
  if (p.columns() == 0) out << "0";
  else write_terms(out, c);
  out << "\nSubject To\n";
  for (int i = 0; i < p.row_count(); ++i) {
    const Row& r = p.rows[i];
    out << " r" << (i + 1) << ": ";
    if (p.columns() == 0) out << "0 x1";
    else write_terms(out, r.coef);
    out << (r.sense == RowSense::Equal ? " = " : r.sense == RowSense::Greater ? " >= " : " <= ") << num(r.rhs)
        << "\n";
  }
  // Declare every column so that columns without entries still exist.
  out << "Bounds\n";
  for (int j = 0; j < std::max(1, p.columns()); ++j) out << " x" << (j + 1) << " >= 0\n";
  out << "End\n";
}

bool write_cplex_lp_file(const Problem& p, const std::string& path) {
  std::ostringstream text;
  write_cplex_lp(p, text);
  return write_file_atomically(path, text.str());
}

bool read_text_lp(std::istream& in, Problem* p, std::string* error) {
  *p = Problem{};
  std::string line;
  int lineno = 0;
  auto fail = [&](const std::string& what) {
    if (error) *error = "line " + std::to_string(lineno) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineno;
    if (auto h = line.find('#'); h != std::string::npos) line.resize(h);
    std::istringstream s(line);
    std::string kw;
    if (!(s >> kw)) continue;
    if (kw == "cost") {
      double v;
      while (s >> v) p->cost.push_back(v);
      if (!s.eof()) return fail("bad number in cost");
    } else if (kw == "col") {
      std::string name;
      if (!(s >> name)) return fail("col needs a name");
      p->col_names.push_back(name);
    } else if (kw == "row") {
      std::string name, op, colon;
      double rhs;
      if (!(s >> name >> op >> rhs >> colon) || colon != ":") return fail("row needs: name op rhs :");
      RowSense sense;
      if (op == "<=") sense = RowSense::Less;
      else if (op == ">=") sense = RowSense::Greater;
      else if (op == "=") sense = RowSense::Equal;
      else return fail("unknown relation " + op);
      std::vector<double> a;
      double v;
      while (s >> v) a.push_back(v);
      if (!s.eof()) return fail("bad number in row");
      if (a.size() > p->cost.size()) return fail("row longer than the cost line");
      p->add_dense_row(name, sense, rhs, a);
    } else {
      return fail("unknown statement " + kw);
    }
  }
  return true;
}

} // namespace zeva::lp
