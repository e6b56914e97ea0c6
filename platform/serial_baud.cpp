// Baud rates through termios2, so that the rates without a B-constant (14400,
// 56000, 128000, 256000) can be set too. Kept apart: <asm/termbits.h> clashes
// with <termios.h>.
#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace zeva::serial_detail {

bool set_baud(int fd, unsigned rate) {
  struct termios2 t {};
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  t.c_cflag &= ~CBAUD;
  t.c_cflag |= BOTHER;
  t.c_ispeed = rate;
  t.c_ospeed = rate;
  return ioctl(fd, TCSETS2, &t) == 0;
}

bool get_baud(int fd, unsigned* rate) {
  struct termios2 t {};
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  *rate = t.c_ospeed;
  return true;
}

}  // namespace zeva::serial_detail
