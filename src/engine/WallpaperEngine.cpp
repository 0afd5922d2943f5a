// The wallpaper engine: list model and stored state.
#include "engine/WallpaperEngine.h"

#include <sys/stat.h>

#include <QCollator>
#include <QCollatorSortKey>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <numeric>
#include <random>
#include <thread>
#include <utility>

#include "imaging/FormatTable.h"
#include "system/CommaText.h"
#include "system/Registry.h"

namespace scenerist {

namespace {

const QString kRootKey = QStringLiteral("Software\\Scenerist");
const QString kListsKey = QStringLiteral("Software\\Scenerist\\Wallpapers");
const QString kListsSection = QStringLiteral("Wallpapers");
const QString kCurrentSection = QStringLiteral("CurrentWallpaper");
const QString kPreviousSection = QStringLiteral("PreviousWallpaper");
const QString kListNameSection = QStringLiteral("CurrentWallpaperList");
const QString kPathIdent = QStringLiteral("Wallpaper");
const QString kListIdent = QStringLiteral("List");

std::mt19937_64& generator() {
  static std::mt19937_64 generator;
  return generator;
}

bool samePath(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A decimal integer with an optional sign. Accepts the signed 32-bit range, as the stored
// format always did, and also up to 4294967295: origins are written as unsigned numbers, and
// refusing one we wrote ourselves would throw away the whole list at the next start.
bool parseNumber(const QString& field, uint32_t* value) {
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
QString readSingle(RegistryKey& reg, const QString& section, const QString& ident) {
  try {
    return reg.readSectionString(section, ident, QString());
  } catch (const RegistryError&) {
    return QString();
  }
}

QString itemValueName(int index) {
  return QStringLiteral("File") + QString::number(index).rightJustified(7, u'0');
}

// Names exactly as a save writes them: File0000000 on, in order.
bool writtenBySave(const QStringList& names) {
  for (qsizetype i = 0; i < names.size(); ++i) {
    if (names[i] != itemValueName(static_cast<int>(i))) return false;
  }
  return true;
}

// Replaces the open key's item values (old, in enumeration order) by the items'. When the old
// names are those a save writes, they are overwritten in place and only the surplus deleted:
// an overwrite keeps its place, so names, texts and order end as after deleting everything and
// writing anew, at half the store work. Other names are all deleted first.
void replaceItems(RegistryKey& reg, QStringList old, const std::vector<WallpaperItem>& items) {
  if (!writtenBySave(old)) {
    for (const QString& name : old) reg.deleteValue(name);
    old.clear();
  }
  const int count = static_cast<int>(items.size());
  for (int i = 0; i < count; ++i) reg.writeString(itemValueName(i), formatItemValue(items[i]));
  for (qsizetype i = count; i < old.size(); ++i) reg.deleteValue(old[i]);
}

QString dataFolder() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
  QString dir = base + QStringLiteral("/Scenerist/");
  QDir().mkpath(dir);  // best effort: applying a wallpaper reports a folder it cannot write
  return dir;
}

}  // namespace

QString wallpaperDataFolder() { return dataFolder(); }

QString formatItemValue(const WallpaperItem& item) {
  QString text;
  text.reserve(item.path.size() + 32);
  text += u'"';
  if (item.path.contains(u'"')) {
    text += QString(item.path).replace(u'"', QStringLiteral("\"\""));
  } else {
    text += item.path;
  }
  text += QStringLiteral("\",");
  text += QString::number(static_cast<unsigned>(item.placement.style));
  text += u',';
  text += QString::number(item.placement.originX);
  text += u',';
  text += QString::number(item.placement.originY);
  return text;
}

bool parseItemValue(const QString& text, WallpaperItem* item, bool* isEmpty) {
  const QStringList fields = splitCommaText(text);
  *isEmpty = fields.isEmpty();
  if (fields.isEmpty()) return true;
  if (fields.size() < 4) return false;
  uint32_t style = 0;
  uint32_t x = 0;
  uint32_t y = 0;
  if (!parseNumber(fields[1], &style) || !parseNumber(fields[2], &x) ||
      !parseNumber(fields[3], &y)) {
    return false;
  }
  item->path = fields[0];
  item->placement.style = static_cast<WallpaperStyle>(style & 0xFF);
  item->placement.originX = x;
  item->placement.originY = y;
  return true;
}

WallpaperEngine::WallpaperEngine(RegistryStore& store, WallpaperEnvironment environment)
    : store_(store), environment_(std::move(environment)), dataDir_(dataFolder()) {
  for (const std::string& ext : imaging::registeredExtensions()) {
    extensions_.append(u'.' + QString::fromStdString(ext).toUpper());
  }
  extensions_.sort();
  load();
}

WallpaperEngine::~WallpaperEngine() {
  if (!saveOnDestroy_) return;
  try {
    save();
  } catch (const RegistryError&) {
    // Nowhere to report from a destructor; the shut-down path saves with saveAndClose().
  }
}

StoredWallpaperState readStoredWallpaperState(RegistryStore& store) {
  StoredWallpaperState state;
  try {
    RegistryKey reg(store);
    if (!reg.openKeyReadOnly(kRootKey)) return state;
    state.currentWallpaper = readSingle(reg, kCurrentSection, kPathIdent);
    state.previousWallpaper = readSingle(reg, kPreviousSection, kPathIdent);
    state.currentListName = readSingle(reg, kListNameSection, kListIdent);
  } catch (const RegistryError&) {
    // A store that cannot be opened reads as empty, as load() does.
  }
  return state;
}

bool hasStoredList(RegistryStore& store) {
  try {
    RegistryKey reg(store);
    return reg.keyExists(kListsKey);
  } catch (const RegistryError&) {
    return false;
  }
}

void WallpaperEngine::clearList() { wallpapers_.clear(); }

void WallpaperEngine::load() {
  try {
    RegistryKey reg(store_);
    if (!reg.openKeyReadOnly(kRootKey)) return;
    currentWallpaper = readSingle(reg, kCurrentSection, kPathIdent);
    previousWallpaper = readSingle(reg, kPreviousSection, kPathIdent);
    currentListName = readSingle(reg, kListNameSection, kListIdent);

    // One read for the whole list, in creation order, handed over row by row. Values of
    // another type than string are left out, as if missing: skipped like an empty value rather
    // than emptying the list.
    clearList();
    bool malformed = false;
    WallpaperItem item;
    bool isEmpty = false;
    const auto take = [&](QString&& /*name*/, QString&& text) {
      if (malformed) return;
      if (!parseItemValue(text, &item, &isEmpty)) {
        malformed = true;
        return;
      }
      if (isEmpty) return;
      // Fresh memory is dear (first-touch page faults): a path keeps the buffer of the text
      // it came from, so a long list is held only once.
      const qsizetype n = item.path.size();
      if (text.size() > n + 1 && text[0] == u'"' && text[n + 1] == u'"' &&
          QStringView(text).sliced(1, n) == item.path) {
        text.truncate(n + 1);
        text.remove(0, 1);
        item.path = std::move(text);
      }
      wallpapers_.push_back(std::move(item));
    };
    try {
      if (currentListName.isEmpty()) {
        reg.forEachSectionString(kListsSection, take);
      } else {
        reg.closeKey();
        if (reg.openKeyReadOnly(kListsKey)) reg.forEachSectionString(currentListName, take);
      }
    } catch (const RegistryError&) {
      malformed = true;  // a list read only in part is no list
    }
    reg.closeKey();
    if (malformed) clearList();
  } catch (const RegistryError&) {
    // A store that cannot be read loads nothing more; load() never reports.
  }
}

void WallpaperEngine::save() {
  RegistryStore::Transaction transaction(store_);
  RegistryKey reg(store_);
  saveSteps(reg);
  reg.closeKey();
  transaction.commit();
}

// A key that cannot be opened skips the steps that need it; a failing write raises.
void WallpaperEngine::saveSteps(RegistryKey& reg) {
  if (!reg.openKey(kRootKey, true)) return;
  const QStringList unnamed = reg.readSection(kListsSection);
  reg.writeSectionString(kCurrentSection, kPathIdent, currentWallpaper);
  reg.writeSectionString(kPreviousSection, kPathIdent, previousWallpaper);
  reg.writeSectionString(kListNameSection, kListIdent, currentListName);
  reg.closeKey();
  if (!reg.openKey(kListsKey, true)) return;

  if (currentListName.isEmpty()) {
    replaceItems(reg, unnamed, wallpapers_);
  } else {
    // The unnamed list exists in the store only while it is the current list; the other
    // named lists are not touched.
    for (const QString& name : unnamed) reg.deleteValue(name);
    // A stored key whose name differs in letter case is written anew, so that it takes the
    // name's letter case.
    const bool sameCase = reg.getKeyNames().contains(currentListName, Qt::CaseSensitive);
    const QString listKey = kListsKey + u'\\' + currentListName;
    QStringList old;
    reg.closeKey();
    const bool exists = reg.openKeyReadOnly(listKey);
    bool inPlace = !exists;
    if (exists && sameCase && reg.getKeyNames().isEmpty()) {
      old = reg.getValueNames();
      inPlace = writtenBySave(old);
    }
    reg.closeKey();
    if (!inPlace && reg.openKey(kListsKey, true)) {
      reg.deleteKey(currentListName);  // with everything in it
      old.clear();
    }
    reg.closeKey();
    // An empty named list stays as an empty subkey, so that it still exists.
    if (reg.openKey(listKey, true)) replaceItems(reg, old, wallpapers_);
  }
}

void WallpaperEngine::saveAndClose() {
  saveOnDestroy_ = false;
  save();
}

void WallpaperEngine::saveCurrentListName() {
  RegistryKey reg(store_);
  if (!reg.openKey(kRootKey, true)) return;
  reg.writeSectionString(kListNameSection, kListIdent, currentListName);
}

bool WallpaperEngine::isSupportedExtension(const QString& extension) const {
  QString e = extension.toUpper();
  if (!e.startsWith(u'.')) e.prepend(u'.');
  return std::binary_search(extensions_.cbegin(), extensions_.cend(), e);
}

void WallpaperEngine::add(const QString& path, WallpaperStyle style, uint32_t originX,
                          uint32_t originY) {
  wallpapers_.push_back({path, {style, originX, originY}});
}

bool WallpaperEngine::contains(const QString& path) const { return indexOf(path) >= 0; }

void WallpaperEngine::setPlacement(int index, WallpaperStyle style, uint32_t originX,
                                   uint32_t originY) {
  wallpapers_[index].placement = {style, originX, originY};
}

int WallpaperEngine::currentIndex() const { return std::max(indexOf(currentWallpaper), 0); }

int WallpaperEngine::nextIndex() const {
  const int current = currentIndex();
  return current >= count() - 1 ? 0 : current + 1;
}

namespace {

// One stat() per item: a QFileInfo per item costs several times the system call on long lists,
// and the status bar asks after every change of the rows.
int64_t fileSize(const QString& path, QByteArray& name) {
  if (path.isEmpty()) return 0;
  name = QFile::encodeName(path);
  struct stat info;
  return ::stat(name.constData(), &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : 0;
}

}  // namespace

int64_t WallpaperEngine::totalSize() const {
  int64_t total = 0;
  QByteArray name;
  for (const WallpaperItem& item : wallpapers_) total += fileSize(item.path, name);
  return total;
}

int64_t WallpaperEngine::totalSizeOf(const QStringList& paths) {
  int64_t total = 0;
  QByteArray name;
  for (const QString& path : paths) total += fileSize(path, name);
  return total;
}

QStringList WallpaperEngine::paths() const {
  QStringList paths;
  paths.reserve(static_cast<qsizetype>(wallpapers_.size()));
  for (const WallpaperItem& item : wallpapers_) paths.append(item.path);
  return paths;
}

void WallpaperEngine::sortBy(const QStringList& keys, bool ascending) {
  if (wallpapers_.empty() || keys.size() != count()) return;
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
  std::vector<WallpaperItem> sorted;
  sorted.reserve(wallpapers_.size());
  for (int i : order) sorted.push_back(std::move(wallpapers_[i]));
  clearList();
  wallpapers_ = std::move(sorted);
}

int WallpaperEngine::pickRandomIndex() const {
  if (wallpapers_.empty()) return -1;
  std::this_thread::sleep_for(std::chrono::milliseconds(randomIndex(100)));
  return randomIndex(count());
}

ApplyResult WallpaperEngine::setRandomWallpaper(bool quiet) {
  const int index = pickRandomIndex();
  if (index < 0) return {};
  return setWallpaper(index, quiet);
}

void WallpaperEngine::replacePath(int index, const QString& path) {
  wallpapers_[index].path = path;
}

void WallpaperEngine::removeAt(int index) { wallpapers_.erase(wallpapers_.begin() + index); }

void WallpaperEngine::removeFlagged(const std::vector<bool>& flags) {
  size_t kept = 0;
  for (size_t i = 0; i < wallpapers_.size(); ++i) {
    if (i < flags.size() && flags[i]) continue;
    if (kept != i) wallpapers_[kept] = std::move(wallpapers_[i]);
    ++kept;
  }
  wallpapers_.resize(kept);
}

void WallpaperEngine::exchange(int index1, int index2) {
  std::swap(wallpapers_[index1], wallpapers_[index2]);
}

int WallpaperEngine::indexOf(const QString& path) const {
  for (size_t i = 0; i < wallpapers_.size(); ++i) {
    if (samePath(wallpapers_[i].path, path)) return static_cast<int>(i);
  }
  return -1;
}

int randomIndex(int count) {
  std::uniform_int_distribution<int> draw(0, count - 1);
  return draw(generator());
}

void seedRandomGenerator(uint64_t seed) { generator().seed(seed); }

void seedRandomGenerator() {
  std::random_device device;
  const auto now =
      static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  seedRandomGenerator((static_cast<uint64_t>(device()) << 32) ^ now);
}

}  // namespace scenerist
