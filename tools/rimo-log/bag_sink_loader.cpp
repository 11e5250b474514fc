#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "bag_sink.h"

namespace rimo_log {

namespace {

namespace fs = std::filesystem;

constexpr char kModule[] = "rimo-log-bag.so";

// Beside the program, where the build puts it, and where it is installed relative to the
// program's folder: never from a search path, so no other file takes its place.
std::vector<fs::path> candidates() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const fs::path folder = program.parent_path();
  return {folder / kModule, folder / RIMO_LOG_BAG_INSTALLED_DIR / kModule};
}

}  // namespace

rimo_status::Status loadBagSink(std::unique_ptr<BagSink>& sink) {
  using rimo_status::Status;
  if (!RIMO_LOG_BAG_BUILT) {
    return Status::usage(
        "export: bags are not built in (configured without ROS: RIMO_ROS, scripts/setup)");
  }
  for (const fs::path& path : candidates()) {
    std::error_code error;
    if (!fs::exists(path, error)) continue;
    // Kept loaded to the end: the sink's code lives in it.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      return Status::usage(std::string("export: ") + path.string() +
                           " cannot be loaded: " + ::dlerror());
    }
    auto make = reinterpret_cast<NewBagSink>(::dlsym(module, "rimo_log_new_bag_sink"));
    if (make != nullptr) sink.reset(make());
    if (!sink) return Status::usage("export: " + path.string() + " holds no bag writer");
    return Status();
  }
  return Status::usage(std::string("export: bags need ") + kModule +
                       ", which is not installed (it comes with the rimo-ros package)");
}

}  // namespace rimo_log
