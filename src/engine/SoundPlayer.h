// The change sound as the engine sees it: one asynchronous play of a file.
#pragma once

#include <QString>

namespace scenerist {

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // Starts playing and returns at once; a file that cannot be played gives the system's
  // default sound, as does an empty name.
  virtual void play(const QString& file) = 0;
};

}  // namespace scenerist
