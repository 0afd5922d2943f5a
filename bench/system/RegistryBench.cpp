// Registry store speed: saving and loading long lists, and opening a big store.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include "system/Registry.h"

namespace {

using scenerist::RegistryKey;
using scenerist::RegistryStore;

QTemporaryDir& dir() {
  static QTemporaryDir dir;
  return dir;
}

QString storePath(int64_t n) { return dir().filePath(QStringLiteral("registry-%1.db").arg(n)); }

// As the engine saves its list: the old list goes and the new one is written, in one transaction.
void save(RegistryStore& store, int64_t n) {
  RegistryStore::Transaction tx(store);
  RegistryKey reg(store);
  reg.openKey("Software\\Scenerist", true);
  reg.eraseSection("List");
  reg.openKey("Software\\Scenerist\\List", true);
  for (int64_t i = 0; i < n; ++i) {
    reg.writeString(
        QStringLiteral("File%1").arg(i, 7, 10, QLatin1Char('0')),
        QStringLiteral("\"/home/user/Pictures/Holiday 2024/image %1.jpg\",4,0,0").arg(i));
  }
  tx.commit();
}

void BM_SaveList(benchmark::State& state) {
  RegistryStore store(storePath(state.range(0)));
  for (auto _ : state) save(store, state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadSectionStrings(benchmark::State& state) {
  RegistryStore store(storePath(state.range(0)));
  save(store, state.range(0));
  RegistryKey reg(store);
  reg.openKeyReadOnly("Software\\Scenerist");
  for (auto _ : state) {
    const auto items = reg.readSectionStrings("List");
    if (items.size() != state.range(0)) state.SkipWithError("wrong count");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadSectionStrings)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What a program start pays: open the file, check it, find the key and load the list.
void BM_OpenAndLoad(benchmark::State& state) {
  {
    RegistryStore store(storePath(state.range(0)));
    save(store, state.range(0));
  }
  for (auto _ : state) {
    RegistryStore store(storePath(state.range(0)));
    RegistryKey reg(store);
    reg.openKeyReadOnly("Software\\Scenerist");
    benchmark::DoNotOptimize(reg.readSectionStrings("List"));
  }
}
BENCHMARK(BM_OpenAndLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
