// Save and Load of long lists, and the program's start-up to a loaded engine.
#include <benchmark/benchmark.h>

#include <QString>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/WallpaperEngine.h"
#include "system/Registry.h"

namespace {

using scenerist::RegistryStore;
using scenerist::WallpaperEngine;

// A private store per benchmark run, never the user's.
class PrivateStore {
 public:
  // Makes a new folder and opens a store in it. mkdtemp writes the final name over the X
  // characters in place, which is why it gets the string's own buffer; the program aborts if no
  // folder can be made.
  PrivateStore() {
    std::string dir = "/tmp/scenerist-bench-XXXXXX";
    if (!mkdtemp(dir.data())) std::abort();
    dir_ = dir;
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    store_ = std::make_unique<RegistryStore>(QString::fromStdString(dir + "/registry.db"));
  }
  ~PrivateStore() {
    // The store is closed before its folder is deleted.
    store_.reset();
    std::filesystem::remove_all(dir_);
  }

  // The reference lasts as long as this object, so an engine using it must be declared later and
  // thus be destroyed first.
  RegistryStore& store() { return *store_; }

 private:
  std::string dir_;
  std::unique_ptr<RegistryStore> store_;
};

// Replaces the list with count items. The index is part of the name, so no path repeats: i = 12345
// gives folder "Day 123", file "IMG_012345, beach.jpg", style 3 and the position values 825 and
// 465.
void fillList(WallpaperEngine& w, int count) {
  w.clearList();
  for (int i = 0; i < count; ++i) {
    w.add(QStringLiteral("/home/user/Pictures/Holiday 2026/Day %1/IMG_%2, beach.jpg")
              .arg(i / 100)
              .arg(i, 6, 10, QChar('0')),
          static_cast<scenerist::WallpaperStyle>(i % 6), static_cast<uint32_t>(i % 1920),
          static_cast<uint32_t>(i % 1080));
  }
}

void BM_Save(benchmark::State& state) {
  PrivateStore store;
  WallpaperEngine w(store.store());
  fillList(w, static_cast<int>(state.range(0)));
  w.save();  // the steady case: an earlier list of the same length is replaced
  for (auto _ : state) w.save();
  // Passes times list length, from which the library reports items per second.
  state.SetItemsProcessed(state.iterations() * state.range(0));
  w.clearList();
}

void BM_Load(benchmark::State& state) {
  PrivateStore store;
  WallpaperEngine w(store.store());
  fillList(w, static_cast<int>(state.range(0)));
  w.save();
  for (auto _ : state) {
    w.load();
    // Guards against a load that gives a shorter list and so looks fast.
    if (w.count() != state.range(0)) state.SkipWithError("list did not load");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  w.clearList();
}

// The program's start-up with a stored list: generator seeded, engine created, state loaded.
void BM_StartUp(benchmark::State& state) {
  PrivateStore store;
  {
    // There is no explicit save here: the list has to be in the store once w is gone, and the
    // count check in the loop reports it if it is not.
    WallpaperEngine w(store.store());
    fillList(w, static_cast<int>(state.range(0)));
  }
  for (auto _ : state) {
    scenerist::seedRandomGenerator();
    auto engine = std::make_unique<WallpaperEngine>(store.store());
    // The check, the save and the destruction stay out of the time. The engine is closed here
    // before the next pass opens another on the same store.
    state.PauseTiming();
    if (engine->count() != state.range(0)) state.SkipWithError("not loaded");
    engine->saveAndClose();
    engine.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_Save)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUp)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
