#pragma once
// Timed methods: any object can have one of its methods called by name at a
// regular interval. A JSTIMERCONTAINER keeps the registrations (client, method
// name, interval, on/off). The first container becomes the process-wide one,
// OTIMERCONTAINER; each container starts a timer thread that ticks every 100 ms,
// and every tick of every container's timer reaches the process-wide container,
// which then calls each registered method whose time has come.
//
// Intervals count in seconds: each tick that finds a method not yet due adds
// 0.1 to its elapsed count; the method is due when the count has reached its
// interval, and the count then starts again from 0. An interval of 0 or less is
// due on every tick.
//
// Threads: a container's ticks arrive on its timer thread, or wherever its
// dispatcher runs them (the GUI layer posts them to its own thread). Registrations may be changed from any thread and from within a
// called method. Clients are held weakly: a client that has gone away, or that
// has no method of the registered name, is dropped at its first due tick.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zeva {

// An object whose methods can be called by name.
class TimerClient {
public:
  virtual ~TimerClient() = default;
  virtual bool RespondsTo(const std::string& method) const = 0;  // name upper-cased
  virtual void Send(const std::string& method) = 0;
};

// A client made of named functions.
class MethodTableClient : public TimerClient {
public:
  void Define(const std::string& method, std::function<void()> fn);
  bool RespondsTo(const std::string& method) const override;
  void Send(const std::string& method) override;

private:
  std::map<std::string, std::function<void()>> methods_;
};

class JSTIMEDMETHOD {
public:
  JSTIMEDMETHOD() = default;
  const std::string& METHODNAME() const { return method_; }
  const std::string& METHODNAME(const std::string& name);  // kept upper-cased, as a symbol
  double TIMERFREQUENCY() const { return frequency_; }
  double TIMERFREQUENCY(double seconds) { return frequency_ = seconds; }
  bool ONOFF() const { return on_; }
  bool ONOFF(bool on) { return on_ = on; }
  double COUNTDOWN() const;  // interval minus elapsed while on; 0.0 while off
  bool ISTIMETOSEND();

private:
  std::string method_ = "JSTIMEREVENT";
  double frequency_ = 1.0;
  bool on_ = true;
  long long elapsed_ticks_ = 0;
};

class JSTIMERCONTAINER {
public:
  using Dispatcher = std::function<void(std::function<void()>)>;
  enum class Ticks { Timer, Manual };  // Manual: no timer thread (RECEIVETIMER by hand)

  explicit JSTIMERCONTAINER(Ticks ticks = Ticks::Timer, Dispatcher dispatcher = {});
  // Stops its timer; the process-wide container, when it goes, is no longer
  // reached by any tick.
  ~JSTIMERCONTAINER();
  JSTIMERCONTAINER(const JSTIMERCONTAINER&) = delete;
  JSTIMERCONTAINER& operator=(const JSTIMERCONTAINER&) = delete;

  // Registers a method; nullopt arguments keep the defaults (JSTIMEREVENT, 1.0,
  // on). FALSE, and nothing registered, for a client that is no valid object.
  bool REGISTERCLIENT(const std::shared_ptr<TimerClient>& client, const std::optional<std::string>& method = std::nullopt,
                      std::optional<double> interval = std::nullopt, std::optional<bool> on = std::nullopt);
  bool UNREGISTERCLIENT(const std::shared_ptr<TimerClient>& client, const JSTIMEDMETHOD& method);
  void ENABLETIMER(const std::shared_ptr<TimerClient>& client, const std::string& method, bool on);
  double GETCOUNTDOWN(const std::shared_ptr<TimerClient>& client, const std::string& method);
  // 1-based position of the first entry of that client and method; 0 when none.
  std::size_t GETOBJECTELEMENT(const std::shared_ptr<TimerClient>& client, const std::string& method);
  // One tick.
  void RECEIVETIMER();

  std::size_t EntryCount();
  long long TickCount() const { return ticks_.load(); }

private:
  struct Entry {
    std::weak_ptr<TimerClient> client;
    JSTIMEDMETHOD method;
  };
  std::recursive_mutex mutex_;
  std::vector<Entry> entries_;
  std::atomic<long long> ticks_{0};
  std::thread timer_;
  std::mutex stop_mutex_;
  std::condition_variable stop_cv_;
  bool stop_ = false;
};

// The process-wide container (nullptr until the first container exists).
JSTIMERCONTAINER* OTIMERCONTAINER();
// Without a container: one tick for the process-wide container. With one: it
// becomes the process-wide container when there is none yet.
void TIMEREVENT(JSTIMERCONTAINER* container = nullptr);
// The timer callback: a tick.
void TIMERPROC();
bool ISVALIDOBJECT(const std::shared_ptr<TimerClient>& client);
bool ISVALIDOBJECT(const std::weak_ptr<TimerClient>& client);

}  // namespace zeva
