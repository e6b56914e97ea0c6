#include "common/method_timer.h"

#include <cctype>
#include <cmath>

namespace zeva {

namespace {

std::recursive_mutex g_mutex;
JSTIMERCONTAINER* g_container = nullptr;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool same_object(const std::weak_ptr<TimerClient>& a, const std::shared_ptr<TimerClient>& b) {
  return !a.owner_before(b) && !b.owner_before(a) && !a.expired();
}

}  // namespace

void MethodTableClient::Define(const std::string& method, std::function<void()> fn) { methods_[upper(method)] = std::move(fn); }

bool MethodTableClient::RespondsTo(const std::string& method) const { return methods_.count(upper(method)) > 0; }

void MethodTableClient::Send(const std::string& method) {
  const auto it = methods_.find(upper(method));
  if (it != methods_.end() && it->second) it->second();
}

const std::string& JSTIMEDMETHOD::METHODNAME(const std::string& name) { return method_ = upper(name); }

double JSTIMEDMETHOD::COUNTDOWN() const { return on_ ? frequency_ - 0.1 * static_cast<double>(elapsed_ticks_) : 0.0; }

bool JSTIMEDMETHOD::ISTIMETOSEND() {
  if (!on_) return false;
  // Counted in whole ticks so that ten ticks make exactly one second.
  if (static_cast<double>(elapsed_ticks_) < std::round(frequency_ * 10.0 * 1e6) / 1e6) {
    ++elapsed_ticks_;
    return false;
  }
  elapsed_ticks_ = 0;
  return true;
}

JSTIMERCONTAINER::JSTIMERCONTAINER(Ticks ticks, Dispatcher dispatcher) {
  TIMEREVENT(this);
  if (ticks == Ticks::Timer) {
    timer_ = std::thread([this, dispatcher = std::move(dispatcher)] {
      std::unique_lock<std::mutex> lock(stop_mutex_);
      for (;;) {
        if (stop_cv_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stop_; })) break;
        lock.unlock();
        if (dispatcher) dispatcher([] { TIMERPROC(); });
        else TIMERPROC();
        lock.lock();
      }
    });
  }
}

JSTIMERCONTAINER::~JSTIMERCONTAINER() {
  {
    std::lock_guard<std::mutex> lock(stop_mutex_);
    stop_ = true;
  }
  stop_cv_.notify_all();
  if (timer_.joinable()) timer_.join();
  std::lock_guard<std::recursive_mutex> lock(g_mutex);  // waits for a tick delivered to us
  if (g_container == this) g_container = nullptr;
}

bool JSTIMERCONTAINER::REGISTERCLIENT(const std::shared_ptr<TimerClient>& client, const std::optional<std::string>& method,
                                      std::optional<double> interval, std::optional<bool> on) {
  JSTIMEDMETHOD m;
  if (interval) m.TIMERFREQUENCY(*interval);
  if (method) m.METHODNAME(*method);
  if (on) m.ONOFF(*on);
  if (!ISVALIDOBJECT(client)) return false;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  entries_.push_back({client, m});
  return true;
}

std::size_t JSTIMERCONTAINER::GETOBJECTELEMENT(const std::shared_ptr<TimerClient>& client, const std::string& method) {
  if (!client) return 0;
  const std::string name = upper(method);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (same_object(entries_[i].client, client) && entries_[i].method.METHODNAME() == name) return i + 1;
  return 0;
}

bool JSTIMERCONTAINER::UNREGISTERCLIENT(const std::shared_ptr<TimerClient>& client, const JSTIMEDMETHOD& method) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::size_t pos = GETOBJECTELEMENT(client, method.METHODNAME());
  if (pos == 0) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos - 1));
  return true;
}

void JSTIMERCONTAINER::ENABLETIMER(const std::shared_ptr<TimerClient>& client, const std::string& method, bool on) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::size_t pos = GETOBJECTELEMENT(client, method);
  if (pos) entries_[pos - 1].method.ONOFF(on);
}

double JSTIMERCONTAINER::GETCOUNTDOWN(const std::shared_ptr<TimerClient>& client, const std::string& method) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::size_t pos = GETOBJECTELEMENT(client, method);
  return pos ? entries_[pos - 1].method.COUNTDOWN() : 0.0;
}

std::size_t JSTIMERCONTAINER::EntryCount() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return entries_.size();
}

void JSTIMERCONTAINER::RECEIVETIMER() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ++ticks_;
  // The count is read again on every pass: a called method may add or remove entries.
  for (std::size_t i = 0; i < entries_.size();) {
    if (!entries_[i].method.ISTIMETOSEND()) {
      ++i;
      continue;
    }
    const std::string name = entries_[i].method.METHODNAME();
    const std::shared_ptr<TimerClient> client = entries_[i].client.lock();
    if (client && client->RespondsTo(name)) {
      client->Send(name);
      ++i;
    } else {
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

JSTIMERCONTAINER* OTIMERCONTAINER() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  return g_container;
}

void TIMEREVENT(JSTIMERCONTAINER* container) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (container) {
    if (!g_container) g_container = container;
    return;
  }
  if (g_container) g_container->RECEIVETIMER();
}

void TIMERPROC() { TIMEREVENT(); }

bool ISVALIDOBJECT(const std::shared_ptr<TimerClient>& client) { return client != nullptr; }
bool ISVALIDOBJECT(const std::weak_ptr<TimerClient>& client) { return !client.expired(); }

}  // namespace zeva
