// Fuzzes the comma-text splitter, the item value format and Load over arbitrary stored values.
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/WallpaperEngine.h"
#include "system/CommaText.h"
#include "system/Registry.h"

namespace {

using scenerist::RegistryKey;
using scenerist::RegistryStore;
using scenerist::WallpaperEngine;
using scenerist::WallpaperItem;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

std::unique_ptr<RegistryStore> store;

// One private store and data folder per process, never the user's.
WallpaperEngine& engine() {
  struct Folder {
    std::string path;
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static Folder folder;  // outlives the store and the engine below
  static std::unique_ptr<WallpaperEngine> engine;
  if (!engine) {
    // In memory when possible: every Save ends in a synced commit.
    std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm/scenerist-fuzz-XXXXXX"
                                                    : "/tmp/scenerist-fuzz-XXXXXX";
    check(mkdtemp(dir.data()) != nullptr, "temporary folder");
    folder.path = dir;
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    store = std::make_unique<RegistryStore>(QString::fromStdString(dir + "/registry.db"));
    engine = std::make_unique<WallpaperEngine>(*store);
  }
  return *engine;
}

// Any text as a path survives being written as a value and read back.
void fuzzValueText(const QString& text) {
  (void)scenerist::splitCommaText(text);
  const WallpaperItem item{text,
                           {static_cast<scenerist::WallpaperStyle>(text.size() & 0xFF),
                            static_cast<uint32_t>(text.size()) * 40503u, 7u}};
  WallpaperItem back;
  bool isEmpty = true;
  check(scenerist::parseItemValue(scenerist::formatItemValue(item), &back, &isEmpty) && !isEmpty,
        "a formatted value parses");
  check(back.path == item.path, "path round trip");
  check(back.placement.style == item.placement.style &&
            back.placement.originX == item.placement.originX &&
            back.placement.originY == item.placement.originY,
        "placement round trip");
}

// The input, split at 0xFF bytes, becomes stored item values (the first part is the list name
// when the mode byte says so); Load must take them, and Save then Load must give the same list.
void fuzzLoad(uint8_t mode, const QByteArray& rest) {
  WallpaperEngine& w = engine();
  QList<QByteArray> parts = rest.split('\xff');
  QString listName;
  if ((mode & 2) && !parts.isEmpty()) listName = QString::fromUtf8(parts.takeFirst());
  try {
    RegistryKey reg(*store);
    reg.deleteKey(QStringLiteral("Software\\Scenerist"));
    if (!reg.openKey(QStringLiteral("Software\\Scenerist"), true)) return;
    reg.writeSectionString(QStringLiteral("CurrentWallpaperList"), QStringLiteral("List"),
                           listName);
    reg.closeKey();
    QString key = QStringLiteral("Software\\Scenerist\\Wallpapers");
    if (!listName.isEmpty()) key += u'\\' + listName;
    if (!reg.openKey(key, true)) return;
    for (int i = 0; i < parts.size(); ++i) {
      reg.writeString(QStringLiteral("File%1").arg(i, 7, 10, QChar('0')),
                      QString::fromUtf8(parts[i]));
    }
  } catch (const scenerist::RegistryError&) {
    return;  // the store refuses some key names; that is not the engine's concern
  }
  w.load();
  check(w.count() <= parts.size(), "no more items than values");
  const std::vector<WallpaperItem> loaded = w.items();
  try {
    w.save();
  } catch (const scenerist::RegistryError&) {
    return;
  }
  w.clearList();
  w.load();
  check(w.count() == static_cast<int>(loaded.size()), "save and load keep the count");
  for (int i = 0; i < w.count(); ++i) {
    check(w.pathAt(i) == loaded[i].path, "save and load keep the path");
    check(w.entryAt(i).originX == loaded[i].placement.originX, "save and load keep the origin");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  if (mode & 1) {
    fuzzValueText(QString::fromUtf8(rest));
  } else {
    fuzzLoad(mode, rest);
  }
  return 0;
}
