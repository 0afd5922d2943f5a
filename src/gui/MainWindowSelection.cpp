// Choosing the wallpaper without pointing at an item: next, random, previous, clear.
#include "gui/MainWindow.h"

namespace scenerist {

// stub until selection lands
void MainWindow::selectNext() {}
void MainWindow::selectRandom(bool) {}
void MainWindow::selectPrevious() {}
void MainWindow::clearDesktopWallpaper() {}
void MainWindow::stopAutoClose() {}
// end of stub

}  // namespace scenerist
