#pragma once
// FILTERBLOCK: a condition bound to a data server, passed around and evaluated
// as one object. Evaluating it calls the condition with the server itself (not
// a record), so the condition reads the server's current record through it.
#include <functional>

#include "common/usual.h"

namespace zeva {

template <class Server>
class FILTERBLOCK {
public:
  using Block = std::function<Usual(Server&)>;

  FILTERBLOCK(Server& server, Block block) : ODB(&server), BEXPR(std::move(block)) {}
  ~FILTERBLOCK() { AXIT(); }

  // The block's answer; nil once DESTROY has let go of server and block.
  Usual EVAL() const { return ODB && BEXPR ? BEXPR(*ODB) : Usual(Nil{}); }
  FILTERBLOCK& AXIT() { return DESTROY(); }
  FILTERBLOCK& DESTROY() {
    ODB = nullptr;
    BEXPR = nullptr;
    return *this;
  }

  Server* ODB;
  Block BEXPR;
};

}  // namespace zeva
