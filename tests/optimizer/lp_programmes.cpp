#include "lp_programmes.h"

#include <cmath>
#include <vector>

namespace zeva::test {

using lp::RowSense;

namespace {

void add_row(lp::Problem& p, RowSense sense, double rhs, std::vector<std::pair<int, double>> coef) {
  lp::Row r;
  r.name = "r" + std::to_string(p.rows.size() + 1);
  r.sense = sense;
  r.rhs = rhs;
  r.coef = std::move(coef);
  p.rows.push_back(std::move(r));
}

// One formula over columns [col0, col0 + n); `amount` scales the right-hand sides.
void add_formula(lp::Problem& p, std::mt19937& rng, int col0, int n, int nutrient_rows, double amount) {
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> mix(static_cast<size_t>(n), 0.0);
  double s = 0;
  for (auto& v : mix) s += (v = u(rng) < 0.3 ? u(rng) : 0.0);
  if (s == 0) mix[0] = s = 1;
  for (auto& v : mix) v /= s;
  std::vector<std::pair<int, double>> w;
  for (int j = 0; j < n; ++j) w.emplace_back(col0 + j, 1.0);
  add_row(p, RowSense::Equal, amount, w);
  for (int k = 0; k < nutrient_rows;) {
    std::vector<std::pair<int, double>> c;
    double val = 0;
    for (int j = 0; j < n; ++j)
      if (u(rng) < 0.7) {
        double a = std::round(u(rng) * 5000) / 100;
        c.emplace_back(col0 + j, a);
        val += a * mix[size_t(j)];
      }
    double r = u(rng);
    if (r < 0.5) {
      add_row(p, RowSense::Greater, std::round(val * 0.95 * 100) / 100 * amount, c);
      ++k;
    } else if (r < 0.85 || k + 2 > nutrient_rows) {
      add_row(p, RowSense::Less, std::round(val * 1.05 * 100 + 1) / 100 * amount, c);
      ++k;
    } else {
      add_row(p, RowSense::Greater, std::round(val * 0.9 * 100) / 100 * amount, c);
      add_row(p, RowSense::Less, std::round(val * 1.1 * 100 + 1) / 100 * amount, c);
      k += 2;
    }
  }
  for (int t = 0; t < n / 10; ++t) {
    int j = int(rng() % unsigned(n));
    add_row(p, RowSense::Less, (std::round(mix[size_t(j)] * 100) / 100 + 0.1) * amount, {{col0 + j, 1.0}});
  }
}

} // namespace

lp::Problem synthetic_formula(std::mt19937& rng, int n, int rows) {
  lp::Problem p;
  std::uniform_real_distribution<double> price(1, 40);
  for (int j = 0; j < n; ++j) p.cost.push_back(std::round(price(rng) * 100) / 100);
  add_formula(p, rng, 0, n, rows - 1 - n / 10, 1.0);
  return p;
}

lp::Problem synthetic_set(std::mt19937& rng, int formulas, int n, int nutrient_rows, int shared) {
  lp::Problem p;
  std::uniform_real_distribution<double> price(1, 40), amount(5, 50);
  std::vector<double> prices(static_cast<size_t>(n), 0.0);
  for (auto& v : prices) v = std::round(price(rng) * 100) / 100;
  for (int f = 0; f < formulas; ++f)
    for (int j = 0; j < n; ++j) p.cost.push_back(prices[size_t(j)]);
  double total = 0;
  for (int f = 0; f < formulas; ++f) {
    double a = std::round(amount(rng));
    total += a;
    add_formula(p, rng, f * n, n, nutrient_rows, a);
  }
  for (int j = 0; j < shared; ++j) {
    std::vector<std::pair<int, double>> c;
    for (int f = 0; f < formulas; ++f) c.emplace_back(f * n + j, 1.0);
    add_row(p, RowSense::Less, std::round(total * 0.08), c);
  }
  return p;
}

lp::Problem random_feed(std::mt19937& rng, int n, int nutrients) {
  std::uniform_real_distribution<double> price(0.5, 30), content(0, 50), frac(0, 1);
  lp::Problem p;
  for (int j = 0; j < n; ++j) p.cost.push_back(std::round(price(rng) * 100) / 100);
  p.add_dense_row("AGIRLIK", RowSense::Equal, 1, std::vector<double>(size_t(n), 1.0));
  for (int k = 0; k < nutrients; ++k) {
    std::vector<double> a(static_cast<size_t>(n), 0.0);
    for (auto& v : a) v = frac(rng) < 0.3 ? 0.0 : std::round(content(rng) * 1000) / 1000;
    double mean = 0;
    for (double v : a) mean += v / n;
    double r = frac(rng);
    if (r < 0.45) p.add_dense_row("min", RowSense::Greater, std::round(mean * (0.6 + frac(rng)) * 100) / 100, a);
    else if (r < 0.8) p.add_dense_row("max", RowSense::Less, std::round(mean * (0.9 + frac(rng)) * 100) / 100, a);
    else {
      p.add_dense_row("lo", RowSense::Greater, std::round(mean * 0.7 * 100) / 100, a);
      p.add_dense_row("hi", RowSense::Less, std::round(mean * 1.4 * 100) / 100, a);
    }
  }
  for (int j = 0; j < n; ++j) {
    double r = frac(rng);
    std::vector<double> e(size_t(n), 0.0);
    e[size_t(j)] = 1;
    if (r < 0.15) p.add_dense_row("ymax", RowSense::Less, std::round(frac(rng) * 40) / 100, e);
    else if (r < 0.22) p.add_dense_row("ymin", RowSense::Greater, std::round(frac(rng) * 8) / 100, e);
  }
  return p;
}

lp::Problem random_small(std::mt19937& rng, int t) {
  std::uniform_real_distribution<double> u(0, 1);
  int n = 4 + int(rng() % 18), k = 2 + int(rng() % 10);
  lp::Problem p;
  for (int j = 0; j < n; ++j) p.cost.push_back(std::round(u(rng) * 3000) / 100 - (t % 17 == 0 ? 5 : 0));
  p.add_dense_row("w", RowSense::Equal, 1, std::vector<double>(static_cast<size_t>(n), 1.0));
  for (int r = 0; r < k; ++r) {
    std::vector<double> a(static_cast<size_t>(n), 0.0);
    double mean = 0;
    for (auto& v : a) mean += (v = u(rng) < 0.3 ? 0 : std::round(u(rng) * 4000) / 100) / n;
    double pick = u(rng);
    RowSense s = pick < 0.5 ? RowSense::Greater : pick < 0.85 ? RowSense::Less : RowSense::Equal;
    double rhs = std::round(mean * (s == RowSense::Greater ? 0.8 : 1.2) * 100) / 100;
    if (t % 11 == 3) rhs = -rhs;
    p.add_dense_row("r", s, rhs, a);
  }
  return p;
}

lp::Problem wide_range(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  auto mag = [&] { return std::pow(10.0, std::round(u(rng) * 16) - 8); };
  int n = 3 + int(rng() % 14), k = 2 + int(rng() % 9);
  lp::Problem p;
  for (int j = 0; j < n; ++j) p.cost.push_back((u(rng) < 0.1 ? -1 : 1) * std::round(u(rng) * 1000) / 100 * mag());
  for (int r = 0; r < k; ++r) {
    std::vector<double> a(static_cast<size_t>(n), 0.0);
    double scale = mag(), mean = 0;
    for (auto& v : a) mean += (v = u(rng) < 0.35 ? 0 : (u(rng) < 0.15 ? -1 : 1) * std::round(u(rng) * 1000) / 100 * scale) / n;
    double pick = u(rng);
    RowSense s = pick < 0.45 ? RowSense::Greater : pick < 0.85 ? RowSense::Less : RowSense::Equal;
    p.add_dense_row("r", s, mean * (s == RowSense::Greater ? 0.7 : 1.3), a);
  }
  return p;
}

lp::Problem degenerate(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  int n = 4 + int(rng() % 12);
  lp::Problem p;
  const double price = 1 + std::round(u(rng) * 10);
  for (int j = 0; j < n; ++j) p.cost.push_back(u(rng) < 0.5 ? price : std::round(u(rng) * 1000) / 100);
  p.add_dense_row("w", RowSense::Equal, 1, std::vector<double>(size_t(n), 1.0));
  if (u(rng) < 0.3) p.add_dense_row("w2", RowSense::Equal, 1, std::vector<double>(size_t(n), 1.0));
  int k = 2 + int(rng() % 8);
  std::vector<double> last;
  for (int r = 0; r < k; ++r) {
    std::vector<double> a(static_cast<size_t>(n), 0.0);
    double pick = u(rng);
    if (pick < 0.25 && !last.empty()) {
      a = last;  // a repeated row
    } else {
      for (auto& v : a) v = u(rng) < 0.4 ? 0 : std::round(u(rng) * 8) - 3;
    }
    last = a;
    RowSense s = u(rng) < 0.4 ? RowSense::Greater : u(rng) < 0.8 ? RowSense::Less : RowSense::Equal;
    p.add_dense_row("d", s, u(rng) < 0.6 ? 0.0 : std::round(u(rng) * 4), a);
  }
  return p;
}

} // namespace zeva::test
