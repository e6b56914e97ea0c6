#pragma once
// Owner windows of the grid tests: they carry the flags and methods that the
// grids set and call by name.
#include <QStringList>
#include <QWidget>

namespace zeva::test {

class GridOwner : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool GIRDEG READ GIRDEG WRITE set_GIRDEG)
  Q_PROPERTY(bool CHKDEG READ CHKDEG WRITE set_CHKDEG)
  Q_PROPERTY(bool PRDCHANGE READ PRDCHANGE WRITE set_PRDCHANGE)
public:
  bool GIRDEG() const { return girdeg_; }
  void set_GIRDEG(bool v) { girdeg_ = v; ++girdeg_sets; }
  bool CHKDEG() const { return chkdeg_; }
  void set_CHKDEG(bool v) { chkdeg_ = v; }
  bool PRDCHANGE() const { return prd_; }
  void set_PRDCHANGE(bool v) { prd_ = v; }
  int girdeg_sets = 0;
  QStringList ran;
  QString status;
  int cancels = 0;
public slots:
  void FDELETE() { ran << "FDELETE"; }
  void GOTOP() { ran << "GOTOP"; }
  void PBIPTAL() { ++cancels; }
  void STATUSMESSAGE(const QString& s) { status = s; }

private:
  bool girdeg_ = false;
  bool chkdeg_ = false;
  bool prd_ = false;
};

} // namespace zeva::test
