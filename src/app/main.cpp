// Scenerist: the program.
#include <cstdio>

int main() {
  std::puts("Scenerist: module start-up and shut-down only; the main window comes later.");
  return 0;
}
