#pragma once

// rimo-log's modules: libraries that only one kind of work needs (the ROS libraries for
// bags, bag_sink.h; the toolkit's GUI and OpenGL for pictures, scan_painter.h), linked into
// modules of their own and loaded only for that work, so that the program starts without
// them. Each is looked for beside the program (the build tree) and where it is installed
// relative to the program's folder, never on a search path, so that no other file takes
// its place; once loaded it stays loaded to the end, as the objects it makes live in it.

#include <functional>

#include "status/status.h"

namespace rimo_log {

// A module as the messages about it name it.
struct ModuleUse {
  const char* command;     // "export": the subcommand that needs it
  const char* file;        // "rimo-log-bag.so"
  const char* entry;       // the function that makes what it holds
  const char* holds;       // "bag writer"
  const char* needed_for;  // "bags"
  const char* comes_with;  // "the rimo-ros package"
};

// Loads the module and hands its entry point to make, which says whether it made what the
// module holds: ok, or a usage error that says why not ("export: bags need rimo-log-bag.so,
// which is not installed (it comes with the rimo-ros package)").
rimo_status::Status loadModule(const ModuleUse& use, const std::function<bool(void*)>& make);

}  // namespace rimo_log
