#pragma once
// The one owner of the program's state.
//
// Each layer keeps its state as a plain struct (the folder set, the open
// formula and set, the optimizer's results, the shell's flags, the installed
// dialogs and hooks) and reaches it through its own accessor: folder_set(),
// formula::state() and its shortcuts sb(), reader(), formula::mbset() (the open set),
// optimizer::state(), startup::state(), mixes::single_mix(), ... Every accessor
// reads the current session, so no value is kept twice and a fresh session is
// a fresh program.
//
// main() creates the session before anything else and keeps it to the end; the
// test main gives every test case a fresh one. A part is made, default
// constructed, the first time it is asked for and ends with its session, the
// part made last ending first.
#include <memory>
#include <vector>

namespace zeva {

class Session {
public:
  // The new session is current until it ends; then the one current before it is again.
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  template <class Part>
  Part& part() {
    const void* key = &key_of<Part>;
    for (const auto& p : parts_)
      if (p->key == key) return static_cast<Holder<Part>&>(*p).value;
    auto holder = std::make_unique<Holder<Part>>(key);
    Part& value = holder->value;
    parts_.push_back(std::move(holder));
    return value;
  }

private:
  struct HolderBase {
    explicit HolderBase(const void* k) : key(k) {}
    virtual ~HolderBase() = default;
    const void* key;
  };
  template <class Part>
  struct Holder : HolderBase {
    explicit Holder(const void* k) : HolderBase(k) {}
    Part value{};
  };
  template <class Part>
  static inline const char key_of = 0;

  std::vector<std::unique_ptr<HolderBase>> parts_;
  Session* previous_ = nullptr;
};

// The current session. Ends the program with a message when there is none.
Session& session();

} // namespace zeva
