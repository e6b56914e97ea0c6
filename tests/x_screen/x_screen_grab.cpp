#include <xcb/xcb.h>

#include <QImage>
#include <cstdlib>
#include <memory>

#include "x_server.h"

namespace zeva::test {

QImage screen_of_the_x_server() {
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> closing(c, &xcb_disconnect);
  if (xcb_connection_has_error(c)) return {};
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  const xcb_screen_t* screen = it.data;
  if (!screen || screen->root_depth != 24) return {};
  const xcb_get_image_cookie_t cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                                      screen->width_in_pixels, screen->height_in_pixels, ~0u);
  const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(xcb_get_image_reply(c, cookie, nullptr),
                                                                           &std::free);
  if (!reply) return {};
  const int width = screen->width_in_pixels, height = screen->height_in_pixels;
  if (xcb_get_image_data_length(reply.get()) < width * height * 4) return {};
  // 24 bits in 32 per pixel, as QImage's RGB32 on this byte order.
  return QImage(xcb_get_image_data(reply.get()), width, height, width * 4, QImage::Format_RGB32).copy();
}

} // namespace zeva::test
