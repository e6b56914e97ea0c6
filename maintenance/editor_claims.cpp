#include "maintenance/editor_claims.h"

#include <algorithm>
#include <utility>

#include "platform/session.h"

namespace zeva::maint {

namespace {

struct Claim {
  const TableClaim* owner;
  std::string window;
  std::vector<std::string> tables;
};
struct Claims {
  std::vector<Claim> list;
};
Claims& claims() { return session().part<Claims>(); }

} // namespace

TableClaim::TableClaim(std::string window, std::vector<std::string> tables) {
  for (const Claim& c : claims().list) {
    for (const std::string& t : tables) {
      if (std::find(c.tables.begin(), c.tables.end(), t) != c.tables.end()) {
        holder_ = c.window;
        return;
      }
    }
  }
  claims().list.push_back({this, std::move(window), std::move(tables)});
  granted_ = true;
}

TableClaim::~TableClaim() {
  auto& l = claims().list;
  l.erase(std::remove_if(l.begin(), l.end(), [this](const Claim& c) { return c.owner == this; }), l.end());
}

std::string TableClaim::refusal_text() const {
  return "\"" + holder_ + "\" penceresi açık: aynı veritabanı dosyaları iki pencerede birden değiştirilemez."
         "\r\n\r\nÖnce o pencereyi kapatınız...";
}

} // namespace zeva::maint
