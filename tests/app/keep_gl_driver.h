#pragma once

#include <dlfcn.h>

// Mesa unloads its software renderer when the last GL context goes, and the few bytes it
// leaks show in the leak report of the sanitizer builds under no module at all, where
// scripts/lsan.supp cannot name them. Loaded once more, never to be unloaded, the driver
// stays known by name until the report.
inline void keepGlDriverLoaded() {
  for (const char* path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                           "/usr/lib64/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"}) {
    if (dlopen(path, RTLD_LAZY | RTLD_NODELETE) != nullptr) return;
  }
}
