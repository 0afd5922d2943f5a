// The wallpaper engine: list model, stored state and the module's start-up and shut-down.
#include "engine/WallpaperObj.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <thread>
#include <utility>

#include "imaging/FormatTable.h"
#include "system/CommaText.h"
#include "system/Registry.h"

namespace scenerist {

TWallpaper* Wallpaper = nullptr;
uintptr_t DesktopListView = 0;
QString ProgramFolder;

namespace {

const QString kRootKey = QStringLiteral("Software\\Scenerist");
const QString kListsKey = QStringLiteral("Software\\Scenerist\\Wallpapers");
const QString kListsSection = QStringLiteral("Wallpapers");
const QString kCurrentSection = QStringLiteral("CurrentWallpaper");
const QString kPreviousSection = QStringLiteral("PreviousWallpaper");
const QString kListNameSection = QStringLiteral("CurrentWallpaperList");
const QString kPathIdent = QStringLiteral("Wallpaper");
const QString kListIdent = QStringLiteral("List");

std::mt19937_64& Generator() {
  static std::mt19937_64 generator;
  return generator;
}

bool SamePath(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A decimal integer with an optional sign. Accepts the signed 32-bit range, as the stored
// format always did, and also up to 4294967295: origins are written as unsigned numbers, and
// refusing one we wrote ourselves would throw away the whole list at the next start.
bool ParseNumber(const QString& field, uint32_t* value) {
  qsizetype i = 0;
  const qsizetype n = field.size();
  bool negative = false;
  if (i < n && (field[i] == u'-' || field[i] == u'+')) negative = field[i++] == u'-';
  if (i == n) return false;
  int64_t v = 0;
  for (; i < n; ++i) {
    const char16_t c = field[i].unicode();
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
    if (v > 4294967295LL) return false;
  }
  if (negative) {
    if (v > 2147483648LL) return false;
    v = -v;
  }
  *value = static_cast<uint32_t>(v);
  return true;
}

// Reads one of the three single values. Another value type there is read as empty: the
// state must load whatever an earlier version or a hand edit left behind.
QString ReadSingle(TRegistry& reg, const QString& section, const QString& ident) {
  try {
    return reg.ReadSectionString(section, ident, QString());
  } catch (const RegistryError&) {
    return QString();
  }
}

QString ItemValueName(int index) {
  return QStringLiteral("File") + QString::number(index).rightJustified(7, u'0');
}

// Names exactly as a save writes them: File0000000 on, in order.
bool WrittenBySave(const QStringList& names) {
  for (qsizetype i = 0; i < names.size(); ++i) {
    if (names[i] != ItemValueName(static_cast<int>(i))) return false;
  }
  return true;
}

// Replaces the open key's item values (old, in enumeration order) by the items'. When the old
// names are those a save writes, they are overwritten in place and only the surplus deleted:
// an overwrite keeps its place, so names, texts and order end as after deleting everything and
// writing anew, at half the store work. Other names are all deleted first.
void ReplaceItems(TRegistry& reg, QStringList old, const std::vector<TWallpaperItem>& items) {
  if (!WrittenBySave(old)) {
    for (const QString& name : old) reg.DeleteValue(name);
    old.clear();
  }
  const int count = static_cast<int>(items.size());
  for (int i = 0; i < count; ++i) reg.WriteString(ItemValueName(i), FormatItemValue(items[i]));
  for (qsizetype i = count; i < old.size(); ++i) reg.DeleteValue(old[i]);
}

QString DataFolder() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
  QString dir = base + QStringLiteral("/Scenerist/");
  QDir().mkpath(dir);  // best effort: applying a wallpaper reports a folder it cannot write
  return dir;
}

QString ExecutableFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return QDir::currentPath() + u'/';
  QString folder = QString::fromStdString(exe.parent_path().string());
  if (!folder.endsWith(u'/')) folder += u'/';
  return folder;
}

}  // namespace

QString FormatItemValue(const TWallpaperItem& item) {
  QString text;
  text.reserve(item.Path.size() + 32);
  text += u'"';
  if (item.Path.contains(u'"')) {
    text += QString(item.Path).replace(u'"', QStringLiteral("\"\""));
  } else {
    text += item.Path;
  }
  text += QStringLiteral("\",");
  text += QString::number(static_cast<unsigned>(item.Entry.Style));
  text += u',';
  text += QString::number(item.Entry.OriginX);
  text += u',';
  text += QString::number(item.Entry.OriginY);
  return text;
}

bool ParseItemValue(const QString& text, TWallpaperItem* item, bool* isEmpty) {
  const QStringList fields = SplitCommaText(text);
  *isEmpty = fields.isEmpty();
  if (fields.isEmpty()) return true;
  if (fields.size() < 4) return false;
  uint32_t style = 0;
  uint32_t x = 0;
  uint32_t y = 0;
  if (!ParseNumber(fields[1], &style) || !ParseNumber(fields[2], &x) ||
      !ParseNumber(fields[3], &y)) {
    return false;
  }
  item->Path = fields[0];
  item->Entry.Style = static_cast<TWallpaperStyle>(style & 0xFF);
  item->Entry.OriginX = x;
  item->Entry.OriginY = y;
  return true;
}

TWallpaper::TWallpaper() : windowsDir_(DataFolder()) {
  // The desktop's icon view is looked up by the desktop layer; none is known yet.
  DesktopListView = 0;
  for (const std::string& ext : imaging::RegisteredExtensions()) {
    extensions_.append(u'.' + QString::fromStdString(ext).toUpper());
  }
  extensions_.sort();
  Load();
}

TWallpaper::~TWallpaper() {
  if (!saveOnDestroy_) return;
  try {
    Save();
  } catch (const RegistryError&) {
    // Nowhere to report from a destructor; the shut-down path saves with SaveAndClose().
  }
}

void TWallpaper::ClearList() { wallpapers_.clear(); }

void TWallpaper::Load() {
  try {
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(kRootKey)) return;
    CurrentWallpaper = ReadSingle(reg, kCurrentSection, kPathIdent);
    PreviousWallpaper = ReadSingle(reg, kPreviousSection, kPathIdent);
    CurrentListName = ReadSingle(reg, kListNameSection, kListIdent);

    // One read for the whole list, in creation order, handed over row by row. Values of
    // another type than string are left out, as if missing: skipped like an empty value rather
    // than emptying the list.
    ClearList();
    bool malformed = false;
    TWallpaperItem item;
    bool isEmpty = false;
    const auto take = [&](QString&& /*name*/, QString&& text) {
      if (malformed) return;
      if (!ParseItemValue(text, &item, &isEmpty)) {
        malformed = true;
        return;
      }
      if (isEmpty) return;
      // Fresh memory is dear (first-touch page faults): a path keeps the buffer of the text
      // it came from, so a long list is held only once.
      const qsizetype n = item.Path.size();
      if (text.size() > n + 1 && text[0] == u'"' && text[n + 1] == u'"' &&
          QStringView(text).sliced(1, n) == item.Path) {
        text.truncate(n + 1);
        text.remove(0, 1);
        item.Path = std::move(text);
      }
      wallpapers_.push_back(std::move(item));
    };
    try {
      if (CurrentListName.isEmpty()) {
        reg.ForEachSectionString(kListsSection, take);
      } else {
        reg.CloseKey();
        if (reg.OpenKeyReadOnly(kListsKey)) reg.ForEachSectionString(CurrentListName, take);
      }
    } catch (const RegistryError&) {
      malformed = true;  // a list read only in part is no list
    }
    reg.CloseKey();
    if (malformed) ClearList();
  } catch (const RegistryError&) {
    // A store that cannot be read loads nothing more; Load never reports.
  }
}

void TWallpaper::Save() {
  RegistryStore& store = RegistryStore::Default();
  RegistryStore::Transaction transaction(store);
  TRegistry reg(store);
  SaveSteps(reg);
  reg.CloseKey();
  transaction.Commit();
}

// A key that cannot be opened skips the steps that need it; a failing write raises.
void TWallpaper::SaveSteps(TRegistry& reg) {
  if (!reg.OpenKey(kRootKey, true)) return;
  const QStringList unnamed = reg.ReadSection(kListsSection);
  reg.WriteSectionString(kCurrentSection, kPathIdent, CurrentWallpaper);
  reg.WriteSectionString(kPreviousSection, kPathIdent, PreviousWallpaper);
  reg.WriteSectionString(kListNameSection, kListIdent, CurrentListName);
  reg.CloseKey();
  if (!reg.OpenKey(kListsKey, true)) return;

  if (CurrentListName.isEmpty()) {
    ReplaceItems(reg, unnamed, wallpapers_);
  } else {
    // The unnamed list exists in the store only while it is the current list; the other
    // named lists are not touched.
    for (const QString& name : unnamed) reg.DeleteValue(name);
    const QString listKey = kListsKey + u'\\' + CurrentListName;
    QStringList old;
    reg.CloseKey();
    const bool exists = reg.OpenKeyReadOnly(listKey);
    bool inPlace = !exists;
    if (exists && reg.GetKeyNames().isEmpty()) {
      old = reg.GetValueNames();
      inPlace = WrittenBySave(old);
    }
    reg.CloseKey();
    if (!inPlace && reg.OpenKey(kListsKey, true)) {
      reg.DeleteKey(CurrentListName);  // with everything in it
      old.clear();
    }
    reg.CloseKey();
    // An empty named list stays as an empty subkey, so that it still exists.
    if (reg.OpenKey(listKey, true)) ReplaceItems(reg, old, wallpapers_);
  }
}

void TWallpaper::SaveAndClose() {
  saveOnDestroy_ = false;
  Save();
}

bool TWallpaper::IsSupportedExtension(const QString& extension) const {
  QString e = extension.toUpper();
  if (!e.startsWith(u'.')) e.prepend(u'.');
  return std::binary_search(extensions_.cbegin(), extensions_.cend(), e);
}

void TWallpaper::Add(const QString& path, TWallpaperStyle style, uint32_t originX,
                     uint32_t originY) {
  wallpapers_.push_back({path, {style, originX, originY}});
}

bool TWallpaper::Contains(const QString& path) const { return IndexOf(path) >= 0; }

void TWallpaper::SetPlacement(int index, TWallpaperStyle style, uint32_t originX,
                              uint32_t originY) {
  wallpapers_[index].Entry = {style, originX, originY};
}

int TWallpaper::CurrentIndex() const { return std::max(IndexOf(CurrentWallpaper), 0); }

int64_t TWallpaper::TotalSize() const {
  int64_t total = 0;
  for (const TWallpaperItem& item : wallpapers_) {
    const QFileInfo info(item.Path);
    if (info.isFile()) total += info.size();
  }
  return total;
}

void TWallpaper::SortBy(const QStringList& keys, bool ascending) {
  if (wallpapers_.empty() || keys.size() != Count()) return;
  QCollator collator;  // the user's locale
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::vector<int> order(wallpapers_.size());
  std::iota(order.begin(), order.end(), 0);
  if (collator.locale().language() == QLocale::C) {
    // Qt's sort keys of the C locale keep letter case; its comparison does not.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return collator.compare(keys[a], keys[b]) < 0; });
  } else {
    // Sort keys once per item: far cheaper than a full collation per comparison.
    std::vector<QCollatorSortKey> sortKeys;
    sortKeys.reserve(wallpapers_.size());
    for (const QString& key : keys) sortKeys.push_back(collator.sortKey(key));
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return sortKeys[a].compare(sortKeys[b]) < 0; });
  }
  if (!ascending) std::reverse(order.begin(), order.end());
  std::vector<TWallpaperItem> sorted;
  sorted.reserve(wallpapers_.size());
  for (int i : order) sorted.push_back(std::move(wallpapers_[i]));
  ClearList();
  wallpapers_ = std::move(sorted);
}

void TWallpaper::SetRandomWallpaper(bool quiet) {
  if (wallpapers_.empty()) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(RandomIndex(100)));
  SetWallpaper(RandomIndex(Count()), quiet);
}

void TWallpaper::ReplacePath(int index, const QString& path) { wallpapers_[index].Path = path; }

void TWallpaper::RemoveAt(int index) { wallpapers_.erase(wallpapers_.begin() + index); }

void TWallpaper::Exchange(int index1, int index2) {
  std::swap(wallpapers_[index1], wallpapers_[index2]);
}

int TWallpaper::IndexOf(const QString& path) const {
  for (size_t i = 0; i < wallpapers_.size(); ++i) {
    if (SamePath(wallpapers_[i].Path, path)) return static_cast<int>(i);
  }
  return -1;
}

int RandomIndex(int count) {
  std::uniform_int_distribution<int> draw(0, count - 1);
  return draw(Generator());
}

void SeedRandomGenerator(uint64_t seed) { Generator().seed(seed); }

void WallpaperObjInitialize() {
  Wallpaper = new TWallpaper();
  std::random_device device;
  const auto now =
      static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  SeedRandomGenerator((static_cast<uint64_t>(device()) << 32) ^ now);
  ProgramFolder = ExecutableFolder();
}

void WallpaperObjFinalize() {
  std::unique_ptr<TWallpaper> engine(Wallpaper);
  Wallpaper = nullptr;
  ProgramFolder.clear();
  if (engine) engine->SaveAndClose();
}

}  // namespace scenerist
