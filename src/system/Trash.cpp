// Sending a file to the freedesktop.org trash.
#include "system/Trash.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace scenerist {
namespace {

QString homeTrashFolder() {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return data.isEmpty() ? QString() : data + QStringLiteral("/Trash");
}

// Qt 6.4 answers true yet moves the file into ./files/ under the current folder when the
// home trash's parent folder is missing, so the home trash is made first.
void ensureHomeTrash(const QString& trash) {
  if (trash.isEmpty()) return;
  const bool existed = QFileInfo::exists(trash);
  for (const char* sub : {"/files", "/info"}) {
    const QString dir = trash + QLatin1String(sub);
    if (QFileInfo::exists(dir)) continue;
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  // A trash of our making is private, as the trash rules ask.
  if (!existed)
    QFile::setPermissions(trash, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The trash folders that file managers restore from: the home trash, or a volume's
// .Trash-<uid> or .Trash/<uid>; each keeps a .trashinfo beside the file.
bool landedInTrash(const QString& pathInTrash, const QString& homeTrash) {
  const QFileInfo landed(pathInTrash);
  if (!landed.isAbsolute() || landed.dir().dirName() != QLatin1String("files")) return false;
  QDir root = landed.dir();
  if (!root.cdUp()) return false;
  const QString info =
      root.filePath(QStringLiteral("info/") + landed.fileName() + QStringLiteral(".trashinfo"));
  if (!QFileInfo::exists(info)) return false;
  const QString uid = QString::number(getuid());
  if (root.dirName() == QStringLiteral(".Trash-") + uid) return true;
  if (QFileInfo(root.absolutePath()).canonicalFilePath() ==
      QFileInfo(homeTrash).canonicalFilePath())
    return true;
  return root.dirName() == uid && root.cdUp() && root.dirName() == QLatin1String(".Trash");
}

}  // namespace

bool moveToTrash(const QString& path) {
  const QFileInfo source(path);
  if (path.isEmpty() || !source.exists() || source.isDir()) return false;
  const QString original = source.absoluteFilePath();
  const QString homeTrash = homeTrashFolder();
  ensureHomeTrash(homeTrash);
  QString pathInTrash;
  if (!QFile::moveToTrash(original, &pathInTrash)) return false;
  if (landedInTrash(pathInTrash, homeTrash)) return true;
  // The move went somewhere that no file manager restores from: put the file back.
  if (!pathInTrash.isEmpty() && !QFileInfo::exists(original))
    QFile::rename(QFileInfo(pathInTrash).absoluteFilePath(), original);
  return false;
}

}  // namespace scenerist
