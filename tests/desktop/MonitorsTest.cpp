// Monitors by identity: EDID blocks, the store's names for them, and an X11 display's RandR
// monitors under a real Xvfb.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Servers.h"
#include "desktop/Monitors.h"

namespace scenerist::desktop {
namespace {

// A base EDID block: the header, the maker's packed letters, product and serial number, and
// text descriptors in the four descriptor slots (the first slot is left a timing).
std::vector<uint8_t> edidBlock(const char* maker, uint16_t product, uint32_t number,
                               const std::vector<std::pair<uint8_t, std::string>>& texts = {}) {
  std::vector<uint8_t> b(128, 0);
  const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::memcpy(b.data(), header, 8);
  // Each letter becomes 1 to 26 in five bits, the first letter highest. "DEL" is 4, 5, 12, which
  // packs to 0x10AC and is stored high byte first as 10 AC.
  const unsigned packed = unsigned(maker[0] - 'A' + 1) << 10 | unsigned(maker[1] - 'A' + 1) << 5 |
                          unsigned(maker[2] - 'A' + 1);
  b[8] = uint8_t(packed >> 8);
  b[9] = uint8_t(packed);
  // Product and serial number go low byte first, unlike the maker: 0xA0C4 is stored as C4 A0.
  b[10] = uint8_t(product);
  b[11] = uint8_t(product >> 8);
  for (int i = 0; i < 4; ++i) b[12 + i] = uint8_t(number >> (8 * i));
  // A nonzero start marks the slot as a timing; the text slots below keep their leading zeros from
  // the fill.
  b[54] = 0x01;  // a detailed timing
  // Slots are 18 bytes each from byte 54, so 72 is the second. At most three texts fit; a fourth
  // would run past the 128 bytes.
  size_t at = 72;
  for (const auto& [tag, text] : texts) {
    b[at + 3] = tag;
    // Text is padded with spaces and ended by a newline only when shorter than 13 bytes, so a
    // full-length one has no terminator to look for.
    std::memset(&b[at + 5], 0x20, 13);
    std::memcpy(&b[at + 5], text.data(), std::min<size_t>(text.size(), 13));
    if (text.size() < 13) b[at + 5 + text.size()] = 0x0A;
    at += 18;
  }
  return b;
}

TEST(EdidTest, NamesMakerModelAndSerial) {
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    EdidIdentity expected;
  };
  std::vector<uint8_t> odd = edidBlock("GSM", 0x5B09, 0, {{0xFC, "LG\x01 ULTRAFINE"}});
  // A serial text wins over the number 12345. Without texts the product turns into four hex
  // digits, 0x0F3A to "0f3a", and the number into decimal; a number of zero means no serial.
  const Case cases[] = {
      {"descriptors",
       edidBlock("DEL", 0xA0C4, 12345, {{0xFC, "DELL U2720Q"}, {0xFF, "ABC123"}}),
       {"DEL", "DELL U2720Q", "ABC123"}},
      {"numbers only", edidBlock("SAM", 0x0F3A, 77), {"SAM", "0f3a", "77"}},
      {"no serial at all", edidBlock("AUO", 0x1234, 0, {{0xFC, "Panel"}}), {"AUO", "Panel", ""}},
      {"control characters dropped", odd, {"GSM", "LG ULTRAFINE", ""}},
      {"name of thirteen letters",
       edidBlock("BNQ", 1, 0, {{0xFC, "BenQ GW2780TX"}}),
       {"BNQ", "BenQ GW2780TX", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto parsed = parseEdid(c.block.data(), c.block.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, c.expected);
  }

  // Zeroed maker bytes hold no letters: the block still parses, with an empty maker.
  std::vector<uint8_t> badMaker = edidBlock("DEL", 1, 1);
  badMaker[8] = badMaker[9] = 0;
  EXPECT_EQ(parseEdid(badMaker.data(), badMaker.size())->maker, "");
  std::vector<uint8_t> badHeader = edidBlock("DEL", 1, 1);
  badHeader[0] = 0x01;
  EXPECT_FALSE(parseEdid(badHeader.data(), badHeader.size()));
  // One byte short of a base block is refused, as is a null pointer with length zero.
  const std::vector<uint8_t> full = edidBlock("DEL", 1, 1);
  EXPECT_FALSE(parseEdid(full.data(), 127));
  EXPECT_FALSE(parseEdid(nullptr, 0));
}

TEST(MonitorIdentityTest, EdidBeforeConnectorAndTwinsToldApart) {
  MonitorInfo dell{"DP-1", {"DEL", "DELL U2720Q", "ABC123"}, 0, 0, 3840, 2160, true};
  EXPECT_EQ(dell.identity(), "DEL DELL U2720Q ABC123");
  MonitorInfo moved = dell;
  moved.connector = "HDMI-2";
  EXPECT_EQ(moved.identity(), dell.identity());
  // With no EDID the connector is the identity, its backslash turned into a slash.
  EXPECT_EQ((MonitorInfo{"DP\\3", {}, 0, 0, 1, 1, false}).identity(), "DP/3");

  // Two panels alike and without serials, the right-hand one listed first so that the order has to
  // change.
  std::vector<MonitorInfo> monitors = {
      {"DP-2", {"AUO", "Panel", ""}, 1920, 0, 1920, 1080, false},
      {"DP-1", {"AUO", "Panel", ""}, 0, 0, 1920, 1080, true},
      {"HDMI-1", {}, 0, 1080, 1080, 1920, false},
  };
  arrangeMonitors(monitors);
  ASSERT_EQ(monitors.size(), 3u);
  EXPECT_EQ(monitors[0].connector, "DP-1");  // left to right, then top to bottom
  EXPECT_EQ(monitors[1].connector, "HDMI-1");
  EXPECT_EQ(monitors[2].connector, "DP-2");
  EXPECT_EQ(monitors[0].identity(), "AUO Panel @DP-1");
  EXPECT_EQ(monitors[2].identity(), "AUO Panel @DP-2");
  EXPECT_TRUE(monitors[1].portrait());
  // The far edges come from different monitors: 1920 + 1920 to the right, 1080 + 1920 downwards.
  const LayoutBounds b = layoutBounds(monitors);
  EXPECT_EQ(b.x, 0);
  EXPECT_EQ(b.y, 0);
  EXPECT_EQ(b.width, 3840);
  EXPECT_EQ(b.height, 3000);
}

TEST(X11MonitorsTest, RandrMonitorsWithAPortraitOneAndAGap) {
  test::Xvfb server = test::startXvfb(300, 200);
  const std::string& display = server.display;
  // Without monitors of its own the display is one screen.
  std::vector<MonitorInfo> one = x11Monitors(QByteArray::fromStdString(display));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].width, 300);
  EXPECT_EQ(one[0].height, 200);

  // The star makes the monitor primary and is not part of its name. Sizes are pixels/millimetres,
  // so this is 160 by 90 at the origin. Giving it the output "screen" replaces the automatic
  // monitor, leaving two in the list.
  test::runAndRead(
      {"xrandr", "-display", display, "--setmonitor", "*WIDE", "160/40x90/20+0+0", "screen"});
  // Starts at x 200 while the first ends at 160, which leaves the gap.
  test::runAndRead(
      {"xrandr", "-display", display, "--setmonitor", "TALL", "60/15x200/50+200+0", "none"});
  const std::vector<MonitorInfo> monitors = x11Monitors(QByteArray::fromStdString(display));
  ASSERT_EQ(monitors.size(), 2u);
  EXPECT_EQ(monitors[0].connector, "WIDE");
  EXPECT_EQ(monitors[0].width, 160);
  EXPECT_EQ(monitors[0].height, 90);
  EXPECT_TRUE(monitors[0].primary);
  EXPECT_EQ(monitors[1].connector, "TALL");
  EXPECT_EQ(monitors[1].x, 200);
  EXPECT_TRUE(monitors[1].portrait());
  EXPECT_FALSE(monitors[1].primary);
  EXPECT_EQ(monitors[1].identity(), "TALL");  // Xvfb's output has no EDID

  // A display that cannot be opened gives an empty list.
  EXPECT_TRUE(x11Monitors(":4093").empty());
}

}  // namespace
}  // namespace scenerist::desktop
