// main() of the network tests: nothing runs outside a sandbox LAN.
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  netrova::test::RequireSandbox();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
