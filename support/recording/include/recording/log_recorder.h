#pragma once

// The responses a ResponseTap hands over, written as a log the player and rimo-log read:
// one block per response, its lines as received, each ended by LF, and an empty line after
// every block. A recording begins with the sensor's parameter response (the last one seen,
// usually the one read at connect), so that it plays with the sensor's own limits however
// late it starts. Only complete responses are ever written, so a recording that ends at
// any moment ends on a whole block. The file is written beside its destination and renamed
// into place by finish().
//
// responseReceived runs on the thread that receives (the controller's capture thread while
// a stream runs); everything else on the owner's thread. The counters may be read anywhere.

#include <cstdint>
#include <memory>
#include <string>

#include "recording/response_tap.h"

namespace rimo_recording {

class LogRecorder : public ResponseListener {
 public:
  LogRecorder();
  // A recording not finished is discarded: its destination stays as it was.
  ~LogRecorder() override;
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  // Whether a response is a scan: a range-data echo, status 00 or 99, and data.
  static bool isScan(const Response& response);

  // Opens the log beside path: an existing file is replaced only when replace is true. False
  // with the reason in what(). Nothing is written yet.
  bool open(const std::string& path, bool replace);
  // Writes the last parameter response seen, then every response that completes from now
  // on. False with the reason in what() when the log is not open or the write failed.
  bool start();
  // open() and start() at once.
  bool begin(const std::string& path, bool replace);
  // After this many scans nothing more is written (0: no limit). Before start().
  void setScanLimit(long scans);
  // Nothing received from now on is written.
  void stop();
  // Stops, writes out and renames the log into place. False with the reason in what(); the
  // destination then stays as it was.
  bool finish();
  // Stops and removes the file beside the destination.
  void discard();

  // Responses are being written: started, not stopped, the limit not reached, no write failed.
  bool recording() const;
  bool full() const;    // the scan limit was reached
  bool failed() const;  // a write failed; what() says why
  // After a failed open: the destination was refused as it is (there, without replace),
  // rather than found unwritable.
  bool refused() const;
  long scansWritten() const;
  std::uint64_t bytesWritten() const;
  const std::string& what() const;

  // Of everything received, recording or not: scans, and the time since the last complete
  // response of any kind (or since noteSilenceStart()).
  long scansReceived() const;
  long msecSinceLastResponse() const;
  void noteSilenceStart();

  void responseReceived(const Response& response) override;

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};

}  // namespace rimo_recording
