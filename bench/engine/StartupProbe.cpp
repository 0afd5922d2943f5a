// Times the program's start-up to a loaded engine: `--fill N` stores a list of N items, a run
// without arguments starts the engine as the program does and ends at once.
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/WallpaperEngine.h"
#include "system/Registry.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  scenerist::RegistryStore store(scenerist::RegistryStore::defaultPath());
  if (argc == 3 && std::strcmp(argv[1], "--fill") == 0) {
    scenerist::WallpaperEngine w(store);
    w.clearList();
    const int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i) {
      w.add(QStringLiteral("/home/user/Pictures/Holiday 2026/Day %1/IMG_%2, beach.jpg")
                .arg(i / 100)
                .arg(i, 6, 10, QChar('0')),
            static_cast<scenerist::WallpaperStyle>(i % 6), static_cast<uint32_t>(i % 1920),
            static_cast<uint32_t>(i % 1080));
    }
    w.saveAndClose();
    return 0;
  }
  scenerist::seedRandomGenerator();
  const auto* engine = new scenerist::WallpaperEngine(store);
  std::printf("%d\n", engine->count());
  std::fflush(stdout);
  std::quick_exit(0);  // start-up only: the shut-down's save is measured by engine_bench
}
