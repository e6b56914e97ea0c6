#include "platform/session.h"

#include <cstdio>
#include <cstdlib>

namespace zeva {

namespace {
Session* current_session = nullptr;
} // namespace

Session::Session() : previous_(current_session) { current_session = this; }

Session::~Session() {
  // One part at a time, last made first: a part that asks for another while it
  // ends still finds it (or gets a fresh one, which ends in turn).
  while (!parts_.empty()) {
    std::unique_ptr<HolderBase> last = std::move(parts_.back());
    parts_.pop_back();
    last.reset();
  }
  current_session = previous_;
}

Session& session() {
  if (!current_session) {
    std::fputs("zeva: program state asked for before main() created the session\n", stderr);
    std::abort();
  }
  return *current_session;
}

} // namespace zeva
