#pragma once
// XTABCONTROL: a tab control whose owner can forbid the selection of single
// tabs. A click on a forbidden tab is swallowed; the keyboard never moves the
// selection. Selection by the owner's own calls is not affected.
#include <QTabWidget>
#include <vector>

namespace zeva::ui {

class XTABCONTROL : public QTabWidget {
  Q_OBJECT
public:
  XTABCONTROL(QWidget* owner, int id = 0, QPoint origin = QPoint(), QSize size = QSize());

  int control_id() const { return id_; }
  // Appends a selectable tab; returns its index.
  int APPENDTAB(const QString& symbol, const QString& caption, QWidget* page, int image = -1);
  XTABCONTROL& PREVENTSELECTION(int index);
  XTABCONTROL& ALLOWSELECTION(int index);
  // Tabs without an entry (not added by APPENDTAB) count as selectable.
  bool selectable(int index) const;

protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

private:
  int id_;
  std::vector<bool> allow_;
};

} // namespace zeva::ui
