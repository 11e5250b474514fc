// write_session_corpus DIR [SAMPLE...]: writes the starting corpus of fuzz_session into
// DIR. Each input is a plan line and the script of answers (fuzz_session.cpp describes
// both): sessions made with the encoder for every path of connecting, set-up and capture,
// and each sample log replayed as the session that recorded it, whole and its beginning.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "corpus_files.h"
#include "encoder/rimo_encoder.h"

namespace {

using Lines = std::vector<std::string>;

std::string answer(const Lines& lines) { return rimo_encoder::wire(lines, '\n'); }

std::string ok(const std::string& echo) { return answer(rimo_encoder::simpleResponse(echo)); }

// Nothing comes back.
const std::string kSilence = "\n";

std::string parameters() {
  return answer(rimo_encoder::parameterResponse(rimo_encoder::defaultParameter()));
}

std::vector<long> ranges(int count, long offset) {
  std::vector<long> values;
  for (int i = 0; i < count; ++i) values.push_back(20 + (offset + i * 389L) % 5600);
  return values;
}

// A scan of steps 44..725, as a single shot or as the n-th of a stream with `left` to come.
std::string singleScan(long time) {
  return answer(
      rimo_encoder::scanResponse(rimo_encoder::rangeEcho("GD"), time, ranges(682, time), 0));
}

std::string streamScan(const std::string& command, int left, long time) {
  const rimo_encoder::RangeEcho echo = rimo_encoder::rangeEcho(command, 44, 725, 1, left);
  return answer(rimo_encoder::scanResponse(echo, time, ranges(682, time)));
}

std::string streamAcknowledge(const std::string& command, int times) {
  return answer(rimo_encoder::acknowledge(rimo_encoder::rangeEcho(command, 44, 725, 1, times)));
}

// What connecting at 115200 to a sensor found at that rate reads: the probe, then "PP".
std::string connected() { return ok("QT") + parameters(); }

std::string timestamps(long time) {
  return ok("TM0") +
         answer({"TM1", "00P", rimo_encoder::withChecksum(rimo_encoder::encode(time, 4))}) +
         ok("TM2");
}

void writeEncoderSessions(const std::string& dir) {
  // Laser off goes out twice: once only sent, once as an exchange.
  rimo_corpus::write(dir, "setup.session",
                     "cvtlg3o\n" + connected() +
                         answer({"VV", "00P", "VEND:Velmar;x", "PROD:DAX-17KQ;k", "FIRM:1.0;W"}) +
                         timestamps(4321) + ok("BM") + singleScan(100) + singleScan(200) +
                         singleScan(300) + ok("QT") + ok("QT"));
  // Found at 115200 and switched to 57600; found only at the third rate tried.
  rimo_corpus::write(dir, "rate_change.session",
                     "c57600\n" + ok("QT") + ok("SS057600") + parameters());
  rimo_corpus::write(dir, "rate_search.session",
                     "c19200\n" + kSilence + kSilence + ok("QT") + ok("SS019200") + parameters());
  // An older sensor switched to RIMO 2.0; a sensor left in time-stamp mode.
  rimo_corpus::write(dir, "old_protocol.session",
                     "c\n" + answer({"QT", "E"}) + ok("RIMO2.0") + parameters());
  rimo_corpus::write(
      dir, "timestamp_mode.session",
      "c\n" + answer(rimo_encoder::simpleResponse("QT", 14)) + ok("TM2") + parameters());
  // A probe answered by the scans of a stream still running, which are read away.
  rimo_corpus::write(dir, "stream_running.session",
                     "cg\n" + streamScan("MD", 0, 5) + parameters() + ok("BM") + singleScan(7));
  // An endless stream stopped by the owner, and a counted one that ends by itself.
  std::string endless = "cm1x3gwg3s\n" + connected() + streamAcknowledge("MD", 0);
  for (int n = 0; n < 3; ++n) endless += streamScan("MD", 0, 1000 + 100 * n);
  rimo_corpus::write(dir, "stream_stopped.session", endless + ok("QT"));
  rimo_corpus::write(dir, "stream_counted.session",
                     "cm1n2x2gwg3s\n" + connected() + streamAcknowledge("MD", 2) +
                         streamScan("MD", 1, 10) + streamScan("MD", 0, 20));
  // The largest answers: a scan of every step of the widest range, a very long line.
  const rimo_encoder::RangeEcho widest = rimo_encoder::rangeEcho("GD", 0, 9999);
  rimo_corpus::write(dir, "large_answers.session",
                     "cr0e9999lgv\n" + connected() + ok("BM") +
                         answer(rimo_encoder::scanResponse(widest, 1, ranges(10000, 1), 0)) +
                         answer({"VV", "00P", std::string(100000, 'v')}));
  // Damaged answers: a refused laser (the next capture asks again), a scan with a broken
  // checksum, a stray line before a scan.
  std::string damaged = singleScan(400);
  damaged[damaged.size() / 2] ^= 0x01;
  rimo_corpus::write(dir, "damaged.session",
                     "clgg\n" + connected() + answer(rimo_encoder::simpleResponse("BM", 2)) +
                         ok("BM") + damaged + "x\n" + singleScan(500));
}

// The plan that replays a recorded session: each block answers the command that asks for
// it, and a stream's scans follow its acknowledgement.
class ReplayPlan {
 public:
  explicit ReplayPlan(const std::vector<std::string>& blocks) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const std::string command = rimo_corpus::echo(blocks[i]).substr(0, 2);
      if (command == "GD") {
        ++captures_;
        continue;
      }
      if (i == 0 && command == "QT") {
        add("c");
        ++i;  // the parameters that connecting reads next
      } else if (command == "MD" && rimo_corpus::status(blocks[i]) == "00P") {
        std::size_t scans = 0;
        while (i + 1 < blocks.size() && rimo_corpus::echo(blocks[i + 1]).rfind("MD", 0) == 0) {
          ++scans;
          ++i;
        }
        add("m1x" + std::to_string(scans) + "gwg3");
        streaming_ = true;
      } else if (command == "QT") {
        add(streaming_ ? "s" : "o");
        streaming_ = false;
      } else {
        add(command == "BM" ? "l" : command == "PP" ? "p" : "v");
      }
    }
    add("");
  }

  const std::string& text() const { return plan_; }

 private:
  // Single shots in a row are one step with their count.
  void add(const std::string& step) {
    if (captures_ == 1) plan_ += "g";
    if (captures_ > 1) plan_ += "g" + std::to_string(captures_);
    captures_ = 0;
    plan_ += step;
  }

  std::string plan_;
  std::size_t captures_ = 0;
  bool streaming_ = false;
};

// False when the sample cannot be read or a session not written.
bool writeSampleSessions(const std::string& dir, const std::string& path) {
  constexpr std::size_t kBeginning = 12;
  const std::string name = rimo_corpus::stem(path);
  const std::vector<std::string> blocks = rimo_corpus::blocks(rimo_corpus::readFile(path));
  if (blocks.empty()) return false;
  std::string script;
  bool written = true;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    script += blocks[i];
    if (i + 1 == kBeginning) {
      const std::vector<std::string> beginning(blocks.begin(), blocks.begin() + kBeginning);
      written = rimo_corpus::write(dir, name + "-beginning.session",
                                   ReplayPlan(beginning).text() + "\n" + script) &&
                written;
    }
  }
  return rimo_corpus::write(dir, name + ".session", ReplayPlan(blocks).text() + "\n" + script) &&
         written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  writeEncoderSessions(dir);
  for (int i = 2; i < argc; ++i) {
    if (!writeSampleSessions(dir, argv[i])) {
      std::fprintf(stderr, "write_session_corpus: %s: cannot be read or written to %s\n", argv[i],
                   dir.c_str());
      return 1;
    }
  }
  return 0;
}
