/*
 * Has one shown and painted GL window load the driver, then reopens each named library of the
 * process with a flag that forbids unloading it.
 */
#include "keep_gl_loaded.h"

#include <dlfcn.h>
#include <link.h>

#include <QTest>
#include <string>
#include <vector>

#include <lumo/view/gl_view_widget.h>

namespace {

int collectName(dl_phdr_info* info, size_t /*size*/, void* names) {
  // The main program is listed with an empty name.
  if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
    static_cast<std::vector<std::string>*>(names)->push_back(info->dlpi_name);
  }
  return 0;
}

}  // namespace

void pinLoadedLibraries() {
  std::vector<std::string> names;
  dl_iterate_phdr(collectName, &names);
  // The handles are not closed: closing would only drop the reference just taken.
  for (const std::string& name : names) {
    // RTLD_NOLOAD marks only what is already loaded.
    dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

bool keepGlLoaded() {
  GLViewWidget first;
  first.resize(100, 100);
  first.show();
  if (!QTest::qWaitForWindowExposed(&first)) return false;
  first.paintNow();
  pinLoadedLibraries();
  return true;
}
