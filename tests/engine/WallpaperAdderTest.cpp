// The add's own tests: the duplicate test agrees with the list's, the extension test reads the
// trimmed name only, folder items come in natural order.
#include <gtest/gtest.h>

#include <memory>

#include "engine/EngineFixture.h"
#include "engine/WallpaperAdder.h"
#include "engine/WallpaperEngine.h"

namespace scenerist {
namespace {

class WallpaperAdderTest : public test::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    engine_ = std::make_unique<WallpaperEngine>(*store_);
  }
  void TearDown() override {
    engine_.reset();
    EngineFixture::TearDown();
  }

  std::unique_ptr<WallpaperEngine> engine_;
};

TEST_F(WallpaperAdderTest, DuplicateTestAgreesWithTheEnginesContains) {
  const QString pairs[][2] = {
      {"/p/Sea.jpg", "/P/SEA.JPG"},
      {"/p/\u00C4rger.jpg", "/p/\u00E4RGER.jpg"},
      {"/p/\u212Aelvin.jpg", "/p/kelvin.jpg"},     // the Kelvin sign folds to k
      {"/p/stra\u00DFe.jpg", "/p/strasse.jpg"},    // no full folding
      {"/p/\U00010400.jpg", "/p/\U00010428.jpg"},  // letters outside the BMP
      {"/p/a.jpg", "/p/a.jpg "},
      {"/p/\u03A3.jpg", "/p/\u03C2.jpg"},
  };
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair[1].toStdString());
    engine_->clearList();
    engine_->add(pair[0], WallpaperStyle::Tile, 0, 0);
    const bool contained = engine_->contains(pair[1]);
    WallpaperAdder adder(*engine_, {});
    EXPECT_EQ(adder.addFile(pair[1]), !contained);
    EXPECT_FALSE(adder.addFile(pair[0]));
  }
}

TEST_F(WallpaperAdderTest, ExtensionTestLooksAtTheTrimmedNameOnly) {
  struct Case {
    const char* path;
    bool accepted;
  } const cases[] = {
      {"/p/a.jpg", true},
      {" /p/a.JPG\t ", true},
      {"/p/a.Jpeg\n", true},
      {"/p/.png", true},
      {"/p/a.", false},
      {"/p/noext", false},
      {"/p.jpg/file", false},
      {"/p/a.tar.gz", false},
      {"/p/a.jpg/", false},
      {"/p/a.jpg.txt", false},
      {"", false},
      {"   ", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hasAcceptedExtension(*engine_, QString::fromUtf8(c.path)), c.accepted) << c.path;
}

// Each pair in order, first before second; the order is total, so the reverse is after.
TEST_F(WallpaperAdderTest, NaturalOrderReadsNumbersByValueAndLettersWithoutCase) {
  const char* const pairs[][2] = {
      {"img2.png", "img10.png"},                           // numbers by value
      {"img9", "img10a"},                                  // whatever follows the number
      {"IMG1.png", "img2.png"},                            // case does not count...
      {"Img.png", "img.png"},                              // ...until nothing else differs
      {"img2.png", "img02.png"},                           // same value: fewer leading zeros first
      {"img02b", "img2c"},                                 // zeros count only in a tie
      {"a 9", "a 10"},                                     // numbers after blanks
      {"img", "img0"},                                     // a prefix first
      {"100", "abc"},                                      // digits before letters
      {"x18446744073709551616", "x18446744073709551617"},  // past 64 bits
      {"photo\u0662.jpg", "photo\u0661\u0660.jpg"},        // other scripts' digits by value too
  };
  for (const auto& pair : pairs) {
    const QString a = QString::fromUtf8(pair[0]), b = QString::fromUtf8(pair[1]);
    EXPECT_LT(naturalCompare(a, b), 0) << pair[0] << " < " << pair[1];
    EXPECT_GT(naturalCompare(b, a), 0) << pair[1] << " > " << pair[0];
  }
  EXPECT_EQ(naturalCompare(u"same10", u"same10"), 0);
}

}  // namespace
}  // namespace scenerist
