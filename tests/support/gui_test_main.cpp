// main() of the GUI tests: a real QApplication on the X server named by DISPLAY, with the
// OpenGL driver kept loaded for the leak check of the sanitizer builds, which runs once the
// application is gone and its threads have finished.

#include <gtest/gtest.h>
#include <QApplication>

#include "keep_gl_loaded.h"
#include "leak_check_at_rest.h"

namespace {

class KeepGlLoaded : public testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(keepGlLoaded()) << "no X display to draw on"; }
};

}  // namespace

int main(int argc, char** argv) {
  int result = 0;
  {
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new KeepGlLoaded);
    result = RUN_ALL_TESTS();
    pinLoadedLibraries();
  }
  checkLeaksOnceThreadsRest();
  return result;
}
