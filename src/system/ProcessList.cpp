// The names of the running processes, read from /proc.
#include "system/ProcessList.h"

#include <dirent.h>
#include <unistd.h>

#include <QByteArray>
#include <climits>
#include <cstdio>
#include <cstring>

namespace scenerist {

void getProcessList(QStringList* list) {
  if (!list) return;
  DIR* proc = opendir("/proc");
  if (!proc) return;
  char link[sizeof(dirent::d_name) + 16];
  char target[PATH_MAX];
  while (const dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    // The program file's name, as the process's first module is named elsewhere. Kernel
    // threads have none, and other users' processes may not be read: both are skipped.
    std::snprintf(link, sizeof link, "/proc/%s/exe", entry->d_name);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) continue;
    QByteArray path(target, static_cast<qsizetype>(n));
    // A program file replaced since its start reads "<path> (deleted)".
    if (path.endsWith(" (deleted)")) path.chop(10);
    const qsizetype slash = path.lastIndexOf('/');
    list->append(QString::fromLocal8Bit(path.mid(slash + 1)).toUpper());
  }
  closedir(proc);
  list->sort();
}

}  // namespace scenerist
