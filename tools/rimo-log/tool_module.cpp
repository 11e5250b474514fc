/*
 * Looks for a module in two places derived from the running program's own path, loads it and hands
 * its entry point to the caller's function. The first file that exists decides: if it fails, the
 * other place is not tried.
 */
#include "tool_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

namespace rimo_log {

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> candidates(const char* file) {
  std::error_code error;
  // Independent of the working directory and argv[0]; if the link cannot be read, no candidates
  // remain and the module is reported as not installed.
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const fs::path folder = program.parent_path();
  return {folder / file, folder / RIMO_LOG_MODULE_DIR / file};
}

}  // namespace

rimo_status::Status loadModule(const ModuleUse& use, const std::function<bool(void*)>& make) {
  using rimo_status::Status;
  const std::string command = std::string(use.command) + ": ";
  for (const fs::path& path : candidates(use.file)) {
    std::error_code error;
    if (!fs::exists(path, error)) continue;
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      return Status::usage(command + path.string() + " cannot be loaded: " + ::dlerror());
    }
    void* entry = ::dlsym(module, use.entry);
    if (entry == nullptr || !make(entry)) {
      return Status::usage(command + path.string() + " holds no " + use.holds);
    }
    return Status();
  }
  return Status::usage(command + use.needed_for + " need " + use.file +
                       ", which is not installed (it comes with " + use.comes_with + ")");
}

}  // namespace rimo_log
