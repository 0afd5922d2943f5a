// Isolation of every test process from the real user's files and desktop.
#pragma once

#include <string>

namespace scenerist::test {

// The temporary folder that stands in for HOME in this test process.
const std::string& testHome();

// A fresh, empty folder inside the test home; removed with the home at exit.
std::string makeTempDir(const std::string& stem = "t");

// Folder of committed test data (tests/).
std::string dataDir();

}  // namespace scenerist::test
