// rimo-log render in a build without the scan view (configured with RIMO_GUI=OFF).

#include "commands.h"
#include "tool/program.h"

namespace rimo_log {

int runRender(const RenderOptions&) {
  tool::report("render: this build has no scan view (configured with RIMO_GUI=OFF)");
  return tool::kUsage;
}

}  // namespace rimo_log
