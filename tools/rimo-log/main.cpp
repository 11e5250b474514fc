// rimo-log: what a log of recorded RIMO 2.0 responses holds, whether it is intact, its
// readings as CSV, JSON or point clouds, and pictures of its scans; every log decoded by
// the player's own path, so what it reports is what the player shows.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "bag_timeline.h"
#include "cli/program.h"
#include "commands.h"
#include "export_formats.h"

namespace {

// Bounds width and height alike, so the largest picture has 16384 x 16384 = 268,435,456 pixels.
// parseSize's message spells the number out and its digit limit fits it, so all three change
// together.
constexpr int kLargestSide = 16384;

using rimo_cli::checkedBy;
using rimo_status::Status;

// Parses into a range that is thrown away, for the status alone. CLI11 runs an option's checks
// before its function, so the function that parses the same text again to keep the range can
// ignore the status.
Status checkScanRange(const std::string& text) {
  rimo_log::ScanRange range;
  return rimo_log::parseScanRange(text, range);
}

Status checkTimeRange(const std::string& text) {
  rimo_log::TimeRange range;
  return rimo_log::parseTimeRange(text, range);
}

// --time FROM:TO into time.
CLI::Option* addTime(CLI::App& command, std::optional<rimo_log::TimeRange>& time,
                     const std::string& what) {
  return command
      .add_option_function<std::string>(
          "--time",
          [&time](const std::string& text) {
            // Engaging the optional is what marks --time as given; runProgram tests just that for
            // render. The text has passed checkTimeRange by now, so the status of this second
            // parse is dropped.
            time.emplace();
            rimo_log::parseTimeRange(text, *time);
          },
          what +
              " whose time stamps lie in FROM:TO, seconds from the log's first scan "
              "(FROM:TO, FROM: or :TO; across the 24-bit counter's wraps)")
      ->type_name("FROM:TO")
      ->check(checkedBy(checkTimeRange, "time range"));
}

// "800x600" into width and height: ok, or a usage error that says why it is no size.
Status parseSize(const std::string& text, int& width, int& height) {
  // Splits at the first x, so "800x600x2" leaves "600x2" as the height, which fails the digit test
  // below.
  const auto x = text.find('x');
  const Status why = Status::usage("is no picture size (WxH, e.g. 800x600, each from 16 to 16384)");
  if (x == std::string::npos) return why;
  const std::string w = text.substr(0, x);
  const std::string h = text.substr(x + 1);
  auto side = [](const std::string& digits, int& value) {
    // Five digits are enough for 16384 and keep std::stoi from overflowing: "99999" is converted
    // and then refused by the range, "100000" never gets that far. The digit test keeps out signs
    // and spaces, which std::stoi would take.
    if (digits.empty() || digits.size() > 5) return false;
    if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoi(digits);
    return value >= 16 && value <= kLargestSide;
  };
  // The sides are written as they are read, so on an error they may hold refused values: "800x9"
  // leaves 800 and 9 behind. Use width and height only when the status is ok.
  return side(w, width) && side(h, height) ? Status() : why;
}

// --format through CLI11's CheckedTransformer over the formats' one map. Its own message
// would show the enum's numbers (and take them): only a name, which it turns into the
// format's number, passes, and the message lists the names.
CLI::Validator formatNamed() {
  const CLI::CheckedTransformer to_format(rimo_log::formatsByName(), CLI::ignore_case);
  return CLI::Validator(
      [to_format](std::string& text) {
        // Copied first because the transformer rewrites text in place, and the message must show
        // what was typed.
        const std::string given = text;
        // An empty result is the transformer's success. A typed number also succeeds but comes
        // back unchanged, so the comparison is what refuses it; a name passes because it has been
        // replaced by its number.
        const bool named = to_format(text).empty() && text != given;
        return named ? std::string() : given + " not in {" + rimo_log::formatNames(",") + "}";
      },
      "", "format");
}

// The format an export's name asks for by its suffix, for an export without --format: CSV
// for a name without one. False after a message for a suffix of no format, which would
// give a file that its name misdescribes.
bool formatOfOutput(rimo_log::ExportOptions& options) {
  const std::string suffix = rimo_log::suffixOf(options.output);
  // Leaves options.format at its starting value.
  if (suffix.empty()) return true;
  const auto format = rimo_log::formatOfSuffix(suffix);
  if (format) {
    options.format = *format;
    return true;
  }
  rimo_cli::report(options.output + ": the suffix " + suffix + " names no format (" +
                   rimo_log::formatSuffixes() + "; --format picks one)");
  return false;
}

// A picture is a PNG: a name that says otherwise (x.jpg) is refused after a message.
bool isPictureName(const std::string& output) {
  const std::string suffix = rimo_log::suffixOf(output);
  std::string lower = suffix;
  // The cast matters for bytes above 0x7f: std::tolower is undefined for a negative char. Only the
  // copy is lowered, so "x.PNG" passes and a refusal still shows the suffix as typed.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (suffix.empty() || lower == ".png") return true;
  rimo_cli::report(output + ": the suffix " + suffix + " names no format (.png)");
  return false;
}

// -j: logs at once, their reports in the order the logs were named.
void addJobs(CLI::App& command, int& jobs) {
  // The range refuses a typed 0, although runInOrder takes 0 as a request for all available
  // processors; whoever wants that leaves the option out.
  command
      .add_option("-j,--jobs", jobs,
                  "Logs to work on at once (default: the processors available); the reports "
                  "come in the order the logs were named, as one at a time")
      ->type_name("N")
      ->check(CLI::Range(1, 4096));
}

void describeInfo(CLI::App& app, rimo_log::InfoOptions& options) {
  auto* info = app.add_subcommand(
      "info",
      "What a log holds, on one screen: blocks by kind, scans, time span and scan rate, the "
      "parameters in force and where they change, damaged blocks, gaps in the time stamps");
  info->add_option("LOG", options.logs, "The logs, told one after the other")->required();
  info->add_flag("--json", options.json, "The same as one JSON object per log, one per line");
  addJobs(*info, options.jobs);
}

void describeCheck(CLI::App& app, rimo_log::CheckOptions& options) {
  auto* check = app.add_subcommand(
      "check",
      "Whether logs are intact: one line FILE:LINE: what per damaged block on standard "
      "output; exit status 0 when every log is intact, 1 when a block is damaged, 2 when a "
      "file cannot be read");
  check->add_option("LOG", options.logs, "The logs")->required();
  addJobs(*check, options.jobs);
}

// A ROS graph name: "scan", "front/scan", "/robot/scan" (a bag holds no private names).
Status checkTopic(const std::string& text) {
  const Status why =
      Status::usage("is no ROS topic name (letters, digits, _ and /, e.g. front/scan)");
  // Steps over one leading slash; the next line then refuses both an empty text and a lone "/", so
  // text.back() at the end has a character to look at.
  std::size_t at = !text.empty() && text[0] == '/' ? 1 : 0;
  if (at == text.size()) return why;
  // part_start is true where a new part of the name must begin, and a part must begin with a
  // letter. In "front/scan" the slash sets it and the s clears it; in "front//scan" the second
  // slash finds it still set and is refused, as is the digit in "2d/scan".
  for (bool part_start = true; at < text.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == '/') {
      if (part_start) return why;
      part_start = true;
    } else if (part_start ? std::isalpha(c) : (std::isalnum(c) || c == '_')) {
      part_start = false;
    } else {
      return why;
    }
  }
  // The loop accepts a slash after a complete part, so "scan/" comes through it and has to be
  // refused here.
  return text.back() == '/' ? why : Status();
}

// A tf frame: printable, no spaces, not led by "/" (tf2 refuses that).
Status checkFrame(const std::string& text) {
  const bool good =
      !text.empty() && text[0] != '/' && std::all_of(text.begin(), text.end(), [](char c) {
        // Compared as unsigned, so bytes from 0x80 up pass and a name in UTF-8 is accepted;
        // control characters, the space and DEL are not.
        return static_cast<unsigned char>(c) > 0x20 && c != 0x7f;
      });
  return good ? Status() : Status::usage("is no frame id (no spaces, not beginning with /)");
}

// Options that only a bag takes.
struct BagOptions {
  // Kept so that checkExportFit can ask count() whether an option was typed, which the stored
  // value cannot tell when it equals the default. They are null until describeBag sets them, and
  // the options belong to the CLI11 app, so they must not be used after it is gone.
  CLI::Option* topic = nullptr;
  CLI::Option* frame_id = nullptr;
  CLI::Option* start_time = nullptr;
};

void describeBag(CLI::App& command, rimo_log::ExportOptions& options, BagOptions& bag) {
  bag.topic = command.add_option("--topic", options.topic, "A bag's topic (scan)")
                  ->type_name("NAME")
                  ->check(checkedBy(checkTopic, "topic"));
  bag.frame_id =
      command.add_option("--frame-id", options.frame_id, "A bag's header.frame_id (laser)")
          ->type_name("FRAME")
          ->check(checkedBy(checkFrame, "frame id"));
  bag.start_time =
      command
          .add_option_function<std::string>(
              "--start-time",
              [&options](const std::string& text) {
                // Records that a start was typed, so that no value of start_ns has to stand for
                // "not given".
                options.start_given = true;
                rimo_log::parseStartTime(text, options.start_ns);
              },
              "A bag's time of the log's first scan, in seconds since 1970 (default: the "
              "file's modification time less the log's span; the start used is named on "
              "standard error). Stamps keep the recorded spacing, the 24-bit time stamps "
              "unwrapped; a scan recorded without a time stamp comes after the one before it "
              "by the spacing of the stamped scans before it (the scan period while fewer than "
              "two are known)")
          ->type_name("SECONDS")
          ->check(checkedBy(
              [](const std::string& text) {
                // A scratch value: the check wants only the status, and the option's function
                // above parses again into the options.
                std::int64_t nsec = 0;
                return rimo_log::parseStartTime(text, nsec);
              },
              "start time"));
}

// Whether the format chosen takes the options given: a usage error for the clouds' options
// elsewhere, bag options elsewhere, x and y in a bag.
Status checkExportFit(const rimo_log::ExportOptions& options, const BagOptions& bag) {
  // Needs the final format, whether it came from --format or from the output's suffix, so it runs
  // after both have been settled.
  const bool cloud =
      options.format == rimo_log::Format::kPcd || options.format == rimo_log::Format::kPly;
  // metres is set only by "--units m"; spelling out the default with "--units mm" therefore passes
  // with every format.
  if ((options.binary || options.metres) && !cloud) {
    return Status::usage("--binary and --units are for the clouds (--format pcd or ply)");
  }
  if (options.format == rimo_log::Format::kBag) {
    return options.cartesian
               ? Status::usage("export: a bag holds ranges, not x and y (--cartesian)")
               : Status();
  }
  // Reached only for formats other than a bag, which has returned above. The first option that was
  // typed is the one named in the message.
  for (const CLI::Option* option : {bag.topic, bag.frame_id, bag.start_time}) {
    if (option->count() > 0) {
      return Status::usage("export: " + option->get_name() + " is for bags only");
    }
  }
  return Status();
}

void describeExport(CLI::App& app, rimo_log::ExportOptions& options, CLI::Option*& format,
                    BagOptions& bag) {
  auto* command = app.add_subcommand(
      "export",
      "Every reading the scan view keeps (strictly between the distance limits), streamed: "
      "CSV, newline-delimited JSON, or one PCD or PLY point cloud; or a ROS bag of one "
      "sensor_msgs/LaserScan per scan the player shows");
  command->add_option("LOG", options.log, "The log")->required();
  command
      ->add_option("-o,--output", options.output,
                   "The file to write (standard output without it, or with -); written beside "
                   "it and renamed into place when complete")
      ->type_name("OUT");
  // The pointer goes back to runProgram, which asks its count() whether the suffix should decide.
  // transform rather than check, because the name must be replaced by the format's number before
  // CLI11 converts the text into the enum.
  format = command
               ->add_option("--format", options.format,
                            rimo_log::formatNames(", ") +
                                " (default: by the output's suffix, in any case, else csv)")
               ->type_name("FORMAT")
               ->transform(formatNamed());
  command
      ->add_option_function<std::string>(
          "--scans",
          [&options](const std::string& text) { rimo_log::parseScanRange(text, options.scans); },
          "Only these scans, counted from 0: FIRST:LAST, FIRST:, :LAST or N")
      ->type_name("FIRST:LAST")
      ->check(checkedBy(checkScanRange, "scan range"));
  addTime(*command, options.time, "Only the scans");
  command->add_flag("--cartesian", options.cartesian,
                    "x and y [mm] as well, in the scan view's frame (the sensor at the origin, "
                    "its front toward +y), and in CSV the time on the log's time line "
                    "(unwrapped_ms: the recorded time stamp with the counter's wraps added)");
  command->add_flag("--binary", options.binary,
                    "pcd and ply: a binary cloud (PCD binary, PLY binary_little_endian), x and "
                    "y as floats, not truncated");
  // IsMember lets only the two words through, so comparing with "m" settles the unit.
  command
      ->add_option_function<std::string>(
          "--units", [&options](const std::string& units) { options.metres = units == "m"; },
          "pcd and ply: x and y in millimetres (mm, the default) or metres (m)")
      ->type_name("mm|m")
      ->check(CLI::IsMember({"mm", "m"}));
  command->add_flag("--force", options.force, "Replace an existing output");
  describeBag(*command, options, bag);
}

void describeRender(CLI::App& app, rimo_log::RenderOptions& options) {
  auto* render = app.add_subcommand(
      "render",
      "A PNG of a scan as the player draws it, by the scan view's own drawing code, without "
      "any display");
  render->add_option("LOG", options.log, "The log")->required();
  render
      ->add_option("-o,--output", options.output,
                   "The picture to write; with --scans a name with one number, e.g. "
                   "frame-%04d.png")
      ->type_name("PNG")
      ->required();
  // Kept for the excludes below. CLI11 applies an exclusion in both directions, so --scan
  // conflicts with --scans and with --time in whichever order they are typed; --scans and --time
  // do not exclude each other.
  auto* scan =
      render->add_option("--scan", options.scan, "The scan to draw, from 0 (0)")
          ->type_name("N")
          ->check(checkedBy(
              [](const std::string& text) {
                rimo_log::ScanRange range;
                // The range parser also takes a span, so a colon is refused separately: "3"
                // passes, "3:5" does not.
                const bool one = rimo_log::parseScanRange(text, range).ok() &&
                                 text.find(':') == std::string::npos;
                return one ? Status() : Status::usage("is no scan index (a whole number from 0)");
              },
              "scan index"));
  render
      ->add_option_function<std::string>(
          "--scans",
          [&options](const std::string& text) {
            rimo_log::parseScanRange(text, options.scans);
            // Tells the later steps to make numbered pictures. --time has no such line because
            // addTime is shared with export; runProgram sets many for it.
            options.many = true;
          },
          "One picture per scan of FIRST:LAST, named by the pattern of -o")
      ->type_name("FIRST:LAST")
      ->check(checkedBy(checkScanRange, "scan range"))
      ->excludes(scan);
  addTime(*render, options.time, "One picture per scan, named by the pattern of -o, of the scans")
      ->excludes(scan);
  render
      ->add_option("--history", options.history_ms,
                   "Scans of the last MS milliseconds as well, as the view keeps them (0)")
      ->type_name("MS")
      ->check(checkedBy(
          [](const std::string& text) {
            // At most ten digits always fit a long long, so std::stoll cannot throw and the limit
            // is compared without overflow: 2147483648 is read correctly and then refused as one
            // above the largest int.
            const bool digits = !text.empty() && text.size() <= 10 &&
                                text.find_first_not_of("0123456789") == std::string::npos;
            const bool good = digits && std::stoll(text) <= std::numeric_limits<int>::max();
            return good ? Status()
                        : Status::usage("is no whole number of milliseconds (0 to 2147483647)");
          },
          "milliseconds"));
  render->add_option("--zoom", options.zoom, "Millimetres per pixel (20, the view's own start)")
      ->type_name("MM_PER_PIXEL")
      ->check(checkedBy(
          [](const std::string& text) {
            char* end = nullptr;
            const double zoom = std::strtod(text.c_str(), &end);
            // strtod stops at the first character it cannot use, so "20px" leaves end at the p and
            // is refused. It also reads "nan" and "inf"; the first fails both comparisons, the
            // second the upper one.
            const bool good = !text.empty() && *end == '\0' && zoom >= 1e-3 && zoom <= 1e6;
            return good
                       ? Status()
                       : Status::usage("is no zoom (millimetres per pixel, from 0.001 to 1000000)");
          },
          "zoom"));
  render
      ->add_option_function<std::string>(
          "--size",
          [&options](const std::string& text) { parseSize(text, options.width, options.height); },
          "The picture's size in pixels (800x600)")
      ->type_name("WxH")
      ->check(checkedBy(
          [](const std::string& text) {
            // Scratch values: a check must leave the options alone, and the function above stores
            // the size once the text has passed.
            int w = 0;
            int h = 0;
            return parseSize(text, w, h);
          },
          "size"));
  render->add_flag("--rays,!--no-rays", options.rays,
                   "Rays from the sensor to every point, as the player draws them (the "
                   "default), or the points alone");
  render->add_flag("--force", options.force, "Replace existing pictures");
  render
      ->add_option("-j,--jobs", options.jobs,
                   "Pictures made into PNG files at once (default: the processors available); "
                   "the same pictures as one at a time")
      ->type_name("N")
      ->check(CLI::Range(1, 4096));
}

int runProgram(int argc, char** argv) {
  rimo_cli::setProgramName("rimo-log");
  CLI::App app(
      "What a log of recorded RIMO 2.0 responses holds, whether it is intact, its readings as "
      "CSV, JSON or point clouds, and pictures of its scans, all decoded as the player decodes "
      "them.");
  rimo_cli::addVersionFlag(app);
  // Exactly one subcommand must be given, which is why the end of this function can take render
  // for granted once the other three are ruled out.
  app.require_subcommand(1);
  // CLI11 writes into these objects while it parses, and the functions given to it hold references
  // to them, so they have to live until parseCommandLine has returned.
  rimo_log::InfoOptions info;
  rimo_log::CheckOptions check;
  rimo_log::ExportOptions export_options;
  rimo_log::RenderOptions render;
  CLI::Option* format = nullptr;
  BagOptions bag;
  describeInfo(app, info);
  describeCheck(app, check);
  describeExport(app, export_options, format, bag);
  describeRender(app, render);
  // After the subcommands, which would inherit it.
  app.footer(
      "Subcommands and their options (rimo-log SUBCOMMAND --help tells more):\n"
      "  info LOG... [--json] [-j N]\n"
      "  check LOG... [-j N]\n"
      "  export LOG [-o OUT] [--format " +
      rimo_log::formatNames("|") +
      "] [--scans FIRST:LAST] [--time FROM:TO]\n"
      "         [--cartesian] [--binary] [--units mm|m] [--force] [--topic NAME]\n"
      "         [--frame-id FRAME] [--start-time SECONDS]\n"
      "  render LOG -o PNG [--scan N | --scans FIRST:LAST | --time FROM:TO] [--history MS]\n"
      "         [--zoom MM_PER_PIXEL] [--size WxH] [--no-rays] [--force] [-j N]\n"
      "\n"
      "Exit status: 0 when the work found nothing wrong, 1 when it found a problem (damaged\n"
      "blocks, a log without scans, an output that could not be written), 2 for a wrong\n"
      "command line or an input that cannot be read.");
  // A value ends the program with that exit status; without one the command line was accepted and
  // the options are filled in.
  const std::optional<int> parsed = rimo_cli::parseCommandLine(app, argc, argv);
  if (parsed) return *parsed;

  if (app.got_subcommand("info")) return rimo_log::runInfo(info);
  if (app.got_subcommand("check")) return rimo_log::runCheck(check);
  if (app.got_subcommand("export")) {
    // Cleared before the name is examined for a suffix: an empty output means standard output from
    // here on.
    if (export_options.output == "-") export_options.output.clear();
    // A typed --format wins and the suffix is not looked at, so "-o points.txt --format pcd" is
    // accepted. Only without it may the suffix choose the format or end the run.
    if (format->count() == 0 && !formatOfOutput(export_options)) return rimo_cli::kUsage;
    const Status fit = checkExportFit(export_options, bag);
    if (!fit.ok()) return rimo_cli::exitWith(fit);
    return rimo_log::runExport(export_options);
  }
  // Has to come before the test for "-": with --time the output is a pattern for numbered files,
  // even if only one scan is chosen.
  if (render.time) render.many = true;
  // One picture to standard output, as export takes "-"; numbered ones need file names.
  if (render.output == "-" && !render.many) render.output.clear();
  if (!isPictureName(render.output)) return rimo_cli::kUsage;
  return rimo_log::runRender(render);
}

}  // namespace

int main(int argc, char** argv) { return rimo_cli::runMain(argc, argv, runProgram); }
