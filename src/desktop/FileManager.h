// Showing a file in the desktop's file manager.
#pragma once

#include <QString>
#include <functional>

class QObject;

namespace scenerist::desktop {

// How a file was shown.
enum class ShownBy {
  FileManager,  // the file manager opened its folder with the file selected
  OpenFolder,   // xdg-open was started on its folder
  Nothing,      // neither could be asked
};

// Asks the session's file manager (org.freedesktop.FileManager1) to show file selected; where
// that service is missing or answers an error, starts xdg-open on the file's folder. Returns at
// once: done, when given, runs on context's thread once the way is known, unless context went
// first.
void showInFileManager(const QString& file, QObject* context,
                       std::function<void(ShownBy)> done = {});

}  // namespace scenerist::desktop
