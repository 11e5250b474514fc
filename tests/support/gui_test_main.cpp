// main() of the GUI tests: a real QApplication on the X server named by DISPLAY, and the
// OpenGL driver loaded before any test and kept loaded until the process ends.
//
// The driver's libraries are opened at run time by the first GL window and its first paint,
// and closed again when the toolkit shuts down, before LeakSanitizer looks at exit. Blocks
// still referenced from the driver's data then look leaked, and their frames show as an
// unknown module that no suppression by library name can match. Kept loaded, the driver's
// data stays visible to the leak check, which still sees every block nothing points to.

#include <dlfcn.h>
#include <link.h>

#include <QApplication>
#include <QGLWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

int collectName(dl_phdr_info* info, size_t /*size*/, void* names) {
  if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
    static_cast<std::vector<std::string>*>(names)->push_back(info->dlpi_name);
  }
  return 0;
}

// Marks every library loaded now as never to be unloaded.
void pinLoadedLibraries() {
  std::vector<std::string> names;
  dl_iterate_phdr(collectName, &names);
  // The handles are not closed: closing would only drop the reference just taken.
  for (const std::string& name : names) {
    dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

class KeepGlLoaded : public testing::Environment {
 public:
  void SetUp() override {
    QGLWidget first;
    first.resize(100, 100);
    first.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first)) << "no X display to draw on";
    first.updateGL();
    pinLoadedLibraries();
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new KeepGlLoaded);
  return RUN_ALL_TESTS();
}
