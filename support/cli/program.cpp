#include "cli/program.h"

#include <CLI/CLI.hpp>
#include <iostream>

namespace rimo_cli {

namespace {

std::string& name() {
  static std::string program = "rimo";
  return program;
}

// "rimo-log export": the program and the subcommand the command line got to.
std::string commandOf(const CLI::App& app) {
  std::string command = name();
  const CLI::App* level = &app;
  while (!level->get_subcommands().empty()) {
    level = level->get_subcommands().front();
    command += " " + level->get_name();
  }
  return command;
}

}  // namespace

const char* version() { return RIMO_VERSION; }

void setProgramName(const std::string& program) { name() = program; }

const std::string& programName() { return name(); }

void report(const std::string& text) { std::cerr << name() << ": " << text << std::endl; }

std::string located(const std::string& file, long line, const std::string& text) {
  if (line > 0) return file + ":" + std::to_string(line) + ": " + text;
  return file + ": " + text;
}

void addVersionFlag(CLI::App& app) {
  app.set_version_flag("--version", name() + " " + version(), "Print the version and exit");
}

int parseCommandLine(CLI::App& app, int argc, char** argv) {
  if (app.get_name().empty()) app.name(name());  // "Usage: rimo-log", not the path it ran by
  try {
    app.parse(argc, argv);
    return -1;
  } catch (const CLI::ParseError& error) {
    // --help and --version arrive as "errors" of status 0; CLI11 prints what they ask for.
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      app.exit(error);
      return kSuccess;
    }
    report(error.what());
    std::cerr << "Run '" << commandOf(app) << " --help' for the options." << std::endl;
    return kUsage;
  }
}

}  // namespace rimo_cli
