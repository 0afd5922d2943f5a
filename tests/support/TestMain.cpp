// Test entry point: isolate the environment, then run GoogleTest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace scenerist::test {
void SetUpIsolatedEnvironment();
void TearDownIsolatedEnvironment();
}  // namespace scenerist::test

int main(int argc, char** argv) {
  scenerist::test::SetUpIsolatedEnvironment();
  testing::InitGoogleMock(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  scenerist::test::TearDownIsolatedEnvironment();
  return rc;
}
