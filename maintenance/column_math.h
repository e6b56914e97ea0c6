#pragma once
// Column arithmetic of the reference-matrix editor: one column of every row
// added to, subtracted from, multiplied or divided by a number or another
// column, or a number or another column copied into it. The rules work on the
// editor's rows; the dialog and the questions are the window's.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/array_server.h"

namespace zeva::maint {

// Operations: '+', '-', '*', '/', and 'K' (copy).
// a o b; '/' by 0 gives 0, an unknown operation 0.
double MPRODUCT(char op, double a, double b);

// A computed value as a cell: rounded to 4 decimals, right-aligned in 11
// characters with 4 decimals. Empty when it does not fit 11 characters.
std::string math_result_text(double value);

// The columns column arithmetic may change and take as operand: every field
// but KOD, YM_ADI, STOKDA and GRUBU, in field order.
std::vector<std::string> math_columns(const std::vector<FieldDesc>& fields);
// False for the fields that are no numbers: KOD, YM_ADI, STOKDA, GRUBU.
bool is_math_column(const std::vector<FieldDesc>& fields, std::uint32_t field);

enum class OperandKind { Number, Column };

struct ColumnMath {
  std::uint32_t target = 0;   // field changed
  char op = 0;                // '+', '-', '*', '/', 'K'
  OperandKind kind = OperandKind::Number;
  std::string value;          // the number as typed and formatted (Number)
  std::uint32_t operand = 0;  // the operand field (Column)
};

// One cell by the rules of the command: x is the target cell, y the operand
// column's cell of the same row (Column) — both as the rows hold them — and n
// the number (Number). `refused` is set for a row whose operand column reads
// zero under '/': that cell stays as it was.
std::string column_math_cell(const ColumnMath& m, const std::string& x, const std::string& y, double n,
                             bool* refused);

// The new target cells of every row, computed before anything is written.
struct ColumnMathPlan {
  std::vector<std::string> cells;  // one per row
  std::vector<bool> keep;          // rows left as they were (operand zero under '/')
  std::size_t kept = 0;
  std::string refusal;             // non-empty: nothing may be written, the text says why
};
ColumnMathPlan plan_column_math(const Rows& rows, const ColumnMath& m);

// Writes a plan into the rows' target field (rows not kept).
void apply_column_math(ARRAYSERVER& rows, const ColumnMath& m, const ColumnMathPlan& plan);

// The confirmation text of the command, for target name t and operand text v.
std::string column_math_question(const ColumnMath& m, const std::string& target_name, const std::string& operand);

} // namespace zeva::maint
