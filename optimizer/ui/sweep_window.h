#pragma once
// MEKO_ANAL_WIND: the result of a marginal price sweep in one read-only grid.
// One row per ingredient of the set, one column per price step: the column's
// caption carries the step's price, the cost of the varied ingredient and the
// set's cost, its footer the set's tons, its cells the ingredient amounts of
// that step. Amounts that differ from the first step's are drawn in red. A line
// above the grid names the units of these figures.
//
// The window works on copies of what the sweep left (optimizer::state():
// AMEKOANAL, AMEKOYMLIST, CMEKOYMADI) and changes none of it. Step columns are
// named EANAL1, EANAL2, ... without a limit on their number.
#include <QLabel>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/ui/grid.h"
#include "common/ui/grid_footer.h"
#include "platform/ui/shell_window.h"

namespace zeva::ui {

class MEKO_ANAL_WIND : public ChildWindow {
  Q_OBJECT
public:
  // `results`: one row per price step {price, cost of the varied ingredient,
  // cost of the set, tons of the set}, each a number text of at least 11
  // characters (a figure that needs more is written whole); the step columns
  // are as wide as the widest.
  // `rows`: the grid's rows made by grid_rows from AMEKOYMLIST beforehand (a
  // sweep makes them on its worker thread); without them the window makes them.
  // `between` runs between the stages of the build: a sweep lets the window's
  // thread turn its event loop there, so that a thousand step columns do not
  // hold it for long at a time. False abandons the build (the caller then
  // deletes the window unshown).
  MEKO_ANAL_WIND(ShellWindow* owner, const std::vector<std::vector<std::string>>& results,
                 std::optional<Rows> rows = std::nullopt, const std::function<bool()>& between = {});

  // The grid's rows, the window's own copy of a sweep's ingredient rows
  // (AMEKOYMLIST) for `steps` price steps. Plain data, made on any thread.
  static Rows grid_rows(const std::vector<std::vector<std::string>>& list, std::size_t steps);

  Grid* ODCBROWSER = nullptr;
  QLabel* FT_BIRIMLER = nullptr;  // the units of the step columns
  Grid* BROWSER() const { return ODCBROWSER; }
  void USE(std::shared_ptr<ARRAYSERVER> server) { ODCBROWSER->USE(std::move(server)); }

  // The footer texts, in column order ("" under a column without one).
  std::vector<QString> footers() const { return footer_->texts(); }
  QWidget* footer_row() const { return footer_; }

public slots:
  void CLOSE() { end_window(); }
  // The help items: the guide's contents, and the window's own topic.
  void HELPCOMMANDS();
  void HELPUSINGHELP();

protected:
  void resizeEvent(QResizeEvent* e) override;

private:
  void POSTINIT(const std::vector<std::vector<std::string>>& results, std::optional<Rows> rows,
                const std::function<bool()>& between);
  GridFooter* footer_ = nullptr;
};

} // namespace zeva::ui
