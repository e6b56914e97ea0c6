#pragma once
// The grids of the editor windows and pick lists, one class per window. Each
// adds to Grid only what its window needs of it: telling the owner that rows
// changed (a logical property of the owner set by name), turning a click into a
// tick, a single choice or a stock hint, and placing itself in the owner.
#include <functional>
#include <vector>

#include "common/ui/grid.h"

namespace zeva::ui {

// Sets the owner's flag (GIRDEG, CHKDEG or PRDCHANGE) on a field change, a
// deletion, an append or a whole-data change, then does the grid's own work.
class ChangeReportGrid : public Grid {
  Q_OBJECT
public:
  // flag: the owner's property, or null for a grid that reports nothing.
  ChangeReportGrid(QWidget* owner, const char* flag);
  std::optional<bool> NOTIFY(ARRAYSERVER& server, Notify kind, const std::string& description) override;

protected:
  const char* flag_;
};

// A click on an out-of-stock row shows "Yem maddesi stokda yok!" in the status
// bar of the window that shows the hint. The in-stock flags are one per record
// (by record number), read from the owner's list through stock_flags.
class StockHintGrid : public ChangeReportGrid {
  Q_OBJECT
public:
  StockHintGrid(QWidget* owner, QObject* hint_window = nullptr);
  std::function<const std::vector<bool>*()> stock_flags;
  void MOUSEBUTTONDOWN(GridMouseEvent& e) override;

private:
  QPointer<QObject> hint_window_;
};

// A left click in a data cell flips the logical field CHK of the clicked record.
class CheckToggleGrid : public ChangeReportGrid {
  Q_OBJECT
public:
  CheckToggleGrid(QWidget* owner, const char* flag);
  void MOUSEBUTTONDOWN(GridMouseEvent& e) override;
};

// Moves and sizes the grid to (10, 10) and the owner's client size less the margins.
bool autoresize_grid(Grid* grid, int margin_w, int margin_h);

class YM_BBROWSER : public StockHintGrid {
  Q_OBJECT
public:
  explicit YM_BBROWSER(QWidget* owner) : StockHintGrid(owner) { setObjectName("YM_BBROWSER"); }
  bool AUTORESIZE() { return autoresize_grid(this, 60, 112); }
};

class BM_BBROWSER : public ChangeReportGrid {
  Q_OBJECT
public:
  explicit BM_BBROWSER(QWidget* owner) : ChangeReportGrid(owner, "GIRDEG") { setObjectName("BM_BBROWSER"); }
  bool AUTORESIZE() { return autoresize_grid(this, 60, 112); }
};

class AMAT_BBROWSER : public ChangeReportGrid {
  Q_OBJECT
public:
  explicit AMAT_BBROWSER(QWidget* owner) : ChangeReportGrid(owner, "GIRDEG") { setObjectName("AMAT_BBROWSER"); }
  bool AUTORESIZE() { return autoresize_grid(this, 20, 60); }
};

// The ingredient half of the split screen: the hint goes to the split-screen
// window, the owner's owner.
class SUB_YM_BBROWSER : public StockHintGrid {
  Q_OBJECT
public:
  explicit SUB_YM_BBROWSER(QWidget* owner)
      : StockHintGrid(owner, owner ? static_cast<QObject*>(owner->parentWidget()) : nullptr) {
    setObjectName("SUB_YM_BBROWSER");
  }
};

class SUB_BM_BBROWSER : public ChangeReportGrid {
  Q_OBJECT
public:
  explicit SUB_BM_BBROWSER(QWidget* owner) : ChangeReportGrid(owner, "GIRDEG") { setObjectName("SUB_BM_BBROWSER"); }
};

class YM_MB_BBROWSER : public StockHintGrid {
  Q_OBJECT
public:
  explicit YM_MB_BBROWSER(QWidget* owner) : StockHintGrid(owner) { setObjectName("YM_MB_BBROWSER"); }
};

// Production amounts: while the grid is active, Enter stays in the grid instead
// of pressing the dialog's default button.
class PRD_BBROWSER : public ChangeReportGrid {
  Q_OBJECT
public:
  explicit PRD_BBROWSER(QWidget* owner) : ChangeReportGrid(owner, "PRDCHANGE") { setObjectName("PRD_BBROWSER"); }
  void MOUSEBUTTONDOWN(GridMouseEvent& e) override;
};

// The ingredient pick list: a left click in a row flips field 1 (the tick); any
// click makes column 3 (the name) current and takes the focus.
class SSEARCH_BBROWSER : public ChangeReportGrid {
  Q_OBJECT
public:
  explicit SSEARCH_BBROWSER(QWidget* owner) : ChangeReportGrid(owner, "CHKDEG") { setObjectName("SSEARCH_BBROWSER"); }
  void MOUSEBUTTONDOWN(GridMouseEvent& e) override;
};

class BMEKLE_BBROWSER : public CheckToggleGrid {
  Q_OBJECT
public:
  explicit BMEKLE_BBROWSER(QWidget* owner) : CheckToggleGrid(owner, "CHKDEG") { setObjectName("BMEKLE_BBROWSER"); }
};

class GRPBELIRLE_BBROWSER : public CheckToggleGrid {
  Q_OBJECT
public:
  explicit GRPBELIRLE_BBROWSER(QWidget* owner) : CheckToggleGrid(owner, "CHKDEG") {
    setObjectName("GRPBELIRLE_BBROWSER");
  }
};

class MTBOT_BBROWSER : public CheckToggleGrid {
  Q_OBJECT
public:
  explicit MTBOT_BBROWSER(QWidget* owner) : CheckToggleGrid(owner, nullptr) { setObjectName("MTBOT_BBROWSER"); }
};

// The single-choice list: at most one record carries the mark of the check
// column "CHECK"; a click on the marked record leaves none marked.
class CHOICE_BBROWSER : public ChangeReportGrid {
  Q_OBJECT
public:
  explicit CHOICE_BBROWSER(QWidget* owner) : ChangeReportGrid(owner, nullptr) { setObjectName("CHOICE_BBROWSER"); }
  void MOUSEBUTTONDOWN(GridMouseEvent& e) override;
  Q_INVOKABLE void CELLCLICKED();
};

class YK_DLG_BBROWSER : public ChangeReportGrid {
  Q_OBJECT
public:
  explicit YK_DLG_BBROWSER(QWidget* owner) : ChangeReportGrid(owner, "GIRDEG") { setObjectName("YK_DLG_BBROWSER"); }
};

class GK_UYG_BBROWSER : public ChangeReportGrid {
  Q_OBJECT
public:
  explicit GK_UYG_BBROWSER(QWidget* owner) : ChangeReportGrid(owner, "GIRDEG") { setObjectName("GK_UYG_BBROWSER"); }
};

} // namespace zeva::ui
