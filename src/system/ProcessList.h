// The names of the running processes.
#pragma once

#include <QStringList>

namespace scenerist {

// Fills list (when given) with the program names of the running processes, in upper case,
// sorted. Processes that cannot be read are skipped.
void getProcessList(QStringList* list);

}  // namespace scenerist
