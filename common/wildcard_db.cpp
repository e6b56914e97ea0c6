// The wildcard seek on a dBASE table.
#include "common/wildcard.h"
#include "platform/table/dbf_table.h"

namespace zeva {

namespace {

class TableSeek : public WildSeekServer {
public:
  explicit TableSeek(DbfTable& t) : t_(t) {}
  void NotifyIntentToMove() override {}
  void NotifyRecordChange() override {}
  void SuspendNotification() override {}
  void ResetNotification() override {}
  bool GoTop() override { return t_.go_top() && !t_.eof(); }
  bool Seek(const Usual& v) override {
    if (const auto* s = std::get_if<std::string>(&v)) return t_.seek(*s);
    if (const auto* d = std::get_if<double>(&v)) return t_.seek(FieldValue(*d));
    if (const auto* dt = std::get_if<Date>(&v))
      return t_.seek(FieldValue(dt->empty() ? TableDate{} : TableDate{dt->year(), dt->month(), dt->day()}));
    if (const auto* b = std::get_if<bool>(&v)) return t_.seek(FieldValue(*b));
    return false;
  }
  std::string OrderKeyVal() override {
    const FieldValue k = t_.order_key_value();
    const auto* s = std::get_if<std::string>(&k);
    return s ? *s : std::string();
  }
  bool Skip() override { return t_.skip(1); }
  bool Eof() override { return t_.eof(); }
  void Refresh() override {}

private:
  DbfTable& t_;
};

}  // namespace

bool WILDSEEK(DbfTable& table, const Usual& value) {
  TableSeek s(table);
  return WILDSEEK(static_cast<WildSeekServer&>(s), value);
}

}  // namespace zeva
