#include "maintenance/column_math.h"

#include <algorithm>
#include <cmath>

#include "common/text_numbers.h"
#include "common/turkish_text.h"

namespace zeva::maint {

namespace {

bool is_text_field(const std::string& name) {
  return name == "KOD" || name == "YM_ADI" || name == "STOKDA" || name == "GRUBU";
}

std::string cell_text(const Row& row, std::uint32_t field) {
  if (field < 1 || field > row.size()) return {};
  const auto* s = std::get_if<std::string>(&row[field - 1]);
  return s ? *s : std::string();
}

const std::string kBlank(kTextNumberWidth, ' ');

} // namespace

double MPRODUCT(char op, double a, double b) {
  switch (op) {
    case '+': return a + b;
    case '-': return a - b;
    case '*': return a * b;
    case '/': return b != 0 ? a / b : 0;
    default: return 0;
  }
}

std::string math_result_text(double value) {
  const std::string t = format_number(MROUND(value, 4), kTextNumberWidth, 4);
  return t.find('*') == std::string::npos ? t : std::string();
}

std::vector<std::string> math_columns(const std::vector<FieldDesc>& fields) {
  std::vector<std::string> names;
  for (const FieldDesc& f : fields)
    if (!is_text_field(f.name)) names.push_back(f.name);
  return names;
}

bool is_math_column(const std::vector<FieldDesc>& fields, std::uint32_t field) {
  return field >= 1 && field <= fields.size() && !is_text_field(fields[field - 1].name);
}

std::string column_math_cell(const ColumnMath& m, const std::string& x_cell, const std::string& y_cell, double n,
                             bool* refused) {
  *refused = false;
  const std::string x = trim(x_cell);
  if (m.kind == OperandKind::Number) {
    if (m.op == 'K') return math_result_text(n);
    if (x.empty()) {
      if (m.op == '*' || m.op == '/') return kBlank;
      const double r = MPRODUCT(m.op, 0, n);
      return r != 0 ? math_result_text(r) : kBlank;
    }
    return math_result_text(MPRODUCT(m.op, text_to_number(x), n));
  }
  if (m.op == 'K') return y_cell;
  const std::string y = trim(y_cell);
  if (m.op == '/' && !x.empty() && !y.empty() && text_to_number(y) == 0) {
    *refused = true;
    return x_cell;
  }
  if (x.empty() || y.empty()) {
    if (m.op == '*' || m.op == '/') return kBlank;
    const double r = MPRODUCT(m.op, x.empty() ? 0 : text_to_number(x), y.empty() ? 0 : text_to_number(y));
    if (r != 0) return math_result_text(r);
    return x == "0.0000" ? math_result_text(0) : kBlank;
  }
  return math_result_text(MPRODUCT(m.op, text_to_number(x), text_to_number(y)));
}

ColumnMathPlan plan_column_math(const Rows& rows, const ColumnMath& m) {
  ColumnMathPlan plan;
  // A number too wide for the dialog's 11 characters comes as asterisks, which
  // read as 0: it would zero or overwrite the whole column.
  if (m.kind == OperandKind::Number && m.value.find('*') != std::string::npos) {
    plan.refusal = "Girilen sayı 11 karaktere sığmıyor: işlem uygulanmadı.";
    return plan;
  }
  const double n = m.kind == OperandKind::Number ? text_to_number(trim(m.value)) : 0;
  if (m.kind == OperandKind::Number && m.op == '/' && n == 0) {
    plan.refusal = "Sıfıra bölme yapılamaz!";
    return plan;
  }
  plan.cells.reserve(rows.size());
  plan.keep.reserve(rows.size());
  for (const Row& row : rows) {
    bool refused = false;
    std::string cell = column_math_cell(m, cell_text(row, m.target), cell_text(row, m.operand), n, &refused);
    if (!refused && cell.empty() && !(m.kind == OperandKind::Column && m.op == 'K')) {
      plan.refusal = "Sonuç 11 karaktere sığmıyor (" + trim(cell_text(row, 2)) +
                     "): işlem uygulanmadı.";
      return plan;
    }
    plan.kept += refused ? 1 : 0;
    plan.keep.push_back(refused);
    plan.cells.push_back(std::move(cell));
  }
  return plan;
}

void apply_column_math(ARRAYSERVER& rows, const ColumnMath& m, const ColumnMathPlan& plan) {
  rows.SUSPENDNOTIFICATION();
  rows.COMMIT();
  Rows& data = rows.DATA();
  for (std::size_t r = 0; r < data.size() && r < plan.cells.size(); ++r) {
    if (plan.keep[r]) continue;
    if (data[r].size() < m.target) data[r].resize(m.target);
    data[r][m.target - 1] = plan.cells[r];
  }
  if (!data.empty()) rows.GOTO(1);
  rows.RESETNOTIFICATION();
}

std::string column_math_question(const ColumnMath& m, const std::string& t, const std::string& v) {
  std::string q;
  const std::string o(1, m.op);
  if (m.kind == OperandKind::Number)
    q = m.op == 'K' ? "Seçili kolona (" + t + ") " + v + " değeri kopyalanacak..."
                    : "Seçili kolona (" + t + "=" + t + o + v + ") işlemi uygulanacak";
  else
    q = m.op == 'K' ? "Seçili kolona (" + t + "), " + v + " alan değerleri kopyalanacak..."
                    : "Seçili referans matrise (" + t + "=" + t + o + v + ") işlemi uygulanacak";
  return q + "\r\n\r\nYaptığınız işlemden emin misiniz?";
}

} // namespace zeva::maint
