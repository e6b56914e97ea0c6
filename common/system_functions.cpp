#include "common/system_functions.h"

#include <cmath>
#include <cstdlib>
#include <dlfcn.h>

#include "platform/instance_lock.h"

namespace zeva {

bool ALREADYRUNNING(std::string_view name) {
  return acquire_instance_lock(name) == InstanceLock::HeldElsewhere;
}

bool ISAPPRUNNING(std::string_view name) { return acquire_instance_lock(name) != InstanceLock::Acquired; }

std::string GETCOMANDLINE(const std::vector<std::string>& argv) {
  return argv.size() >= 2 ? argv[1] : std::string();
}

std::string GETCOMANDLINEFILE(const std::vector<std::string>& argv) { return GETCOMANDLINE(argv); }

bool SYSCONFIG(Notice* failure) {
  std::string lang;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      lang = v;
      break;
    }
  }
  if (lang.rfind("tr", 0) == 0) return true;
  return failed(failure, {"Sistem Ayarı",
                          "Bu programda normal görüntü sağlamak için; Kontrol Paneli'nin\rBölgesel Ayarlar "
                          "sekmesinde, dil olarak Türkçe'yi seçiniz!",
                          MsgIcon::Stop});
}

bool IS64BITOS() { return false; }
bool ISWIN98() { return false; }
bool ISWINME() { return false; }

namespace {
// Floor division, as the half free space is rounded toward minus infinity.
int half_down(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// The offset limited to m; 0 when none is given.
int clamp_offset(std::optional<int> v, int m) {
  if (!v) return 0;
  int a = *v < 0 ? -*v : *v;
  return a < m ? a : m;
}
} // namespace

Point XQMOVEWINDOW(const Rect& area, const Rect& window, std::optional<int> place, std::optional<int> dx,
                   std::optional<int> dy) {
  int fw = area.width - window.width;
  int fh = area.height - window.height;
  int hw = half_down(fw);
  int hh = half_down(fh);
  // x from the left; y of the lower edge measured upward from the bottom.
  int x, up;
  switch (place.value_or(0)) {
  case 1:
    x = clamp_offset(dx, fw);
    up = fh - clamp_offset(dy, fh);
    break;
  case 2:
    x = fw - clamp_offset(dx, fw);
    up = fh - clamp_offset(dy, fh);
    break;
  case 3:
    // An offset moves the window from the centre, at most to the edge.
    x = hw + clamp_offset(dx, hw);
    up = hh + clamp_offset(dy, hh);
    break;
  case 4:
    x = fw - clamp_offset(dx, fw);
    up = clamp_offset(dy, fh);
    break;
  case 5:
    x = clamp_offset(dx, fw);
    up = clamp_offset(dy, fh);
    break;
  default:
    x = hw + clamp_offset(dx, fw);
    up = 6 * fh / 7 + (dy && *dy < 0 ? *dy : 0);
    break;
  }
  return Point{area.x + x, area.y + (fh - up)};
}

int32_t RUNEXTFUNC(void* library, std::string_view name, int32_t argument, Notice* failure) {
  if (!library) {
    failed(failure, error_notice("Could not load external DLL"));
    return 0;
  }
  dlerror();
  void* sym = dlsym(library, std::string(name).c_str());
  if (!sym || dlerror() != nullptr) {
    failed(failure, error_notice("Could not access external function " + std::string(name)));
    return 0;
  }
  auto fn = reinterpret_cast<int32_t (*)(int32_t)>(sym);
  return fn(argument);
}

} // namespace zeva
