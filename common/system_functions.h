#pragma once
// Questions about the running system, the single-instance test, and window
// placement as pure functions over rectangles.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_service.h"

namespace zeva {

// True when another process (or an earlier call in this one) holds the name.
// The name stays taken until this process ends. A lock that cannot be made
// gives false (ALREADYRUNNING) or true (ISAPPRUNNING).
bool ALREADYRUNNING(std::string_view name);
bool ISAPPRUNNING(std::string_view name);

// The file named on the command line: the first argument after the program,
// or "" when there is none.
std::string GETCOMANDLINE(const std::vector<std::string>& argv);
std::string GETCOMANDLINEFILE(const std::vector<std::string>& argv);

// True when the user's language is Turkish (LC_ALL, LC_MESSAGES or LANG
// beginning with "tr"); otherwise false with the "Sistem Ayarı" error notice.
bool SYSCONFIG(Notice* failure);

// The programs are native Linux programs: no 32-bit redirection applies.
bool IS64BITOS();
bool ISWIN98();
bool ISWINME();

// Screen coordinates: x grows to the right, y downward.
struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// Places a window of `window` size inside `area` (the owner's client area, or
// the screen) and returns its new top-left corner in the coordinates of `area`.
// Place 1 top-left (moved right by dx, down by dy), 2 top-right, 3 centred,
// 4 bottom-right, 5 bottom-left; any other place (or none) centres across with
// one seventh of the free height above, where only a negative dy moves it down.
// Offsets are limited to the free space.
Point XQMOVEWINDOW(const Rect& area, const Rect& window, std::optional<int> place,
                   std::optional<int> dx = std::nullopt, std::optional<int> dy = std::nullopt);

// Calls `name` in an opened shared library (dlopen handle) with one 32-bit
// argument and returns its 32-bit result; 0 when the handle is null or the
// function is missing, with the "Hata..." notice in *failure when it is given.
int32_t RUNEXTFUNC(void* library, std::string_view name, int32_t argument = 0, Notice* failure = nullptr);

} // namespace zeva
