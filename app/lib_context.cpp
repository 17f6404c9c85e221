/*
 * Supplies the fixed settings the application is built from. generated_context() fills in the
 * product strings, describes the single window, wraps the caller's asset table in a source and
 * attaches an icon that window_icon() draws pixel by pixel, so no image has to be decoded.
 */
#include <cmath>

#include "lib.hpp"

namespace kolve::host {
namespace {

// 32 x 32 RGBA: a blue disc with a white tree mark, transparent corners.
platform::Icon window_icon() {
  platform::Icon icon{32, 32, std::vector<unsigned char>(32 * 32 * 4, 0)};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // The centre lies between pixels 15 and 16, so the drawing is symmetric; at y = 0 even x =
      // 15 is about 15.51 away, which leaves the outermost rows and columns transparent.
      double dx = x - 15.5, dy = y - 15.5;
      if (std::sqrt(dx * dx + dy * dy) > 15.5) continue;
      unsigned char* p = &icon.rgba[static_cast<std::size_t>((y * 32 + x) * 4)];
      bool mark = (y >= 7 && y <= 10 && x >= 13 && x <= 18) || (x >= 15 && x <= 16 && y >= 10 && y <= 16) ||
                  (y >= 16 && y <= 17 && x >= 9 && x <= 22) ||
                  (((x >= 9 && x <= 10) || (x >= 21 && x <= 22)) && y >= 17 && y <= 21) ||
                  (y >= 21 && y <= 24 && ((x >= 7 && x <= 12) || (x >= 19 && x <= 24)));
      p[0] = mark ? 255 : 30;
      p[1] = mark ? 255 : 98;
      p[2] = mark ? 255 : 200;
      p[3] = 255;
    }
  return icon;
}

}  // namespace

platform::Context generated_context(const platform::EmbeddedAssetTable& assets) {
  platform::Context context;
  context.config.product_name = "Kolve";
  context.config.version = "1.9.0";
  context.config.identifier = "com.vendaroth.kolve";
  platform::WindowConfig main;
  // The setup hook finds the window by this label.
  main.label = "main";
  main.url = "index.html";
  main.title = "Kolve";
  main.width = 1100;
  main.height = 720;
  main.resizable = true;
  main.decorations = true;  // the setup hook turns the frame off
  context.config.windows.push_back(main);
  context.assets = std::make_unique<platform::EmbeddedAssetSource>(assets);
  context.icon = window_icon();
  return context;
}

}  // namespace kolve::host
