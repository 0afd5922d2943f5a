// The session's monitors, known by what they are as well as by where they are plugged in.
#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace scenerist::desktop {

// What a monitor's EDID block says it is.
struct EdidIdentity {
  QString maker;   // the three-letter PNP id, such as "DEL"
  QString model;   // the monitor name descriptor, else the product code in hex
  QString serial;  // the serial descriptor, else the serial number; empty when neither is set
  bool operator==(const EdidIdentity&) const = default;
};

// Nothing unless data starts with a base EDID block (128 bytes and its fixed header). The
// checksum is not required: monitors with a wrong one are common and still name themselves.
std::optional<EdidIdentity> parseEdid(const uint8_t* data, size_t size);

struct MonitorInfo {
  QString connector;  // the output's name: "HDMI-1", "DP-2", a RandR monitor's name
  EdidIdentity edid;
  int x = 0;  // in the layout, physical pixels
  int y = 0;
  int width = 0;
  int height = 0;
  bool primary = false;

  // Its name in the store: maker, model and serial when the EDID tells them, so that a monitor
  // plugged into another port keeps its settings; else the connector. Never contains '\'.
  QString identity() const;
  bool portrait() const { return height > width; }
  bool operator==(const MonitorInfo&) const = default;
};

// Left to right, then top to bottom: the order in which the monitors take their items. Two
// monitors with the same identity (alike, without serial numbers) are told apart by connector.
void arrangeMonitors(std::vector<MonitorInfo>& monitors);

// The smallest rectangle around every monitor, as x, y, width, height.
struct LayoutBounds {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
// Areas: anything with x, y, width and height, such as monitors or their pictures.
template <typename Areas>
LayoutBounds layoutBounds(const Areas& areas) {
  if (areas.empty()) return {};
  int left = areas.front().x, top = areas.front().y;
  int right = left + areas.front().width, bottom = top + areas.front().height;
  for (const auto& a : areas) {
    left = std::min(left, a.x);
    top = std::min(top, a.y);
    right = std::max(right, a.x + a.width);
    bottom = std::max(bottom, a.y + a.height);
  }
  return {left, top, right - left, bottom - top};
}

// The RandR monitors of an X11 display with the EDID of their first output, arranged. A display
// without RandR 1.5 monitors gives one monitor of the root's size, named "screen"; one that
// cannot be reached gives none.
std::vector<MonitorInfo> x11Monitors(const QByteArray& display);

}  // namespace scenerist::desktop
