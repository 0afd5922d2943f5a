// The layers are libraries that only point down: each folder of src includes only from itself
// and the layers below it, so no arrow runs up and there is no circle.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each layer and what it may include besides itself, lowest first.
const std::map<std::string, std::set<std::string>> kBelow = {
    {"system", {}},
    {"imaging", {}},
    {"engine", {"imaging", "system"}},
    {"desktop", {"imaging", "system"}},
    {"thumbnails", {"imaging", "system"}},
    {"printing", {"imaging", "system"}},
    {"session", {"engine", "desktop", "imaging", "system"}},
    {"gui", {"session", "engine", "desktop", "thumbnails", "printing", "imaging", "system"}},
    {"tools", {"imaging", "system"}},
    {"app", {"gui", "session", "engine", "desktop", "thumbnails", "printing", "imaging", "system"}},
};

TEST(LayersTest, EveryIncludePointsDown) {
  const fs::path src = fs::path(SCENERIST_TEST_DATA_DIR) / ".." / "src";
  const std::regex include(R"(^\s*#\s*include\s*"([a-z]+)/)");
  int files = 0;
  for (const fs::directory_entry& layerDir : fs::directory_iterator(src)) {
    if (!layerDir.is_directory()) continue;
    const std::string layer = layerDir.path().filename().string();
    const auto allowed = kBelow.find(layer);
    ASSERT_NE(allowed, kBelow.end()) << "a layer nobody placed: src/" << layer;
    for (const fs::directory_entry& file : fs::recursive_directory_iterator(layerDir.path())) {
      const std::string ext = file.path().extension().string();
      if (ext != ".cpp" && ext != ".h" && ext != ".in") continue;
      ++files;
      std::ifstream in(file.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        std::smatch m;
        if (!std::regex_search(line, m, include)) continue;
        const std::string target = m[1];
        // The build's generated headers sit under the layer's own name.
        if (target == layer || allowed->second.count(target)) continue;
        ADD_FAILURE() << fs::relative(file.path(), src).string() << ":" << number
                      << " includes from " << target << ", which is not below " << layer;
      }
    }
  }
  EXPECT_GT(files, 100);
}

}  // namespace
