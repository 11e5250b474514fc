// write_log_corpus DIR [SAMPLE...]: writes a starting corpus of logs into DIR: logs made
// with the encoder of every block kind the player meets, well-formed, damaged and as large
// as a block gets, and each sample log whole and cut into pieces at its blocks.

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "corpus_files.h"
#include "encoder/rimo_encoder.h"

namespace {

using Block = std::vector<std::string>;

std::vector<long> ranges(int count, long offset) {
  std::vector<long> values;
  for (int i = 0; i < count; ++i) values.push_back(20 + (offset + i * 613L) % 5600);
  return values;
}

rimo_encoder::RangeEcho echo(const std::string& command, int first, int last, int group,
                             int remaining = 0) {
  return rimo_encoder::rangeEcho(command, first, last, group, remaining);
}

Block scan(const rimo_encoder::RangeEcho& e, long time, int status = 0) {
  const int groups = (e.last - e.first + e.group) / (e.group > 0 ? e.group : 1);
  const int values = e.command == "ME" ? 2 * groups : groups;
  return rimo_encoder::scanResponse(e, time, ranges(values, time), status);
}

Block damaged(Block block, std::size_t line, std::size_t at, char ch) {
  if (line < block.size() && at < block[line].size()) block[line][at] = ch;
  return block;
}

void write(const std::string& dir, const std::string& name, const std::vector<Block>& blocks,
           bool crlf = false) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  for (const auto& block : blocks) {
    for (const auto& line : block) out << line << (crlf ? "\r\n" : "\n");
    out << (crlf ? "\r\n" : "\n");
  }
}

// The largest blocks a sensor sends: every step of the widest range, with and without
// intensities, and a line far longer than any response line.
void writeLargeBlocks(const std::string& dir) {
  write(dir, "large_blocks.log",
        {scan(echo("GD", 0, 9999, 1), 1),
         scan(echo("ME", 0, 9999, 1, 1), 2),
         scan(echo("MD", 0, 9999, 99, 0), 3),
         {"GD0044072501", "00P", std::string(100000, '0')}});
}

// Each sample whole (the harnesses take up to 1 MiB) and in pieces of up to 64 KiB, cut
// where a block ends. False when the sample cannot be read or a piece not written.
bool writeSample(const std::string& dir, const std::string& path) {
  constexpr std::size_t kPiece = 64 * 1024;
  const std::string name = rimo_corpus::stem(path);
  const std::string log = rimo_corpus::readFile(path);
  bool written = !log.empty() && rimo_corpus::write(dir, name + ".log", log);
  std::string piece;
  int count = 0;
  for (const std::string& block : rimo_corpus::blocks(log)) {
    if (!piece.empty() && piece.size() + block.size() > kPiece) {
      written =
          rimo_corpus::write(dir, name + "-" + std::to_string(++count) + ".log", piece) && written;
      piece.clear();
    }
    piece += block;
  }
  if (!piece.empty()) {
    written =
        rimo_corpus::write(dir, name + "-" + std::to_string(++count) + ".log", piece) && written;
  }
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  for (int i = 2; i < argc; ++i) {
    if (!writeSample(dir, argv[i])) {
      std::fprintf(stderr, "write_log_corpus: %s: cannot be read or written to %s\n", argv[i],
                   dir.c_str());
      return 1;
    }
  }
  writeLargeBlocks(dir);
  const Block laser_on = rimo_encoder::simpleResponse("BM");
  const Block parameters = rimo_encoder::parameterResponse(rimo_encoder::defaultParameter());
  const Block laser_off = rimo_encoder::simpleResponse("QT");

  write(dir, "gd_session.log",
        {laser_on, parameters, scan(echo("GD", 44, 725, 1), 1000),
         scan(echo("GD", 44, 725, 1), 1100)});
  write(dir, "gs_grouped.log",
        {laser_on, scan(echo("GS", 0, 100, 3), 50), scan(echo("GS", 10, 20, 0), 60)});
  write(dir, "md_stream.log",
        {laser_on, rimo_encoder::acknowledge(echo("MD", 44, 725, 1, 3)),
         scan(echo("MD", 44, 725, 1, 2), 200, rimo_encoder::kScanStatus),
         scan(echo("MD", 44, 725, 1, 1), 300, rimo_encoder::kScanStatus), laser_off});
  write(dir, "ms_me.log",
        {scan(echo("MS", 100, 200, 2, 0), 7, rimo_encoder::kScanStatus),
         scan(echo("ME", 0, 50, 1, 1), 8, rimo_encoder::kScanStatus),
         scan(echo("ME", 0, 10, 1, 1), 9, 0)});
  write(dir, "crlf.log", {laser_on, scan(echo("GD", 300, 400, 1), 5)}, true);
  write(dir, "damaged.log",
        {damaged(scan(echo("GD", 44, 725, 1), 10), 4, 64, '#'),
         damaged(scan(echo("GD", 44, 725, 1), 20), 1, 2, 'Q'),
         damaged(scan(echo("MD", 44, 725, 1, 0), 30, rimo_encoder::kScanStatus), 0, 14, 'x'),
         {"GD004407250", "00P"},
         {"MD0044072501001"},
         {"ME00440725"},
         {"VV", "00P", "VEND:Velmar;x"},
         {"TM1", "00P", "0000?"}});
  write(dir, "short_blocks.log", {{"G"}, {"M"}, {"GD0044072501"}, {"PP", "00P"}, {}, laser_off});
  return 0;
}
