// main() of the GUI tests: a real QApplication on the X server named by DISPLAY, with the
// OpenGL driver kept loaded for the leak check of the sanitizer builds.

#include <gtest/gtest.h>
#include <QApplication>

#include "keep_gl_loaded.h"

namespace {

class KeepGlLoaded : public testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(keepGlLoaded()) << "no X display to draw on"; }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new KeepGlLoaded);
  const int result = RUN_ALL_TESTS();
  pinLoadedLibraries();
  return result;
}
