// Scenerist: the program.
#include <QCoreApplication>
#include <cstdio>
#include <exception>

#include "engine/WallpaperObj.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  try {
    scenerist::WallpaperObjInitialize();
    const int count = scenerist::Wallpaper->Count();
    scenerist::WallpaperObjFinalize();
    std::printf(
        "Scenerist: the engine loaded and saved the stored state (%d wallpapers); "
        "the main window comes later.\n",
        count);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Scenerist: %s\n", e.what());
    return 1;
  }
  return 0;
}
