#pragma once
// A program's side in the tools that run the programs in processes of their
// own (tool_two_programs, tool_farm_programs): its scripted user, the save
// under way as its boxes and questions tell it, its log of events (see
// bench/program_runs.h), slow file steps, and the formulation program started
// as its window shell starts it, its documents without windows.
//
// The user answers a question whether to save over another program's change
// Evet or Hayır at random, makes a folder that a command asks for, overwrites
// a file Save As names, and during a save answers its save questions Evet;
// outside a save it closes without saving.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shared_tables/reference_tables.h"
#include "bench/program_runs.h"
#include "common/folder_set.h"
#include "formula/data_file.h"
#include "formula/text_util.h"
#include "mixes/multi_mix.h"
#include "mixes/quiet_hooks.h"
#include "mixes/single_mix.h"
#include "platform/file_guard.h"
#include "platform/file_io.h"
#include "platform/message_service.h"
#include "platform/replace_set.h"
#include "startup/startup.h"

namespace zeva::bench {

class ScriptedProgram;
inline ScriptedProgram* g_scripted = nullptr;

class ScriptedProgram {
public:
  ScriptedProgram(int id, long start, fs::path root, std::uint64_t seed)
      : id_(id), start_(start), root_(std::move(root)), rng_(seed * 1000003u + std::uint64_t(start)) {}
  virtual ~ScriptedProgram() = default;
  ScriptedProgram(const ScriptedProgram&) = delete;
  ScriptedProgram& operator=(const ScriptedProgram&) = delete;

  // The user's answer to a box of this program.
  MsgAnswer answer(const MessageBoxRequest& box) {
    const std::string& t = box.text;
    if (box.buttons == MsgButtons::Ok) {
      const char* what = box_kind(box.title, t);
      if (in_save_) {
        ++boxes_;
        busy_ = busy_ || std::strcmp(what, "busy") == 0;
        if (said_.size() < 400) said_ += (said_.empty() ? "" : " / ") + one_line(t);
      }
      log(std::string("box\t") + what + "\t" + std::to_string(action_begin_));
      diag(std::string("box ") + what + ": " + one_line(box.title + " " + t));
      return MsgAnswer::Ok;
    }
    std::string what = "other";
    MsgAnswer a = MsgAnswer::No;
    if (has(t, "başka bir program") && has(t, "kaydetmek istiyor musunuz")) {
      // Another program changed what this save writes (a formula, a set's
      // files, the maintenance editors' tables).
      what = "changed";
      a = chance(0.5) ? MsgAnswer::Yes : MsgAnswer::No;
      if (in_save_) (a == MsgAnswer::Yes ? asked_yes_ : declined_) = true;
      // The tables the save goes on to write over the other program's change.
      if (in_save_ && a == MsgAnswer::Yes)
        for (const char* table : {kMatrixTable, kNutrientTable, kFlagTable, kAnimalTypeTable})
          if (has(t, table) && !has(asked_tables_, table)) asked_tables_ += std::string(asked_tables_.empty() ? "" : ",") + table;
    } else if (has(t, "okunamadı") && has(t, "devam edilsin mi?")) {
      // A formula of the set that cannot be read now (open in another
      // program's window): the set opened without it, or not at all.
      what = "unread_formula";
      a = chance(0.5) ? MsgAnswer::Yes : MsgAnswer::No;
    } else if (has(t, "Üzerine yazılsın mı?")) {
      what = "replace";
      a = MsgAnswer::Yes;
    } else if (has(t, "oluşturulsun mu?")) {
      what = "make_folder";
      a = MsgAnswer::Yes;
    } else if (has(t, "kaydedilmeden kapatılsın mı?")) {
      what = "close_unsaved";
      a = saving_ ? MsgAnswer::No : MsgAnswer::Yes;
      // The question says why the set cannot be saved now: a refusal.
      if (in_save_) ++boxes_;
      if (a == MsgAnswer::Yes && in_save_) closed_without_ = true;
    } else if (has(t, "aydetmek istiyor musunuz?")) {
      what = "save";
      a = saving_ ? MsgAnswer::Yes : MsgAnswer::No;
    }
    log("question\t" + what + "\t" + (a == MsgAnswer::Yes ? "yes" : "no"));
    diag("question " + what + " -> " + (a == MsgAnswer::Yes ? "Evet" : "Hayır") + ": " + one_line(t));
    return a;
  }

protected:
  // This start's log opened and "start" logged, this program's user answering
  // its boxes; false when the log cannot be opened. Call it with the program's
  // session current.
  bool begin_run() {
    if (!log_.open(root_ / ("log-p" + std::to_string(id_)))) return false;
    g_scripted = this;
    set_message_service(std::make_shared<User>());
    action_begin_ = now_ns();
    log("start", true);
    return true;
  }

  void log(const std::string& line, bool sync = false) { log_.write(start_, line, sync); }
  void diag(const std::string& line) { std::fprintf(stderr, "[%d/%ld] %s\n", id_, start_, line.c_str()); }
  bool chance(double p) { return std::uniform_real_distribution<>(0, 1)(rng_) < p; }
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(pick(120))); }
  long next_token() { return start_ * 10000 + ++saves_; }
  fs::path data() const { return folder_set().DATAFOLDER; }

  // The boxes and questions of the program's commands, as a window hands them in.
  void tell(const Notice& n) {
    if (!n.empty()) show_box(notice_request(nullptr, n));
  }
  MsgAnswer ask(const Notice& q, MsgButtons buttons) { return show_box(notice_request(nullptr, q, buttons)); }
  NoticeFn tell_fn() {
    return [this](const Notice& n) { tell(n); };
  }
  AskFn ask_fn() {
    return [this](const Notice& q, MsgButtons buttons) { return ask(q, buttons); };
  }

  // A slow disk now and then: a save's file steps (each write, sync, rename
  // and removal, and each step of putting a set of files in place) take a few
  // milliseconds more, so that a kill lands inside them more often. The commit
  // point of a set of files put in place together is logged: the tool kills
  // there now and then.
  void slow_steps() {
    const auto slow = [this] {
      if (in_save_ && chance(0.25)) std::this_thread::sleep_for(std::chrono::microseconds(500 + pick(3000)));
    };
    io_testing::fault = [slow](io_testing::Step, const fs::path&) {
      slow();
      return 0;
    };
    replace_set_testing::step = [this, slow](const std::string& step) {
      if (in_save_ && step == "commit") log("commit");
      slow();
    };
  }

  // The formulation program starts as its shell does (the log-on's settling
  // of the base farm's folders included) and its documents get the user's
  // boxes and questions. False, "start_failed" logged and the exit code in
  // *exit, when it could not start.
  bool start_formulation(int* exit) {
    const NoticeFn told = tell_fn();
    const AskFn asked = ask_fn();
    if (startup::start_program(told) != startup::StartOutcome::Ready) {
      log("start_failed", true);
      *exit = 3;
      return false;
    }
    Notice failure, settled;
    std::vector<WaitingSave> waiting;
    const bool farm = startup::choose_farm(kBaseFarm, &failure, &settled, &waiting);
    tell(settled);
    if (!farm) {
      tell(failure);
      log("start_failed", true);
      *exit = 4;
      return false;
    }
    const FileGuard::OverwriteChanged overwrite = [this](const std::vector<fs::path>& files) {
      return ask({"Uyarı...", formula::changed_on_disk_question(files), MsgIcon::Stop}, MsgButtons::YesNo) ==
             MsgAnswer::Yes;
    };
    mixes::SingleMixHooks& s = mixes::single_mix().hooks;
    s.tell = told;
    s.ask = asked;
    s.overwrite_changed = overwrite;
    s.status = [this](const std::string& text) { status_ = text; };
    mixes::MultiMixHooks& m = mixes::multi_mix().hooks;
    m.tell = told;
    m.ask = asked;
    m.overwrite_changed = overwrite;
    m.status = [this](const std::string& text) { status_ = text; };
    mixes::set_quiet_hooks();
    return true;
  }

  // The open set and formula closed, without saving.
  void close_set() {
    saving_ = false;
    if (mixes::multi_mix().loaded() && !mixes::multi_mix().FILECLOSE()) mixes::multi_mix().MB_MI_DISABLE();
  }
  void close_formula() {
    saving_ = false;
    if (mixes::single_mix().is_open() && !mixes::single_mix().FILECLOSE_SB()) mixes::single_mix().CLOSEDATA();
  }

  // An action of kind `kind` (its name in the log) is logged as it begins and ends.
  template <class Act>
  void action(const char* kind, Act act) {
    action_begin_ = now_ns();
    log(std::string("action\t") + kind);
    act();
    log(std::string("done\t") + kind);
  }
  void refused_to_open(const char* kind) { log(std::string("open_refused\t") + kind); }

  // Two programs at one action at about the same moment. One offers it: a
  // file "offer-<kind>-p<program>-<token>" in the tool's folder holding what
  // the action is about. Another takes it at its next turn (renamed
  // "taken-...") and does its part at once, and so does the one that offered
  // it as soon as it sees it taken; the taker may tell when its part is done
  // ("done-..."). A program killed meanwhile leaves the other waiting no
  // longer than its wait.
  struct Offer {
    fs::path taken;
    std::string what;
  };
  fs::path meeting_file(const char* stage, const std::string& kind, long token) const {
    return root_ / (std::string(stage) + "-" + kind + "-p" + std::to_string(id_) + "-" + std::to_string(token));
  }
  // The offer made (its file), or empty when it could not be.
  fs::path offer(const std::string& kind, long token, const std::string& what) {
    const fs::path file = meeting_file("offer", kind, token), making = meeting_file("making", kind, token);
    if (!put_bytes(making, what) || ::rename(making.c_str(), file.c_str()) != 0) return {};
    return file;
  }
  // Whether another program took `offer` within `wait`; else it is taken back.
  static bool taken(const fs::path& offer, std::chrono::milliseconds wait) {
    for (const auto end = std::chrono::steady_clock::now() + wait; std::chrono::steady_clock::now() < end;) {
      if (::access(offer.c_str(), F_OK) != 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ::unlink(offer.c_str()) != 0;
  }
  // What the taker of `offer` said it came to, once it was done within `wait`; nothing else.
  static std::optional<std::string> done(const fs::path& offer, std::chrono::milliseconds wait) {
    const fs::path file = offer.parent_path() / ("done" + offer.filename().string().substr(5));
    for (const auto end = std::chrono::steady_clock::now() + wait; std::chrono::steady_clock::now() < end;) {
      std::string said;
      if (std::ifstream in(file); in && std::getline(in, said)) {
        ::unlink(file.c_str());
        return said;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
  }
  // An offer of `kind` that another program made, taken.
  std::optional<Offer> take(const std::string& kind) {
    const std::string offers = "offer-" + kind + "-p", own = offers + std::to_string(id_) + "-";
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(root_, ec)) {
      const std::string name = e.path().filename().string();
      if (!name.starts_with(offers) || name.starts_with(own)) continue;
      Offer o{root_ / ("taken" + name.substr(5)), {}};
      // Another program took it first, or its program took it back.
      if (::rename(e.path().c_str(), o.taken.c_str()) != 0) continue;
      std::ifstream in(o.taken);
      std::getline(in, o.what);
      return o;
    }
    return std::nullopt;
  }
  // The taker's part of `o` is done, as `said`.
  static void finished(const Offer& o, const std::string& said) {
    const fs::path file = o.taken.parent_path() / ("done" + o.taken.filename().string().substr(5));
    if (put_bytes(o.taken, said + "\n")) ::rename(o.taken.c_str(), file.c_str());
  }
  // The program's loop: `act_once` until its saves would need tokens of the next start.
  template <class Act>
  int act_until_exhausted(Act act_once) {
    while (saves_ < kSavesPerStart) act_once();
    log("exhausted", true);
    return 0;
  }
  static constexpr long kSavesPerStart = 9999;  // a token is start * 10000 + save

  // A save begins: "started\t<token>\t<kind>\t<fields...>" logged and synced
  // before anything is written; the user means to save until it ends.
  void begin_save(const char* kind, const std::vector<std::string>& fields, long token) {
    std::string text;
    for (const std::string& f : fields) text += "\t" + f;
    log("started\t" + std::to_string(token) + "\t" + kind + text, true);
    diag(std::string("save ") + kind + " " + std::to_string(token) + ":" + one_line(text).substr(0, 200));
    in_save_ = saving_ = true;
    declined_ = closed_without_ = busy_ = asked_yes_ = false;
    asked_tables_.clear();
    boxes_ = 0;
    said_.clear();
    status_.clear();
  }
  // A save ends: "end\t<token>\t<outcome>\t<busy>\t<returned>\t<asked Evet>\t<boxes>\t<tables>", the
  // last the reference tables named by a question it said Evet to.
  void end_save(long token, const char* outcome, bool returned = true) {
    log("end\t" + std::to_string(token) + "\t" + outcome + "\t" + (busy_ ? "1" : "0") + "\t" + (returned ? "1" : "0") +
            "\t" + (asked_yes_ ? "1" : "0") + "\t" + one_line(said_) + "\t" + asked_tables_,
        true);
    diag(std::string("save ") + std::to_string(token) + " " + outcome);
    in_save_ = saving_ = false;
  }
  // What a save came to as the user was told it: saved, or declined (Hayır
  // to saving over another program's change), refused (a box said why),
  // cancelled (nothing said, or the set closed without saving).
  const char* told_outcome(bool saved) const {
    return closed_without_ ? "cancelled"
           : saved         ? "saved"
           : declined_     ? "declined"
           : boxes_ > 0    ? "refused"
                           : "cancelled";
  }

  int id_;
  long start_;
  fs::path root_;
  std::mt19937_64 rng_;
  EventLog log_;
  long saves_ = 0;
  std::int64_t action_begin_ = 0;
  // What the user means now: a save (Evet to its questions) or a close without one.
  bool saving_ = false;
  // The save under way: what its boxes and questions came to.
  bool in_save_ = false, declined_ = false, closed_without_ = false, busy_ = false, asked_yes_ = false;
  std::string asked_tables_;
  int boxes_ = 0;
  std::string said_, status_;

private:
  class User : public MessageService {
  public:
    MsgAnswer show(const MessageBoxRequest& box) override { return g_scripted->answer(box); }
  };
};

// The boxes and questions of a job, shown through this process's messages.
inline NoticeFn box_tell() {
  return [](const Notice& n) {
    if (!n.empty()) show_box(notice_request(nullptr, n));
  };
}
inline AskFn box_ask() {
  return [](const Notice& q, MsgButtons buttons) { return show_box(notice_request(nullptr, q, buttons)); };
}

// A new set in the data folder, as the multi-mix mode's Dosya > Yeni makes it,
// closed with Kaydet: `name` (".QEN" included) described as `description`, the formulas of the feed-code
// list that `chosen` picks (1-based, in list order), with the amounts that
// `amounts` gives the ones proposed. False when its file was not made.
using ChooseFormulas = std::function<std::vector<std::size_t>(const std::vector<mixes::ListRow>&)>;
using GiveAmounts = std::function<std::vector<mixes::AmountRow>(const std::vector<mixes::AmountRow>&)>;
inline bool make_set(const std::string& name, const std::string& description, const ChooseFormulas& chosen,
                     const GiveAmounts& amounts) {
  mixes::MultiMix& mm = mixes::multi_mix();
  mm.hooks.tell = box_tell();
  mm.hooks.ask = box_ask();
  mixes::set_quiet_hooks();
  mm.prompts.choose_formulas = [&](WindowHandle, const std::vector<mixes::ListRow>& rows) {
    return std::optional(mixes::NewSetChoice{chosen(rows), description});
  };
  mm.prompts.amounts = [&](WindowHandle, const std::vector<mixes::AmountRow>& proposed, bool* changed) {
    if (changed) *changed = true;
    return std::optional(amounts(proposed));
  };
  mm.prompts.new_set_name = [&](WindowHandle) { return std::optional<std::string>(name.substr(0, name.size() - 4)); };
  std::error_code ec;
  return mm.FILENEW() && mm.FILECLOSE() && fs::is_regular_file(folder_set().DATAFOLDER / name, ec);
}

// ---- a save's token in what it wrote --------------------------------------------------------

// The token that `digits` spell (at most 12 of them), -2 for what is no token.
inline long token_digits(std::string_view digits) {
  if (digits.empty() || digits.size() > 12 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -2;
  return std::stol(std::string(digits));
}

// The token into a report parameter of `f` ("ZT<token>"), which a set's save
// keeps when it takes the formula's rows from the solved set; every part is
// to be written.
inline void stamp_parameter(formula::Formula& f, long token) {
  formula::XQPARMARRANGE(f);
  f.AFDEFPARMS[formula::PRM_FEED] = formula::pad_right("ZT" + std::to_string(token), 40);
  f.mark_changed(formula::Formula::kAllParts);
}

// The setup's user: every question answered Evet, every box to standard error.
class SetupUser : public MessageService {
public:
  MsgAnswer show(const MessageBoxRequest& box) override {
    if (box.buttons != MsgButtons::Ok) return MsgAnswer::Yes;
    std::fprintf(stderr, "setup: %s %s\n", box.title.c_str(), one_line(box.text).c_str());
    return MsgAnswer::Ok;
  }
};

// While it lives, the setup's user answers this process's boxes.
class SetupSession {
public:
  SetupSession() : before_(set_message_service(std::make_shared<SetupUser>())) {}
  ~SetupSession() { set_message_service(before_); }
  SetupSession(const SetupSession&) = delete;
  SetupSession& operator=(const SetupSession&) = delete;

private:
  std::shared_ptr<MessageService> before_;
};

} // namespace zeva::bench
