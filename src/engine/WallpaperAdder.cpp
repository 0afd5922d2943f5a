// Appending files and folder trees to the engine's list.
#include "engine/WallpaperAdder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>
#include <algorithm>
#include <memory>

#include "engine/WallpaperEngine.h"

namespace scenerist {

namespace {

// Blanks and control characters, as trimming at both ends knows them.
bool isBlank(QChar c) { return c.unicode() <= u' '; }

QString join(const QString& folder, const QString& name) {
  return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

struct FolderItem {
  QString name;
  bool folder = false;
};

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// The folder's items in natural order of their names, without "." and "..". The enumeration
// is closed before the caller goes down into a sub-folder, so a deep tree holds no pile of
// open folders. False when the folder cannot be listed.
bool listFolder(const QString& folder, std::vector<FolderItem>* items) {
  const QByteArray encoded = QFile::encodeName(folder);
  const std::unique_ptr<DIR, DirCloser> dir(opendir(encoded.constData()));
  if (!dir) return false;
  while (const dirent* entry = readdir(dir.get())) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    FolderItem item{QFile::decodeName(name), entry->d_type == DT_DIR};
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      // A link to a folder is searched like the folder itself.
      struct stat info {};
      const QByteArray path = encoded + '/' + name;
      item.folder = stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    items->push_back(std::move(item));
  }
  std::sort(items->begin(), items->end(), [](const FolderItem& a, const FolderItem& b) {
    return naturalCompare(a.name, b.name) < 0;
  });
  return true;
}

// Names are nearly all ASCII: these skip Unicode's tables for it, which otherwise take most
// of a sort's time.
bool isDigit(QChar c) { return c.unicode() < 0x80 ? c >= u'0' && c <= u'9' : c.isDigit(); }
int digitValue(QChar c) { return c.unicode() < 0x80 ? c.unicode() - u'0' : c.digitValue(); }
char32_t folded(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x80) return u >= u'A' && u <= u'Z' ? u + 0x20 : u;
  return QChar::toCaseFolded(char32_t(u));
}

// The digit run starting at i: its end, and where its value starts after leading zeros.
struct DigitRun {
  qsizetype end;
  qsizetype significant;
};
DigitRun digitRun(QStringView s, qsizetype i) {
  qsizetype significant = i;
  while (significant < s.size() - 1 && s[significant] == u'0' && isDigit(s[significant + 1]))
    ++significant;
  qsizetype end = significant;
  while (end < s.size() && isDigit(s[end])) ++end;
  return {end, significant};
}

int sign(qsizetype v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

bool hasAcceptedExtension(const WallpaperEngine& engine, const QString& path) {
  qsizetype begin = 0;
  qsizetype end = path.size();
  while (begin < end && isBlank(path[begin])) ++begin;
  while (end > begin && isBlank(path[end - 1])) --end;
  const QStringView name = QStringView(path).sliced(begin, end - begin);
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot < 0 || dot < name.lastIndexOf(u'/')) return false;
  const QStringView extension = name.sliced(dot);
  return extension.size() > 1 && engine.isSupportedExtension(extension.toString());
}

int naturalCompare(QStringView a, QStringView b) {
  int zeros = 0;  // the first difference in leading zeros, kept for a tie
  qsizetype i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      const DigitRun x = digitRun(a, i), y = digitRun(b, j);
      // More significant digits is the larger number; at the same length the first higher
      // digit decides.
      const qsizetype lengths = (x.end - x.significant) - (y.end - y.significant);
      if (lengths != 0) return sign(lengths);
      for (qsizetype k = 0; k < x.end - x.significant; ++k) {
        const int d = digitValue(a[x.significant + k]) - digitValue(b[y.significant + k]);
        if (d != 0) return sign(d);
      }
      if (zeros == 0) zeros = sign((x.significant - i) - (y.significant - j));
      i = x.end;
      j = y.end;
      continue;
    }
    const char32_t c = folded(a[i]);
    const char32_t d = folded(b[j]);
    if (c != d) return c < d ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  if (zeros != 0) return zeros;
  return sign(a.compare(b));
}

size_t WallpaperAdder::Hash::operator()(const QString& path) const noexcept {
  // Every unit folded as the engine's comparison folds it, so paths that compare equal hash
  // equal. Surrogates all count alike: rare in paths, and never a reason to differ.
  uint64_t h = 1469598103934665603ULL;
  for (const QChar c : path) {
    char32_t u = c.unicode();
    if (u < 0x80) {
      if (u >= u'A' && u <= u'Z') u += 0x20;
    } else if (c.isSurrogate()) {
      u = 0xD800;
    } else {
      u = QChar::toCaseFolded(u);
    }
    h = (h ^ u) * 1099511628211ULL;
  }
  return static_cast<size_t>(h);
}

bool WallpaperAdder::Same::operator()(const QString& a, const QString& b) const noexcept {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

WallpaperAdder::WallpaperAdder(WallpaperEngine& engine, const WallpaperPlacement& entry)
    : engine_(engine), entry_(entry) {}

bool WallpaperAdder::isDuplicate(const QString& path) {
  if (!pathsFilled_) {
    paths_.reserve(static_cast<size_t>(engine_.count()) + 1024);
    for (const WallpaperItem& item : engine_.items()) paths_.insert(item.path);
    pathsFilled_ = true;
  }
  return paths_.contains(path);
}

void WallpaperAdder::append(const QString& path) {
  engine_.add(path, entry_.style, entry_.originX, entry_.originY);
  paths_.insert(path);
  ++added_;
}

bool WallpaperAdder::addFile(const QString& path) {
  if (!hasAcceptedExtension(engine_, path) || isDuplicate(path)) return false;
  append(path);
  return true;
}

void WallpaperAdder::addFolder(const QString& folder, bool subfolders) {
  struct stat info {};
  if (stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  ancestors_.clear();
  ancestors_.emplace_back(info.st_dev, info.st_ino);
  searchFolder(folder, subfolders);
  ancestors_.clear();
}

void WallpaperAdder::searchFolder(const QString& folder, bool subfolders) {
  std::vector<FolderItem> items;
  if (!listFolder(folder, &items)) return;
  for (const FolderItem& item : items) {
    const QString path = join(folder, item.name);
    if (!item.folder) {
      if (hasAcceptedExtension(engine_, item.name) && !isDuplicate(path)) append(path);
      continue;
    }
    if (!subfolders) continue;
    struct stat info {};
    if (stat(QFile::encodeName(path).constData(), &info) != 0) continue;
    const FolderId id(info.st_dev, info.st_ino);
    if (std::find(ancestors_.begin(), ancestors_.end(), id) != ancestors_.end()) continue;
    ancestors_.push_back(id);
    searchFolder(path, true);
    ancestors_.pop_back();
  }
}

}  // namespace scenerist
