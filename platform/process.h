#pragma once
// Starting other programs. Programs are started with an argument vector
// (posix_spawnp), never through a shell, so a path with blanks or quotes
// arrives as one argument and no text can change what is run.
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace zeva {

// Starts a program and does not wait for it. The program is looked up on PATH
// when argv[0] holds no "/". A started child that the caller never waits for
// is reaped in the background.
class TKTASK {
public:
  TKTASK() = default;
  ~TKTASK();
  TKTASK(const TKTASK&) = delete;
  TKTASK& operator=(const TKTASK&) = delete;

  // The program and its arguments. An empty vector changes nothing; the
  // program (argv[0]) also becomes the task name.
  void COMMANDLINE(std::vector<std::string> argv);
  const std::vector<std::string>& COMMANDLINE() const { return argv_; }
  void TASKNAME(std::string_view program);
  const std::string& TASKNAME() const { return task_name_; }

  // Starts the command line; nothing happens when it is empty. A failure keeps
  // its reason in LAUNCHERROR (a later success does not clear it).
  void LAUNCH();
  TKTASK& CREATE() {
    LAUNCH();
    return *this;
  }
  // Starts the task name alone, without arguments.
  TKTASK& LAUNCH1();

  // True while the program runs, and after it ended with a code other than 0.
  bool ISTASK();
  bool STILLRUNNING() { return ISTASK(); }
  bool RUNNING() { return ISTASK(); }
  // 259 while the program runs, else its exit code (0 before any start).
  unsigned RETURNCODE();
  pid_t PROCESSID() const { return pid_; }
  pid_t TASKID() const { return pid_; }

  const std::string& LAUNCHERROR() const { return launch_error_; }

private:
  void start(const std::vector<std::string>& argv);

  std::vector<std::string> argv_;
  std::string task_name_;
  std::string launch_error_;
  pid_t pid_ = 0;
  bool reaped_ = true;
  unsigned exit_code_ = 0;
};

// The system's text for an error number (errno by default).
std::string LASTPROCERRORASTEXT(int error_number);
std::string LASTPROCERRORASTEXT();

// The program path of a registered command: the text between its first pair of
// double quotes; the whole command when it holds no double quote.
std::string XQGETCMDEXE(std::string_view command);

// Starts a program without waiting; false with the reason in *error when it
// cannot be started.
bool spawn_detached(const std::vector<std::string>& argv, std::string* error = nullptr);

// Runs a program and waits for it. Returns false when it cannot be started;
// otherwise *exit_code is its exit status (128 + signal when it was killed).
bool run_and_wait(const std::vector<std::string>& argv, int* exit_code, std::string* error = nullptr);

// How long open_document waits for xdg-open to give up.
inline constexpr int kOpenDocumentWaitMs = 1500;

// Told the reason when xdg-open ends with an error after open_document returned.
using LateFailure = std::function<void(const std::string& reason)>;

// Where work that another thread hands back is run: the windows install a
// poster that queues it for their own thread; without one it runs on the
// thread that hands it back.
void set_main_thread_poster(std::function<void(std::function<void()>)> poster);
void post_to_main_thread(std::function<void()> work);

// Opens a document (a PDF, a text report) with the desktop's default program
// (xdg-open). The path is made absolute, so it can never read as an option.
// xdg-open that finds no program for the document ends at once with an error,
// while one that found a program may run as long as that program does: the
// call waits up to `wait_ms` for such an end. False, with the reason (Turkish,
// for the user), when xdg-open cannot be started or ends with an error within
// that time. When it is still running then and ends with an error later (a
// desktop without a PDF program tries its fallbacks for several seconds),
// `late` is told, whenever that is, through post_to_main_thread.
bool open_document(const std::string& path, std::string* error = nullptr, int wait_ms = kOpenDocumentWaitMs,
                   LateFailure late = {});

// The first desktop calculator found on PATH (gnome-calculator, kcalc,
// galculator, mate-calc, xcalc), or "".
std::string find_calculator();
// Starts that calculator; false with a reason (Turkish, for the user) when
// there is none or it cannot be started.
bool launch_calculator(std::string* error = nullptr);

// The full path of a program found on PATH, or "".
std::string find_on_path(std::string_view program);

} // namespace zeva
