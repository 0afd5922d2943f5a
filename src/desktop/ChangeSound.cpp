// The change sound, played without waiting for it.
#include "desktop/ChangeSound.h"

#include <canberra.h>

#include <QFile>
#include <chrono>
#include <mutex>
#include <thread>

namespace scenerist::desktop {
namespace {

constexpr uint32_t kSoundId = 1;
// The theme's generic event sound, what a file that cannot be played turns into.
constexpr const char* kDefaultEvent = "bell";

std::mutex gMutex;
ca_context* gContext = nullptr;

// One context for the whole run: opening it connects to the sound server, which is slow.
ca_context* soundContext() {
  if (gContext) return gContext;
  ca_context* context = nullptr;
  if (ca_context_create(&context) != CA_SUCCESS) return nullptr;
  ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Scenerist", CA_PROP_APPLICATION_ID,
                          "scenerist", nullptr);
  if (ca_context_open(context) != CA_SUCCESS) {
    ca_context_destroy(context);
    return nullptr;
  }
  gContext = context;
  return gContext;
}

// After the sound server restarts, the old connection is dead for good: start a new one.
ca_context* reconnect() {
  if (gContext) ca_context_destroy(gContext);
  gContext = nullptr;
  return soundContext();
}

void playDefault(ca_context* context) {
  ca_context_play(context, kSoundId, CA_PROP_EVENT_ID, kDefaultEvent, CA_PROP_EVENT_DESCRIPTION,
                  "Wallpaper changed", nullptr);
}

// Runs on the sound server's thread once the file has played or failed. The library must not
// be called back from there, so the default sound starts from a thread of its own.
void finished(ca_context* /*context*/, uint32_t /*id*/, int result, void* /*userdata*/) {
  if (result == CA_SUCCESS || result == CA_ERROR_CANCELED || result == CA_ERROR_DESTROYED) return;
  std::thread([] {
    std::lock_guard lock(gMutex);
    if (gContext) playDefault(gContext);
  }).detach();
}

}  // namespace

void playChangeSound(const QString& file) {
  std::lock_guard lock(gMutex);
  ca_context* context = soundContext();
  if (!context) return;
  ca_context_cancel(context, kSoundId);
  if (file.isEmpty()) {
    playDefault(context);
    return;
  }
  const QByteArray path = QFile::encodeName(file);
  ca_proplist* props = nullptr;
  if (ca_proplist_create(&props) != CA_SUCCESS) return;
  ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, path.constData());
  ca_proplist_sets(props, CA_PROP_EVENT_DESCRIPTION, "Wallpaper changed");
  // Never cached: the user may replace the file under the same name.
  ca_proplist_sets(props, CA_PROP_CANBERRA_CACHE_CONTROL, "never");
  int rc = ca_context_play_full(context, kSoundId, props, &finished, nullptr);
  if (rc == CA_ERROR_STATE || rc == CA_ERROR_DISCONNECTED || rc == CA_ERROR_IO) {
    context = reconnect();
    rc = context ? ca_context_play_full(context, kSoundId, props, &finished, nullptr) : rc;
  }
  ca_proplist_destroy(props);
  if (rc != CA_SUCCESS && context) playDefault(context);
}

void waitForChangeSound(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int playing = 0;
    {
      std::lock_guard lock(gMutex);
      if (!gContext || ca_context_playing(gContext, kSoundId, &playing) != CA_SUCCESS) return;
    }
    if (!playing || std::chrono::steady_clock::now() >= end) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace scenerist::desktop
