// Gives each test process its own HOME and XDG folders, so no test touches a real desktop.
#include "support/TestEnv.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace scenerist::test {
namespace {

// Builds a throwaway home folder for the test process and points the environment at it, then
// removes it at the end. The path lives in one static string, which set-up fills and makeTempDir
// and tear-down read, so set-up must run first.
std::string& homeSlot() {
  static std::string home;
  return home;
}

}  // namespace

void setUpIsolatedEnvironment() {
  std::string tmpl = std::filesystem::temp_directory_path() / "scenerist-test-XXXXXX";
  // mkdtemp replaces the six X characters inside tmpl itself, so tmpl holds the real path
  // afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary HOME");
  homeSlot() = tmpl;
  const std::filesystem::path home(tmpl);
  struct {
    const char* var;
    std::filesystem::path dir;
  } const dirs[] = {
      {"HOME", home},
      {"XDG_CONFIG_HOME", home / ".config"},
      {"XDG_DATA_HOME", home / ".local/share"},
      {"XDG_CACHE_HOME", home / ".cache"},
      {"XDG_RUNTIME_DIR", home / "runtime"},
  };
  for (const auto& d : dirs) {
    std::filesystem::create_directories(d.dir);
    setenv(d.var, d.dir.c_str(), 1);
  }
  // The XDG rules want the runtime folder open to its owner only.
  std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Never reach the real session's display or bus by accident.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("XDG_CURRENT_DESKTOP");
}

void tearDownIsolatedEnvironment() {
  // Setting SCENERIST_KEEP_TEST_HOME to whatever value keeps the folder for inspection.
  if (homeSlot().empty() || std::getenv("SCENERIST_KEEP_TEST_HOME")) return;
  std::error_code ec;
  // The error_code overload ignores a failed removal instead of throwing after the tests have run.
  std::filesystem::remove_all(homeSlot(), ec);
}

const std::string& testHome() { return homeSlot(); }

std::string makeTempDir(const std::string& stem) {
  std::string tmpl = (std::filesystem::path(testHome()) / (stem + "-XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary folder");
  return tmpl;
}

std::string dataDir() { return SCENERIST_TEST_DATA_DIR; }

}  // namespace scenerist::test
