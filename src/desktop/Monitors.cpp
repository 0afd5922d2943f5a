// Monitor identities from EDID, and the X11 display's monitors from RandR.
#include "desktop/Monitors.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <QMap>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace scenerist::desktop {
namespace {

// Turns RandR replies and EDID bytes into an ordered list of monitors with distinct names.
// x11Monitors() connects to the display, walks its active monitors and has outputEdid() pass the
// first output's property to parseEdid(). arrangeMonitors() then sorts the list and changes the
// serial of monitors whose identity() is shared. Replies from xcb are owned by Reply, which
// releases them with free().
constexpr size_t kEdidBlock = 128;
constexpr uint8_t kEdidHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// A descriptor's text: printable ASCII up to the line feed, blanks trimmed.
QString descriptorText(const uint8_t* d) {
  QString text;
  // The text fills bytes 5 to 17 of the 18-byte descriptor. Unprintable bytes are skipped and do
  // not end it.
  for (int i = 5; i < 18 && d[i] != 0x0A; ++i)
    if (d[i] >= 0x20 && d[i] < 0x7F) text += QChar(d[i]);
  return text.trimmed();
}

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

QString atomName(xcb_connection_t* c, xcb_atom_t atom) {
  Reply<xcb_get_atom_name_reply_t> reply(
      xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr), &std::free);
  if (!reply) return {};
  return QString::fromUtf8(xcb_get_atom_name_name(reply.get()),
                           xcb_get_atom_name_name_length(reply.get()));
}

std::optional<EdidIdentity> outputEdid(xcb_connection_t* c, xcb_randr_output_t output,
                                       xcb_atom_t edidAtom) {
  // 128 words: the base block and one extension, more than the identity needs.
  Reply<xcb_randr_get_output_property_reply_t> reply(
      xcb_randr_get_output_property_reply(
          c, xcb_randr_get_output_property(c, output, edidAtom, XCB_ATOM_ANY, 0, 128, 0, 0),
          nullptr),
      &std::free);
  // A property that does not exist comes back with format 0, so this test covers it as well as
  // data not made of bytes.
  if (!reply || reply->format != 8) return std::nullopt;
  return parseEdid(xcb_randr_get_output_property_data(reply.get()),
                   size_t(xcb_randr_get_output_property_data_length(reply.get())));
}

}  // namespace

std::optional<EdidIdentity> parseEdid(const uint8_t* data, size_t size) {
  if (!data || size < kEdidBlock || std::memcmp(data, kEdidHeader, sizeof kEdidHeader) != 0)
    return std::nullopt;
  EdidIdentity id;
  // Three letters of five bits each, high byte first, with 1 for A. Bytes 0x10 0xAC give 4, 5 and
  // 12, which is "DEL".
  const unsigned packed = unsigned(data[8]) << 8 | data[9];
  for (int shift : {10, 5, 0}) {
    const unsigned letter = packed >> shift & 0x1F;
    if (letter < 1 || letter > 26) {
      // One value out of range drops the whole maker, so a partial id never gets into the
      // identity.
      id.maker.clear();
      break;
    }
    id.maker += QChar(char('A' + letter - 1));
  }
  // Unlike the maker, the product code and the serial number are stored low byte first.
  const unsigned product = unsigned(data[10]) | unsigned(data[11]) << 8;
  const uint32_t number = uint32_t(data[12]) | uint32_t(data[13]) << 8 | uint32_t(data[14]) << 16 |
                          uint32_t(data[15]) << 24;
  // Visits the four descriptors at 54, 72, 90 and 108. The next would start at 126 and run past
  // the block.
  for (size_t at = 54; at + 18 <= kEdidBlock; at += 18) {
    const uint8_t* d = data + at;
    if (d[0] != 0 || d[1] != 0) continue;  // a detailed timing, not a text
    if (d[3] == 0xFC && id.model.isEmpty()) id.model = descriptorText(d);
    if (d[3] == 0xFF && id.serial.isEmpty()) id.serial = descriptorText(d);
  }
  // Padded to four digits, so product 0x7B becomes "007b". The model is therefore never empty
  // after a successful parse.
  if (id.model.isEmpty()) id.model = QStringLiteral("%1").arg(product, 4, 16, QLatin1Char('0'));
  if (id.serial.isEmpty() && number != 0) id.serial = QString::number(number);
  return id;
}

QString MonitorInfo::identity() const {
  QString name;
  // The model alone does not count: without maker or serial, the connector tells monitors apart
  // better.
  if (!edid.maker.isEmpty() || !edid.serial.isEmpty()) {
    QStringList parts;
    for (const QString& part : {edid.maker, edid.model, edid.serial})
      if (!part.isEmpty()) parts << part;
    name = parts.join(u' ');
  } else {
    name = connector;
  }
  name.replace(u'\\', u'/');
  return name;
}

void arrangeMonitors(std::vector<MonitorInfo>& monitors) {
  std::stable_sort(monitors.begin(), monitors.end(),
                   [](const MonitorInfo& a, const MonitorInfo& b) {
                     return a.x != b.x ? a.x < b.x : a.y < b.y;
                   });
  // Counting ends before any serial changes, so each twin still finds its old identity in seen.
  // Two "DEL X" without serials on DP-1 and DP-2 become "DEL X @DP-1" and "DEL X @DP-2".
  QMap<QString, int> seen;
  for (const MonitorInfo& m : monitors) ++seen[m.identity()];
  for (MonitorInfo& m : monitors)
    if (seen.value(m.identity()) > 1 && !m.edid.serial.isEmpty())
      m.edid.serial += u'@' + m.connector;
    else if (seen.value(m.identity()) > 1)
      m.edid.serial = u'@' + m.connector;
}

std::vector<MonitorInfo> x11Monitors(const QByteArray& display) {
  int number = 0;
  // xcb_connect() returns an object even when it fails, so the error is tested separately and the
  // object is still disconnected. A null name means the DISPLAY variable.
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
      xcb_connect(display.isEmpty() ? nullptr : display.constData(), &number), &xcb_disconnect);
  xcb_connection_t* c = connection.get();
  if (xcb_connection_has_error(c)) return {};
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  // The display name's screen number selects the root, and running out of screens ends in an empty
  // list.
  for (int i = 0; i < number && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return {};
  const xcb_window_t root = it.data->root;

  std::vector<MonitorInfo> monitors;
  Reply<xcb_randr_query_version_reply_t> version(
      xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr), &std::free);
  if (version && (version->major_version > 1 || version->minor_version >= 5)) {
    Reply<xcb_intern_atom_reply_t> edidAtom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 4, "EDID"), nullptr), &std::free);
    // The last argument, 1, asks for active monitors only.
    Reply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr), &std::free);
    if (reply)
      for (auto m = xcb_randr_get_monitors_monitors_iterator(reply.get()); m.rem;
           xcb_randr_monitor_info_next(&m)) {
        if (m.data->width == 0 || m.data->height == 0) continue;
        MonitorInfo info;
        info.connector = atomName(c, m.data->name);
        info.x = m.data->x;
        info.y = m.data->y;
        info.width = m.data->width;
        info.height = m.data->height;
        info.primary = m.data->primary;
        // The atom is NONE when no client has ever named "EDID", because it was asked for without
        // creating it. The length test guards the read of the first output.
        if (edidAtom && edidAtom->atom != XCB_ATOM_NONE &&
            xcb_randr_monitor_info_outputs_length(m.data) > 0)
          if (auto edid = outputEdid(c, xcb_randr_monitor_info_outputs(m.data)[0], edidAtom->atom))
            info.edid = *edid;
        monitors.push_back(std::move(info));
      }
  }
  // Also reached when RandR answers but lists no usable monitor. The screen data belongs to the
  // connection, which must still be open here.
  if (monitors.empty()) {
    MonitorInfo whole;
    whole.connector = QStringLiteral("screen");
    whole.width = it.data->width_in_pixels;
    whole.height = it.data->height_in_pixels;
    whole.primary = true;
    monitors.push_back(whole);
  }
  arrangeMonitors(monitors);
  return monitors;
}

}  // namespace scenerist::desktop
