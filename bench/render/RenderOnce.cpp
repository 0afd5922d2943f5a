// Renders one wallpaper file and exits: the whole apply as one process, for timing beside
// other programs.  render_once IMAGE OUT.bmp STYLE SCREEN_W SCREEN_H FILTER
#include <cstdio>
#include <cstdlib>

#include "imaging/Render.h"

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s IMAGE OUT.bmp STYLE SCREEN_W SCREEN_H FILTER\n", argv[0]);
    return 2;
  }
  scenerist::imaging::RenderOptions o;
  o.style = scenerist::WallpaperStyle(std::atoi(argv[3]));
  o.screenWidth = uint32_t(std::atoi(argv[4]));
  o.screenHeight = uint32_t(std::atoi(argv[5]));
  o.filter = std::atoi(argv[6]);
  try {
    scenerist::imaging::renderWallpaperFile(argv[1], o, argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
