// Whether the screen saver runs: the display's own saver, the session's, or a configured
// screen-saver program among the running processes.
#include "system/ScreenSaver.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include "system/ProcessList.h"
#include "system/Registry.h"
#include "system/ScreenSaver_p.h"

namespace scenerist {
namespace screensaver {
namespace {

std::atomic<int> replyTimeoutMs{kReplyTimeoutMs};

}  // namespace

int ReplyTimeoutMs() { return replyTimeoutMs.load(std::memory_order_relaxed); }
void setReplyTimeoutMs(int ms) { replyTimeoutMs.store(ms, std::memory_order_relaxed); }

QString configuredScreenSaver(RegistryStore& store) {
  // The value under which Windows names the user's screen saver. Here it names a program
  // that runs only while the screen is saved or locked, such as a screen locker; nothing
  // is configured unless the user stores one.
  QString program;
  try {
    RegistryKey reg(store);
    if (!reg.openKeyReadOnly(QStringLiteral("Control Panel\\Desktop"))) return {};
    program = reg.readString(QStringLiteral("SCRNSAVE.EXE"));
  } catch (const std::exception&) {
    return {};
  }
  // Only the file-name part counts, whichever path delimiter the value uses.
  const qsizetype cut =
      std::max({program.lastIndexOf(QLatin1Char('/')), program.lastIndexOf(QLatin1Char('\\')),
                program.lastIndexOf(QLatin1Char(':'))});
  return program.mid(cut + 1);
}

bool programRunning(const QString& name) {
  if (name.isEmpty()) return false;
  QStringList processes;
  getProcessList(&processes);
  for (const QString& process : processes)
    if (process.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace screensaver

bool isScreenSaverRunning(RegistryStore& store) {
  using namespace screensaver;
  const int timeoutMs = ReplyTimeoutMs();
  if (x11ScreenSaverActive(qgetenv("DISPLAY"), timeoutMs).value_or(false)) return true;
  if (dBusScreenSaverActive(sessionBusAddress(), timeoutMs).value_or(false)) return true;
  return programRunning(configuredScreenSaver(store));
}

}  // namespace scenerist
