// main() of the GUI tests: a real QApplication on the X server named by DISPLAY, with the
// OpenGL driver kept loaded for the leak check of the sanitizer builds.

#include <gtest/gtest.h>
#include <QApplication>
#include <cstring>

#include "display_ready.h"
#include "keep_gl_loaded.h"

namespace {

class KeepGlLoaded : public testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(keepGlLoaded()) << "no X display to draw on"; }
};

// ctest lists every test program's tests before it runs any, whichever it was asked to
// run; a list needs no window, so it is given without an X server too.
bool onlyListsTests(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (onlyListsTests(argc, argv)) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
  }
  if (!waitForDisplay()) return 1;  // QApplication would abort: say it with the status
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new KeepGlLoaded);
  const int result = RUN_ALL_TESTS();
  pinLoadedLibraries();
  return result;
}
