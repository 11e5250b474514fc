// rimo-log render in a build without the scan view (configured with RIMO_GUI=OFF).

#include "commands.h"
#include "tool/program.h"

namespace rimo_log {

int runRender(const RenderOptions&) {
  rimo_tool::report("render: this build has no scan view (configured with RIMO_GUI=OFF)");
  return rimo_tool::kUsage;
}

}  // namespace rimo_log
