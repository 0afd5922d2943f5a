// Sending a file to the freedesktop.org trash.
#pragma once

#include <QString>

namespace scenerist {

// Moves the file to the user's freedesktop.org trash (or its volume's trash), where a file
// manager can restore it. False when nothing exists at path or the move fails; shows nothing.
bool moveToTrash(const QString& path);

}  // namespace scenerist
