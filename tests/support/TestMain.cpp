// Test entry point: isolate the environment, then run GoogleTest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace scenerist::test {
void setUpIsolatedEnvironment();
void tearDownIsolatedEnvironment();
}  // namespace scenerist::test

int main(int argc, char** argv) {
  scenerist::test::setUpIsolatedEnvironment();
  testing::InitGoogleMock(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  scenerist::test::tearDownIsolatedEnvironment();
  return rc;
}
