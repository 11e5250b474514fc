// rimo-log render in a build without the scan view (configured with RIMO_GUI=OFF).

#include "cli/program.h"
#include "commands.h"

namespace rimo_log {

int runRender(const RenderOptions&) {
  rimo_cli::report("render: this build has no scan view (configured with RIMO_GUI=OFF)");
  return rimo_cli::kUsage;
}

}  // namespace rimo_log
