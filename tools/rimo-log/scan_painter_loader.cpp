/*
 * Gets the painter from a module loaded at run time, handing the caller ownership of what its
 * entry point creates.
 */
#include "scan_painter.h"
#include "tool_module.h"

namespace rimo_log {

rimo_status::Status loadScanPainter(const PictureLook& look,
                                    std::unique_ptr<ScanPainter>& painter) {
  if (!RIMO_LOG_RENDER_BUILT) {
    return rimo_status::Status::usage(
        "render: this build has no scan view (configured with RIMO_GUI=OFF)");
  }
  const ModuleUse use{"render",       "rimo-log-render.so", "rimo_log_new_scan_painter",
                      "scan painter", "pictures",           "rimo-log, in its package"};
  return loadModule(use, [&](void* entry) {
    // The entry arrives as void*, so NewScanPainter must match the module function's real
    // signature.
    painter.reset(reinterpret_cast<NewScanPainter>(entry)(look));
    return painter != nullptr;
  });
}

}  // namespace rimo_log
