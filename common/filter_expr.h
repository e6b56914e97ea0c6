#pragma once
// A small expression language for filters given as text. It is read once into a
// tree and evaluated against one row at a time; nothing is compiled into code.
//
//   field names    any field of the structure, in any ASCII case
//   literals       numbers (12, 3.5), texts ("AB" or 'AB'), .T. and .F.
//   comparisons    =  (non-exact: a text equals any text that begins with it)
//                  == (exact), != <> # (not equal), < <= > >=
//                  $  (left text contained in right text)
//   arithmetic     + - * / on numbers, + joins texts, unary -
//   logic          .AND. .OR. .NOT. and !, parentheses
//   functions      UPPER LOWER TRIM RTRIM LTRIM ALLTRIM SUBSTR LEFT RIGHT LEN
//                  VAL EMPTY
//
// Anything else (unknown names, other functions, assignments, aliases, code
// blocks, macros) is refused when the text is read, with FilterSyntaxError naming
// what was refused and where. Type errors the structure reveals are refused then
// too; values of an unexpected type in a row raise FilterEvalError.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/usual.h"

namespace zeva {

class FilterSyntaxError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class FilterEvalError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class FilterExpr {
public:
  struct Node;

  // Reads the text over the given structure. An empty (or blank) text accepts
  // every row. The result of the whole expression must be a logical.
  static FilterExpr compile(std::string_view text, const std::vector<FieldDesc>& fields);

  Usual evaluate(const Row& row) const;
  // The logical verdict for a row.
  bool test(const Row& row) const;

private:
  std::shared_ptr<const Node> root_;
};

}  // namespace zeva
