// The selection commands of the main window.
#include "engine/WallpaperEngine.h"
#include "gui/MainWindow.h"

namespace scenerist {

// stub until selection lands
void MainWindow::selectNext() {
  const int count = engine_.count();
  if (count == 0) return;
  const int current = engine_.indexOf(engine_.currentWallpaper);
  const int next = current < 0 ? (count > 1 ? 1 : 0) : (current + 1) % count;
  engine_.setWallpaper(next, false);
}
void MainWindow::selectRandom(bool byUser) { engine_.setRandomWallpaper(!byUser); }
void MainWindow::selectPrevious() {
  const int index = engine_.indexOf(engine_.previousWallpaper);
  if (index >= 0) engine_.setWallpaper(index, false);
}
void MainWindow::clearDesktopWallpaper() { engine_.clearWallpaper(); }
void MainWindow::stopAutoClose() {}
// end of stub

}  // namespace scenerist
