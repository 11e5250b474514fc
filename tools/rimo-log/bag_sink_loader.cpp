/*
 * Makes the bag writer through a module loaded at run time, or returns a usage error when the
 * build has none.
 */
#include "bag_sink.h"
#include "tool_module.h"

namespace rimo_log {

rimo_status::Status loadBagSink(std::unique_ptr<BagSink>& sink) {
  if (!RIMO_LOG_BAG_BUILT) {
    return rimo_status::Status::usage(
        "export: bags are not built in (configured without ROS: RIMO_ROS, scripts/setup)");
  }
  const ModuleUse use{"export", "rimo-log-bag.so",     "rimo_log_new_bag_sink", "bag writer",
                      "bags",   "the rimo-ros package"};
  return loadModule(use, [&sink](void* entry) {
    // The untyped entry must match NewBagSink; sink owns the result, and null means failure.
    sink.reset(reinterpret_cast<NewBagSink>(entry)());
    return sink != nullptr;
  });
}

}  // namespace rimo_log
