// The change sound, played without waiting for it.
#pragma once

#include <QString>

namespace scenerist::desktop {

// Starts playing file and returns at once; a sound still playing from an earlier call stops.
// A file that cannot be played gives the sound theme's default event sound. Without a sound
// server nothing plays and nothing is reported. An empty name plays the default sound.
void playChangeSound(const QString& file);

// Waits until the change sound has played, at most timeoutMs: a program about to end would
// cut it off.
void waitForChangeSound(int timeoutMs);

}  // namespace scenerist::desktop
