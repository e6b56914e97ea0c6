/*
 * Compiles a filter line into an immutable tree of typed nodes and evaluates that tree against one
 * record's row of values. Parser reads the text by recursive descent, one token ahead. Precedence
 * runs from lowest to highest: .OR., .AND., .NOT./!, comparisons, + and -, * and /, signs, then
 * literals, parentheses, fields and calls. Types are checked while parsing wherever both sides are
 * known; a field of an unlisted type is Any and is checked only by eval at run time. Syntax
 * problems throw FilterSyntaxError from compile; run-time problems throw FilterEvalError from
 * evaluate or test.
 */
#include "common/filter_expr.h"

#include "platform/cp1254.h"
#include "common/string_utils.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace zeva {

namespace {

enum class Type { Text, Num, Logic, Date, Any };

const char* type_name(Type t) {
  switch (t) {
    case Type::Text: return "text";
    case Type::Num: return "number";
    case Type::Logic: return "logical";
    case Type::Date: return "date";
    default: return "value";
  }
}

enum class Op {
  Literal, Field, Not, Neg, And, Or,
  Eq, ExactEq, Ne, Lt, Le, Gt, Ge, Contains,
  Add, Sub, Mul, Div, Call,
};

enum class Fn { Upper, Lower, Trim, LTrim, AllTrim, Substr, Left, Right, Len, Val, Empty };

// Character offsets in UTF-8 text; a count of 0 or less is the start.
std::size_t utf8_offset(std::string_view s, long long chars) {
  // Turns a character count into a byte count so that substr cuts on UTF-8 character boundaries;
  // counts of zero or less map to byte 0.
  return chars <= 0 ? 0 : utf8_prefix_bytes(s, static_cast<std::size_t>(chars));
}

long long utf8_len(std::string_view s) { return static_cast<long long>(utf8_length(s)); }

}  // namespace

// A filter is a line a user types: longer texts, or deeper nesting (which the
// parser, the evaluation and the tree's destruction each take as stack depth),
// are refused when read.
constexpr std::size_t kMaxFilterLength = 4096;
// Both limits are enforced in Parser: the length before the first token is read, and the depth
// through Deeper and through each node's height in make.
constexpr int kMaxFilterDepth = 256;

// Nodes are shared and const once built. type is the static type the parser worked out, and it is
// Any when the type is known only at evaluation.
struct FilterExpr::Node {
  Op op = Op::Literal;
  Type type = Type::Any;
  int height = 1;        // levels of the tree below and including this node
  Usual value;           // Literal
  std::size_t field = 0; // Field: 0-based position
  Fn fn = Fn::Upper;     // Call
  std::vector<std::shared_ptr<const Node>> args;
};

namespace {

using NodeP = std::shared_ptr<const FilterExpr::Node>;

struct Token {
  enum Kind { End, Number, Text, Logic, Ident, Sym } kind = End;
  std::string text;  // identifier (upper-cased), symbol, or text literal
  double number = 0;
  bool logic = false;
  std::size_t pos = 0;
};

class Parser {
public:
  Parser(std::string_view src, const std::vector<FieldDesc>& fields) : src_(src), fields_(fields) {
    // The length is checked before next(), so an overlong text is refused before any token is
    // read; the position reported is 4097.
    if (src_.size() > kMaxFilterLength)
      fail("the filter is longer than " + std::to_string(kMaxFilterLength) + " characters", kMaxFilterLength);
    next();
  }

  NodeP parse_all() {
    NodeP n = parse_or();
    if (tok_.kind != Token::End) fail("unexpected '" + tok_.text + "'", tok_.pos);
    // A root of type Any, such as a lone field of an unlisted type, passes here and is checked by
    // test at run time.
    if (n->type != Type::Logic && n->type != Type::Any)
      fail(std::string("the filter must be a condition, not a ") + type_name(n->type), 0);
    return n;
  }

private:
  [[noreturn]] void fail(const std::string& what, std::size_t pos) const {
    // Long filters are cut to 77 characters plus "..." in the message; positions are reported
    // 1-based.
    const std::string shown = src_.size() > 80 ? std::string(src_.substr(0, 77)) + "..." : std::string(src_);
    throw FilterSyntaxError("filter \"" + shown + "\": " + what + " at position " + std::to_string(pos + 1));
  }

  void next() {
    while (i_ < src_.size() && std::isspace(static_cast<unsigned char>(src_[i_]))) ++i_;
    tok_ = Token{};
    tok_.pos = i_;
    if (i_ >= src_.size()) return;
    const char c = src_[i_];
    // A point directly followed by a digit also starts a number, so ".5" reads as 0.5.
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && i_ + 1 < src_.size() && std::isdigit(static_cast<unsigned char>(src_[i_ + 1])))) {
      std::size_t j = i_;
      bool point = false;
      // Only one point is taken into a number: "1.2.3" stops before the second point, which must
      // then begin a dotted word.
      while (j < src_.size() && (std::isdigit(static_cast<unsigned char>(src_[j])) || (src_[j] == '.' && !point))) {
        if (src_[j] == '.') {
          // "1.AND." : the point starts an operator, not a fraction.
          if (j + 1 >= src_.size() || !std::isdigit(static_cast<unsigned char>(src_[j + 1]))) break;
          point = true;
        }
        ++j;
      }
      tok_.kind = Token::Number;
      tok_.text = std::string(src_.substr(i_, j - i_));
      char* end = nullptr;
      tok_.number = std::strtod(tok_.text.c_str(), &end);
      // strtod gives infinity for a literal beyond the double range, and that literal is refused
      // here.
      if (!std::isfinite(tok_.number)) fail("a number is too large", i_);
      i_ = j;
      return;
    }
    if (c == '"' || c == '\'') {
      // A text literal ends at the next copy of its own quote. There are no escapes, so text
      // holding an apostrophe needs double quotes.
      const std::size_t close = src_.find(c, i_ + 1);
      if (close == std::string_view::npos) fail("unterminated text", i_);
      tok_.kind = Token::Text;
      tok_.text = std::string(src_.substr(i_ + 1, close - i_ - 1));
      i_ = close + 1;
      return;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t j = i_;
      while (j < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[j])) || src_[j] == '_')) ++j;
      tok_.kind = Token::Ident;
      // Identifiers are upper-cased so that field and function names match in any letter case.
      tok_.text = upper_ascii(src_.substr(i_, j - i_));
      i_ = j;
      return;
    }
    if (c == '.') {
      // A dotted word runs to the next '.'. Only AND, OR and NOT and the logical literals T, F, Y
      // and N are known, in any letter case.
      const std::size_t close = src_.find('.', i_ + 1);
      if (close != std::string_view::npos) {
        const std::string word = upper_ascii(src_.substr(i_ + 1, close - i_ - 1));
        if (word == "AND" || word == "OR" || word == "NOT") {
          tok_.kind = Token::Sym;
          tok_.text = "." + word + ".";
          i_ = close + 1;
          return;
        }
        if (word == "T" || word == "F" || word == "Y" || word == "N") {
          tok_.kind = Token::Logic;
          tok_.logic = word == "T" || word == "Y";
          tok_.text = "." + word + ".";
          i_ = close + 1;
          return;
        }
      }
      fail("'.' is not understood here", i_);
    }
    // Two-character symbols are tried before single ones, so "<=" is not read as "<" followed by
    // "=".
    static const char* two[] = {"==", "!=", "<>", "<=", ">="};
    for (const char* t : two) {
      if (src_.substr(i_, 2) == t) {
        tok_.kind = Token::Sym;
        tok_.text = t;
        i_ += 2;
        return;
      }
    }
    if (std::string_view("()=<>#$+-*/!,").find(c) != std::string_view::npos) {
      tok_.kind = Token::Sym;
      tok_.text = std::string(1, c);
      ++i_;
      return;
    }
    fail(std::string("'") + c + "' is not allowed in a filter", i_);
  }

  bool is(const char* sym) const { return tok_.kind == Token::Sym && tok_.text == sym; }

  void expect(const char* sym) {
    if (!is(sym)) fail(std::string("'") + sym + "' expected", tok_.pos);
    next();
  }

  NodeP make(Op op, Type type, std::vector<NodeP> args) const {
    auto n = std::make_shared<FilterExpr::Node>();
    n->op = op;
    n->type = type;
    // A node is one level higher than its tallest child. Chains such as a.AND.b.AND.c are built in
    // loops without recursion, so this height test is what bounds them.
    for (const NodeP& a : args) n->height = std::max(n->height, a->height + 1);
    if (n->height > kMaxFilterDepth) fail("the filter is nested too deeply", tok_.pos);
    n->args = std::move(args);
    return n;
  }

  // Counts the parser's own recursion (parentheses, signs, .NOT., arguments).
  struct Deeper {
    // Raises depth_ for its lifetime and refuses the filter past kMaxFilterDepth. depth_ is
    // mutable because the guard holds the Parser as const.
    explicit Deeper(const Parser& p) : p_(p) {
      if (++p_.depth_ > kMaxFilterDepth) p_.fail("the filter is nested too deeply", p_.tok_.pos);
    }
    ~Deeper() { --p_.depth_; }
    const Parser& p_;
  };

  void need(const NodeP& n, Type t, const char* what, std::size_t pos) const {
    // Any satisfies every requirement at parse time; the real type is checked by eval.
    if (n->type != t && n->type != Type::Any)
      fail(std::string(what) + " needs a " + type_name(t) + ", not a " + type_name(n->type), pos);
  }

  NodeP parse_or() {
    // Each parenthesis and each function argument re-enters here, so this guard counts their
    // nesting.
    Deeper deeper(*this);
    NodeP l = parse_and();
    while (is(".OR.")) {
      const std::size_t p = tok_.pos;
      next();
      NodeP r = parse_and();
      // Types are checked only after the right side is parsed, so an error inside the right side
      // is reported first.
      need(l, Type::Logic, ".OR.", p);
      need(r, Type::Logic, ".OR.", p);
      l = make(Op::Or, Type::Logic, {l, r});
    }
    return l;
  }

  NodeP parse_and() {
    NodeP l = parse_not();
    while (is(".AND.")) {
      const std::size_t p = tok_.pos;
      next();
      NodeP r = parse_not();
      need(l, Type::Logic, ".AND.", p);
      need(r, Type::Logic, ".AND.", p);
      l = make(Op::And, Type::Logic, {l, r});
    }
    return l;
  }

  NodeP parse_not() {
    if (is(".NOT.") || is("!")) {
      Deeper deeper(*this);
      const std::size_t p = tok_.pos;
      next();
      NodeP a = parse_not();
      need(a, Type::Logic, ".NOT.", p);
      return make(Op::Not, Type::Logic, {a});
    }
    return parse_rel();
  }

  NodeP parse_rel() {
    NodeP l = parse_add();
    static const std::pair<const char*, Op> ops[] = {{"==", Op::ExactEq}, {"=", Op::Eq},  {"!=", Op::Ne}, {"<>", Op::Ne},
                                                     {"#", Op::Ne},       {"<=", Op::Le}, {">=", Op::Ge}, {"<", Op::Lt},
                                                     {">", Op::Gt},       {"$", Op::Contains}};
    // Comparisons chain from the left: "a<b<c" compares the logical result of a<b with c, which
    // parses only when c is logical.
    for (;;) {
      Op op{};
      bool found = false;
      for (const auto& [s, o] : ops)
        if (is(s)) {
          op = o;
          found = true;
          break;
        }
      if (!found) return l;
      const std::size_t p = tok_.pos;
      next();
      NodeP r = parse_add();
      // l $ r is true when l occurs inside r.
      if (op == Op::Contains) {
        need(l, Type::Text, "$", p);
        need(r, Type::Text, "$", p);
      } else if (l->type != Type::Any && r->type != Type::Any && l->type != r->type) {
        fail(std::string("cannot compare a ") + type_name(l->type) + " with a " + type_name(r->type), p);
      }
      l = make(op, Type::Logic, {l, r});
    }
  }

  NodeP parse_add() {
    NodeP l = parse_mul();
    while (is("+") || is("-")) {
      const bool plus = is("+");
      const std::size_t p = tok_.pos;
      next();
      NodeP r = parse_mul();
      Type t = Type::Any;
      // The result type follows the operands: number+number, text+text, a date plus or minus a
      // number (giving a date), and date minus date (giving a number of days). Any side that is
      // Any makes the result Any.
      if (l->type != Type::Any && r->type != Type::Any) {
        if (l->type == Type::Num && r->type == Type::Num) t = Type::Num;
        else if (plus && l->type == Type::Text && r->type == Type::Text) t = Type::Text;
        else if (l->type == Type::Date && r->type == Type::Num) t = Type::Date;
        else if (!plus && l->type == Type::Date && r->type == Type::Date) t = Type::Num;
        else fail(std::string("cannot ") + (plus ? "add" : "subtract") + " a " + type_name(r->type) + " and a " + type_name(l->type), p);
      }
      l = make(plus ? Op::Add : Op::Sub, t, {l, r});
    }
    return l;
  }

  NodeP parse_mul() {
    NodeP l = parse_unary();
    while (is("*") || is("/")) {
      const bool mul = is("*");
      const std::size_t p = tok_.pos;
      next();
      NodeP r = parse_unary();
      need(l, Type::Num, mul ? "*" : "/", p);
      need(r, Type::Num, mul ? "*" : "/", p);
      l = make(mul ? Op::Mul : Op::Div, Type::Num, {l, r});
    }
    return l;
  }

  NodeP parse_unary() {
    if (is("-") || is("+")) {
      Deeper deeper(*this);
      const bool neg = is("-");
      const std::size_t p = tok_.pos;
      next();
      NodeP a = parse_unary();
      need(a, Type::Num, "a sign", p);
      // A unary plus adds no node and returns its operand.
      return neg ? make(Op::Neg, Type::Num, {a}) : a;
    }
    return parse_primary();
  }

  NodeP parse_primary() {
    const Token t = tok_;
    if (t.kind == Token::Number || t.kind == Token::Text || t.kind == Token::Logic) {
      next();
      auto n = std::make_shared<FilterExpr::Node>();
      n->op = Op::Literal;
      if (t.kind == Token::Number) n->value = t.number, n->type = Type::Num;
      else if (t.kind == Token::Text) n->value = t.text, n->type = Type::Text;
      else n->value = t.logic, n->type = Type::Logic;
      return n;
    }
    if (is("(")) {
      next();
      NodeP n = parse_or();
      expect(")");
      return n;
    }
    if (t.kind == Token::Ident) {
      next();
      if (is("(")) return parse_call(t);
      for (std::size_t i = 0; i < fields_.size(); ++i) {
        // Field names are matched ASCII case-insensitively in list order, so with duplicated names
        // the first field wins.
        if (upper_ascii(fields_[i].name) == t.text) {
          auto n = std::make_shared<FilterExpr::Node>();
          n->op = Op::Field;
          n->field = i;
          const std::string& ty = fields_[i].type;
          // Type letters C and M give text, N gives a number, L a logical and D a date; any other
          // letter gives Any.
          n->type = ty == "C" || ty == "M" ? Type::Text : ty == "N" ? Type::Num : ty == "L" ? Type::Logic
                  : ty == "D" ? Type::Date : Type::Any;
          return n;
        }
      }
      fail("unknown field '" + t.text + "'", t.pos);
    }
    if (t.kind == Token::End) fail("the filter ends too early", t.pos);
    fail("unexpected '" + t.text + "'", t.pos);
  }

  NodeP parse_call(const Token& name) {
    struct Def {
      const char* name;
      Fn fn;
      int min_args, max_args;
      Type result;
    };
    // RTRIM shares TRIM's code; SUBSTR takes an optional third argument.
    static const Def defs[] = {
        {"UPPER", Fn::Upper, 1, 1, Type::Text},  {"LOWER", Fn::Lower, 1, 1, Type::Text},
        {"TRIM", Fn::Trim, 1, 1, Type::Text},    {"RTRIM", Fn::Trim, 1, 1, Type::Text},
        {"LTRIM", Fn::LTrim, 1, 1, Type::Text},  {"ALLTRIM", Fn::AllTrim, 1, 1, Type::Text},
        {"SUBSTR", Fn::Substr, 2, 3, Type::Text}, {"LEFT", Fn::Left, 2, 2, Type::Text},
        {"RIGHT", Fn::Right, 2, 2, Type::Text},  {"LEN", Fn::Len, 1, 1, Type::Num},
        {"VAL", Fn::Val, 1, 1, Type::Num},       {"EMPTY", Fn::Empty, 1, 1, Type::Logic},
    };
    const Def* def = nullptr;
    for (const auto& d : defs)
      if (name.text == d.name) def = &d;
    if (!def) fail("the function " + name.text + "() is not available in filters", name.pos);
    expect("(");
    std::vector<NodeP> args;
    if (!is(")")) {
      for (;;) {
        args.push_back(parse_or());
        if (!is(",")) break;
        next();
      }
    }
    expect(")");
    if (static_cast<int>(args.size()) < def->min_args || static_cast<int>(args.size()) > def->max_args)
      fail(name.text + "() takes " + std::to_string(def->min_args) +
               (def->max_args != def->min_args ? " to " + std::to_string(def->max_args) : std::string()) + " arguments",
           name.pos);
    // Argument counts are checked first, so args[0] exists here. The first argument must be text
    // except for EMPTY, which takes any type; further arguments must be numbers.
    if (def->fn != Fn::Empty) need(args[0], Type::Text, (name.text + "()").c_str(), name.pos);
    for (std::size_t i = 1; i < args.size(); ++i) need(args[i], Type::Num, (name.text + "()").c_str(), name.pos);
    auto n = std::make_shared<FilterExpr::Node>();
    n->op = Op::Call;
    n->fn = def->fn;
    n->type = def->result;
    n->args = std::move(args);
    return n;
  }

  std::string_view src_;
  const std::vector<FieldDesc>& fields_;
  std::size_t i_ = 0;
  Token tok_;
  mutable int depth_ = 0;
};

[[noreturn]] void eval_fail(const std::string& what) { throw FilterEvalError("filter: " + what); }

// These helpers throw FilterEvalError naming the operator when a run-time value has another type,
// as can happen with Any-typed fields or nil.
const std::string& as_text(const Usual& u, const char* what) {
  if (const auto* s = std::get_if<std::string>(&u)) return *s;
  eval_fail(std::string(what) + " needs a text");
}

double as_num(const Usual& u, const char* what) {
  if (const auto* d = std::get_if<double>(&u)) return *d;
  eval_fail(std::string(what) + " needs a number");
}

// Days of 0001-01-01 and 9999-12-31 (since 1970-01-01): the dates a table holds.
const double kFirstDay = Date::from_ymd(1, 1, 1).days();
const double kLastDay = Date::from_ymd(9999, 12, 31).days();

// A count for SUBSTR, LEFT and RIGHT: whole, and held within what a text can have.
long long as_count(const Usual& u, const char* what) {
  // The value is truncated toward zero and clamped to ±1e15 so the conversion to long long is
  // defined: 1e300 becomes 1e15 and -2.7 becomes -2.
  double v = std::trunc(as_num(u, what));
  if (std::isnan(v)) eval_fail(std::string(what) + " needs a number");
  constexpr double kBound = 1e15;
  return static_cast<long long>(std::clamp(v, -kBound, kBound));
}

bool as_logic(const Usual& u, const char* what) {
  if (const auto* b = std::get_if<bool>(&u)) return *b;
  eval_fail(std::string(what) + " needs a logical");
}

Usual eval(const FilterExpr::Node& n, const Row& row) {
  switch (n.op) {
    case Op::Literal: return n.value;
    // A field position past the row's end reads as nil.
    case Op::Field: return n.field < row.size() ? row[n.field] : Usual(Nil{});
    case Op::Not: return !as_logic(eval(*n.args[0], row), ".NOT.");
    case Op::Neg: return -as_num(eval(*n.args[0], row), "a sign");
    // && and || stop early, so the right side is neither evaluated nor type-checked when the left
    // decides: .F. .AND. x never looks at x.
    case Op::And: return as_logic(eval(*n.args[0], row), ".AND.") && as_logic(eval(*n.args[1], row), ".AND.");
    case Op::Or: return as_logic(eval(*n.args[0], row), ".OR.") || as_logic(eval(*n.args[1], row), ".OR.");
    case Op::Contains: {
      const Usual l = eval(*n.args[0], row), r = eval(*n.args[1], row);
      // The check is r.find(l), so it is true when the left text occurs within the right; an empty
      // left text is always found.
      return as_text(r, "$").find(as_text(l, "$")) != std::string::npos;
    }
    case Op::Eq: case Op::ExactEq: case Op::Ne: case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge: {
      const Usual l = eval(*n.args[0], row), r = eval(*n.args[1], row);
      // At run time both sides must hold the same alternative, so a nil field compared with a text
      // fails here.
      if (l.index() != r.index()) eval_fail("cannot compare values of different types");
      // = and != use usual_equal_nonexact, while == and the orderings use compare_usual.
      if (n.op == Op::Eq) return usual_equal_nonexact(l, r);
      if (n.op == Op::Ne) return !usual_equal_nonexact(l, r);
      const auto c = compare_usual(l, r);
      switch (n.op) {
        case Op::ExactEq: return c == 0;
        case Op::Lt: return c < 0;
        case Op::Le: return c <= 0;
        case Op::Gt: return c > 0;
        default: return c >= 0;
      }
    }
    case Op::Add: case Op::Sub: {
      const Usual l = eval(*n.args[0], row), r = eval(*n.args[1], row);
      const bool plus = n.op == Op::Add;
      if (is_number(l) && is_number(r)) return plus ? std::get<double>(l) + std::get<double>(r) : std::get<double>(l) - std::get<double>(r);
      if (plus && is_text(l) && is_text(r)) return std::get<std::string>(l) + std::get<std::string>(r);
      if (is_date(l) && is_number(r)) {
        const Date d = std::get<Date>(l);
        // An empty date plus or minus days stays empty.
        if (d.empty()) return d;
        const double k = std::get<double>(r);
        // The day count is truncated, so date + 1.9 adds one day.
        const double days = plus ? double(d.days()) + std::trunc(k) : double(d.days()) - std::trunc(k);
        // Written as a negated range test so that a NaN day count fails too.
        if (!(days >= kFirstDay && days <= kLastDay)) eval_fail("the date is out of range");
        return Date::from_days(static_cast<std::int32_t>(days));
      }
      if (!plus && is_date(l) && is_date(r)) return static_cast<double>(std::get<Date>(l) - std::get<Date>(r));
      eval_fail("wrong types for + or -");
    }
    case Op::Mul: return as_num(eval(*n.args[0], row), "*") * as_num(eval(*n.args[1], row), "*");
    case Op::Div: {
      // The divisor is evaluated first, and a zero divisor fails before the dividend is evaluated.
      const double d = as_num(eval(*n.args[1], row), "/");
      if (d == 0) eval_fail("division by zero");
      return as_num(eval(*n.args[0], row), "/") / d;
    }
    case Op::Call: {
      std::vector<Usual> a;
      // Every argument is evaluated before the function runs.
      for (const auto& arg : n.args) a.push_back(eval(*arg, row));
      if (n.fn == Fn::Empty) {
        const Usual& v = a[0];
        if (is_nil(v)) return true;
        // Text counts as empty when it holds only blanks, tabs and line breaks; zero, .F. and an
        // empty date are empty too.
        if (const auto* s = std::get_if<std::string>(&v)) return s->find_first_not_of(" \t\r\n") == std::string::npos;
        if (const auto* d = std::get_if<double>(&v)) return *d == 0;
        if (const auto* b = std::get_if<bool>(&v)) return !*b;
        return std::get<Date>(v).empty();
      }
      const std::string& s = as_text(a[0], "a text function");
      switch (n.fn) {
        case Fn::Upper: return upper_ascii(s);
        case Fn::Lower: {
          std::string r = s;
          // Lower-cases byte by byte through std::tolower, while UPPER uses upper_ascii.
          for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          return r;
        }
        // When every character is a blank, find_last_not_of gives npos, and npos + 1 wraps to 0,
        // giving "". Only spaces are cut, not tabs.
        case Fn::Trim: return s.substr(0, s.find_last_not_of(' ') + 1);
        case Fn::LTrim: {
          const auto p = s.find_first_not_of(' ');
          return p == std::string::npos ? std::string() : s.substr(p);
        }
        case Fn::AllTrim: {
          const auto p = s.find_first_not_of(' ');
          // Takes the span from the first to the last non-blank: "  ab " gives p=2 and last=3, so
          // the result is substr(2, 2) = "ab".
          return p == std::string::npos ? std::string() : s.substr(p, s.find_last_not_of(' ') - p + 1);
        }
        case Fn::Substr: {
          long long start = as_count(a[1], "SUBSTR()");
          const long long len = utf8_len(s);
          // start is 1-based, and a negative start counts from the end: length 5 and start -2 give
          // 5 - 2 + 1 = 4.
          if (start < 0) start = len + start + 1;
          if (start < 1) start = 1;
          if (start > len) return std::string();
          const std::size_t from = utf8_offset(s, start - 1);
          if (a.size() < 3) return s.substr(from);
          const long long count = as_count(a[2], "SUBSTR()");
          if (count <= 0) return std::string();
          // The count is converted to bytes within the text after from, so it counts characters
          // from the start position.
          return s.substr(from, utf8_offset(std::string_view(s).substr(from), count));
        }
        case Fn::Left: {
          const long long count = as_count(a[1], "LEFT()");
          return count <= 0 ? std::string() : s.substr(0, utf8_offset(s, count));
        }
        case Fn::Right: {
          const long long count = as_count(a[1], "RIGHT()");
          const long long len = utf8_len(s);
          if (count <= 0) return std::string();
          // For length 5 and count 2, the cut starts after 3 characters; a count at or past the
          // length returns the whole text.
          return count >= len ? s : s.substr(utf8_offset(s, len - count));
        }
        // LEN counts UTF-8 characters, not bytes.
        case Fn::Len: return static_cast<double>(utf8_len(s));
        case Fn::Val: return VAL(s);
        default: break;
      }
      break;
    }
  }
  // Reached when a call falls out of its inner switch.
  eval_fail("cannot evaluate");
}

}  // namespace

FilterExpr FilterExpr::compile(std::string_view text, const std::vector<FieldDesc>& fields) {
  FilterExpr e;
  // A blank filter compiles to the constant .T. without parsing, so it keeps every row.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    auto n = std::make_shared<Node>();
    n->op = Op::Literal;
    n->type = Type::Logic;
    n->value = true;
    e.root_ = n;
    return e;
  }
  // The Parser borrows the text and the fields only during this call; the tree it returns holds
  // field positions, not references.
  e.root_ = Parser(text, fields).parse_all();
  return e;
}

// A FilterExpr without a root lets every row through.
Usual FilterExpr::evaluate(const Row& row) const { return root_ ? eval(*root_, row) : Usual(true); }

// A result that is not a logical, which is possible when the root was Any, throws FilterEvalError.
bool FilterExpr::test(const Row& row) const { return as_logic(evaluate(row), "the filter"); }

}  // namespace zeva
