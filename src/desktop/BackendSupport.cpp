// What several desktop backends share: the session bus and helper programs.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "desktop/Backends_p.h"
#include "imaging/Bitmap.h"
#include "imaging/BmpWriter.h"

namespace scenerist::desktop {

// A name already owned is enough. With activatable set, so is a service the bus could start but
// which is not running yet. An error reply counts as no, since value() then gives a default.
bool hasBusName(const QString& name, bool activatable) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusConnectionInterface* iface = bus.interface();
  if (!iface) return false;
  if (iface->isServiceRegistered(name).value()) return true;
  return activatable && iface->activatableServiceNames().value().contains(name);
}

QString findProgram(const QString& name, const QProcessEnvironment& env) {
  QString path = env.value(QStringLiteral("PATH"));
  // A session environment without PATH falls back to this process's own.
  if (path.isEmpty()) path = qEnvironmentVariable("PATH");
  for (const QString& dir : path.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    const QString candidate = dir + QLatin1Char('/') + name;
    if (QFileInfo(candidate).isExecutable()) return candidate;
  }
  return {};
}

bool runHelper(const QString& name, const QStringList& args, const QProcessEnvironment& env) {
  return helperOutput(name, args, env).has_value();
}

// An empty string and no value differ: a helper that succeeds silently returns an empty string,
// which runHelper() counts as success. Blocks the calling thread while it waits, with a separate
// time limit for starting and for finishing.
std::optional<QString> helperOutput(const QString& name, const QStringList& args,
                                    const QProcessEnvironment& env) {
  const QString program = findProgram(name, env);
  if (program.isEmpty()) return std::nullopt;
  QProcess process;
  QProcessEnvironment full = QProcessEnvironment::systemEnvironment();
  // Variables from env override this process's own; those it does not name are inherited.
  full.insert(env);
  process.setProcessEnvironment(full);
  process.setProgram(program);
  process.setArguments(args);
  // A helper that reads its input gets end of file at once instead of waiting until the time
  // limit.
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start();
  if (!process.waitForStarted(kCallTimeoutMs)) return std::nullopt;
  if (!process.waitForFinished(kCallTimeoutMs)) {
    process.kill();
    // Waits for the killed process to be gone before the QProcess object is destroyed.
    process.waitForFinished(kCallTimeoutMs);
    return std::nullopt;
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Each call writes to the same file name, so a new colour replaces the previous tile. The tile is
// 16 by 16 and opaque, with the channels passed in blue, green, red order.
QString writeColourTile(uint32_t color) {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
  const QString dir = base + QStringLiteral("/Scenerist");
  if (!QDir().mkpath(dir)) return {};
  const QString file = dir + QStringLiteral("/Scenerist Colour.bmp");
  imaging::Bitmap tile(16, 16);
  tile.fillShape(blue(color), green(color), red(color), 255);
  // The writer reports failure by throwing; callers expect an empty name instead.
  try {
    imaging::writeBmp32(tile, QFile::encodeName(file).toStdString());
  } catch (const std::exception&) {
    return {};
  }
  return file;
}

}  // namespace scenerist::desktop
