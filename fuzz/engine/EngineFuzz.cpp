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

#include "engine/WallpaperObj.h"
#include "system/CommaText.h"
#include "system/Registry.h"

namespace {

using scenerist::RegistryStore;
using scenerist::TRegistry;
using scenerist::TWallpaper;
using scenerist::TWallpaperItem;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

// One private store and data folder per process, never the user's.
TWallpaper& Engine() {
  struct Folder {
    std::string path;
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static Folder folder;  // outlives the store and the engine below
  static std::unique_ptr<RegistryStore> store;
  static std::unique_ptr<TWallpaper> engine;
  if (!engine) {
    // In memory when possible: every Save ends in a synced commit.
    std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm/scenerist-fuzz-XXXXXX"
                                                    : "/tmp/scenerist-fuzz-XXXXXX";
    Check(mkdtemp(dir.data()) != nullptr, "temporary folder");
    folder.path = dir;
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    store = std::make_unique<RegistryStore>(QString::fromStdString(dir + "/registry.db"));
    RegistryStore::SetDefault(store.get());
    engine = std::make_unique<TWallpaper>();
  }
  return *engine;
}

// Any text as a path survives being written as a value and read back.
void FuzzValueText(const QString& text) {
  (void)scenerist::SplitCommaText(text);
  const TWallpaperItem item{text,
                            {static_cast<scenerist::TWallpaperStyle>(text.size() & 0xFF),
                             static_cast<uint32_t>(text.size()) * 40503u, 7u}};
  TWallpaperItem back;
  bool isEmpty = true;
  Check(scenerist::ParseItemValue(scenerist::FormatItemValue(item), &back, &isEmpty) && !isEmpty,
        "a formatted value parses");
  Check(back.Path == item.Path, "path round trip");
  Check(back.Entry.Style == item.Entry.Style && back.Entry.OriginX == item.Entry.OriginX &&
            back.Entry.OriginY == item.Entry.OriginY,
        "placement round trip");
}

// The input, split at 0xFF bytes, becomes stored item values (the first part is the list name
// when the mode byte says so); Load must take them, and Save then Load must give the same list.
void FuzzLoad(uint8_t mode, const QByteArray& rest) {
  TWallpaper& w = Engine();
  QList<QByteArray> parts = rest.split('\xff');
  QString listName;
  if ((mode & 2) && !parts.isEmpty()) listName = QString::fromUtf8(parts.takeFirst());
  try {
    TRegistry reg;
    reg.DeleteKey(QStringLiteral("Software\\Scenerist"));
    if (!reg.OpenKey(QStringLiteral("Software\\Scenerist"), true)) return;
    reg.WriteSectionString(QStringLiteral("CurrentWallpaperList"), QStringLiteral("List"),
                           listName);
    reg.CloseKey();
    QString key = QStringLiteral("Software\\Scenerist\\Wallpapers");
    if (!listName.isEmpty()) key += u'\\' + listName;
    if (!reg.OpenKey(key, true)) return;
    for (int i = 0; i < parts.size(); ++i) {
      reg.WriteString(QStringLiteral("File%1").arg(i, 7, 10, QChar('0')),
                      QString::fromUtf8(parts[i]));
    }
  } catch (const scenerist::RegistryError&) {
    return;  // the store refuses some key names; that is not the engine's concern
  }
  w.Load();
  Check(w.Count() <= parts.size(), "no more items than values");
  const std::vector<TWallpaperItem> loaded = w.Items();
  try {
    w.Save();
  } catch (const scenerist::RegistryError&) {
    return;
  }
  w.ClearList();
  w.Load();
  Check(w.Count() == static_cast<int>(loaded.size()), "save and load keep the count");
  for (int i = 0; i < w.Count(); ++i) {
    Check(w.PathAt(i) == loaded[i].Path, "save and load keep the path");
    Check(w.EntryAt(i).OriginX == loaded[i].Entry.OriginX, "save and load keep the origin");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  if (mode & 1) {
    FuzzValueText(QString::fromUtf8(rest));
  } else {
    FuzzLoad(mode, rest);
  }
  return 0;
}
