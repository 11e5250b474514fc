#pragma once

// The responses a ResponseTap hands over, written as a log the player and rimo-log read:
// one block per response, its lines as received, each ended by LF, and an empty line after
// every block. A recording begins with the sensor's parameter response (the last one seen,
// usually the one read at connect), so that it plays with the sensor's own limits however
// late it starts. Only complete responses are ever written, so a recording that ends at
// any moment ends on a whole block.
//
// The log is written beside its destination (LOG.partial-XXXXXX) by a thread of its own, each
// response as soon as it is complete, and synced to the disk every two seconds; finish()
// syncs it and renames it into place. So the file beside the destination holds complete
// responses only, and plays, whenever the program is killed. A write that fails (a full
// disk) ends the recording at once, and what reached the disk is kept, cut back to its
// last complete response, under the destination's name: failed() turns true, failure()
// says what happened and where the log is, and the callback given to onFailure() is called.
//
// A long recording can be split into logs of a size or a duration, each complete with its
// own parameter block and named with a sequence number (partName).
//
// responseReceived runs on the thread that receives (the controller's capture thread while
// a stream runs); everything else on the owner's thread. The counters, failed() and
// failure() may be read anywhere.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "recording/response_tap.h"
#include "status/status.h"

namespace rimo_recording {

// Where a recording is split: before the scan that would take a log past `bytes`, or that
// comes `seconds` or more after the log began; 0 for no such limit. A log holds one scan
// at least.
struct LogSplit {
  std::uint64_t bytes = 0;
  double seconds = 0;
  bool active() const { return bytes > 0 || seconds > 0; }
};

// What the tap left out of the recording since it started.
struct LeftOut {
  long stray_lines = 0;  // runs of lines that answered no request
  long cut_off = 0;      // responses given up on
  long too_long = 0;     // responses longer than any of the protocol's
  long total() const { return stray_lines + cut_off + too_long; }
};

class LogRecorder : public ResponseListener {
 public:
  LogRecorder();
  // A recording not finished is discarded: its destination stays as it was.
  ~LogRecorder() override;
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  // Whether a response is a scan: a range-data echo, status 00 or 99, and data.
  static bool isScan(const Response& response);
  // The name of part `number` (from 1) of a split recording: "drive.log" gives
  // "drive-0001.log", "drive" gives "drive-0001".
  static std::string partName(const std::string& path, int number);

  // Opens the log beside path (with a split, the first part's name): an existing file is
  // replaced only when replace is true. False with the reason in what(). Nothing is
  // written yet.
  bool open(const std::string& path, bool replace, const LogSplit& split = LogSplit());
  // Writes the last parameter response seen, then every response that completes from now
  // on. False with the reason in what() when the log is not open.
  bool start();
  // open() and start() at once.
  bool begin(const std::string& path, bool replace);
  // After this many scans nothing more is written (0: no limit). Before start().
  void setScanLimit(long scans);
  // How much may wait for the disk before the recording stops, so that a disk far behind
  // the line cannot fill the memory (64 MiB). Before start().
  void setMostWaiting(std::size_t bytes);
  // Nothing received from now on is written; start() goes on in the same log, with the
  // parameter block again.
  void stop();
  // Stops, writes out, syncs and renames the log into place. False with the reason in
  // what(): after a failed write, failure(); else the destination stays as it was, and what()
  // names the file beside it that keeps the recording.
  bool finish();
  // Stops and removes the file beside the destination (the parts of a split recording
  // already complete stay).
  void discard();
  // Called once when a write fails, on the thread that found it (the writing thread, or the
  // receiving one when the disk falls far behind): a window can stop and show failure().
  // Before start().
  void onFailure(std::function<void()> callback);

  // Responses are being written: started, not stopped, the limit not reached, no write failed.
  bool recording() const;
  bool full() const;    // the scan limit was reached
  bool failed() const;  // a write failed and ended the recording; failure() says why
  // The whole message of a failed write: why, and where what was written is kept, e.g.
  // "c.log: cannot be written: No space left on device; c.log keeps the 812 scans written
  // before". Empty while nothing failed.
  std::string failure() const;
  // After a failed open: the destination was refused as it is (there, without replace),
  // rather than found unwritable.
  bool refused() const;
  // Scans and bytes in the logs on disk, all parts together.
  long scansWritten() const;
  std::uint64_t bytesWritten() const;
  // The log being written (its final name); the logs in place, in order, once finished.
  std::string currentLog() const;
  std::vector<std::string> logs() const;
  LeftOut leftOut() const;
  const std::string& what() const;
  // The same as a status to end a program with: a usage error after a refused open, a
  // problem after any other failure.
  rimo_status::Status status() const;

  // Of everything received, recording or not: responses, scans, and the time since the last
  // complete response of any kind (or since noteSilenceStart()).
  long responsesReceived() const;
  long scansReceived() const;
  long msecSinceLastResponse() const;
  void noteSilenceStart();

  void responseReceived(const Response& response) override;
  void responseDropped(rimo_recording::Dropped what) override;

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};

}  // namespace rimo_recording
