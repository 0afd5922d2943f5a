// Fuzzes the EDID reader: monitors hand us whatever their firmware holds. It never crashes, and
// what it names a monitor is printable text the store can take as a key name.
#include <cstddef>
#include <cstdint>

#include "desktop/Monitors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto identity = scenerist::desktop::parseEdid(data, size);
  if (!identity) return 0;
  scenerist::desktop::MonitorInfo monitor;
  monitor.edid = *identity;
  const QString name = monitor.identity();
  for (const QChar c : name)
    if (c.unicode() < 0x20 || c.unicode() >= 0x7F || c == u'\\') __builtin_trap();
  return 0;
}
