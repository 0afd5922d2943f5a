/*
 * Runs the window benchmarks in a fresh temporary folder, which main makes, points HOME and the
 * XDG variables at, shares through benchDir and deletes after the last benchmark.
 */
#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QDir>

namespace {
QString g_dir;
}  // namespace

const QString& benchDir() { return g_dir; }

int main(int argc, char** argv) {
  // Never touch the real user's store or display.
  char home[] = "/tmp/scenerist-gui-bench-XXXXXX";
  if (!mkdtemp(home)) return 1;
  g_dir = QString::fromLocal8Bit(home);
  setenv("HOME", home, 1);
  setenv("XDG_CONFIG_HOME", home, 1);
  setenv("XDG_DATA_HOME", home, 1);
  setenv("XDG_RUNTIME_DIR", home, 1);
  // Must be set before QApplication is constructed, since that is when Qt picks its platform
  // plugin.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  QDir(g_dir).removeRecursively();
  return 0;
}
