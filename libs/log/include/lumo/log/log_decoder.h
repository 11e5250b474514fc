#pragma once

// A log decoded without a window, through the same block dispatch as the player (LogFeeder):
//
//   LogDecoder log(path);
//   log.setObserver(&observer);  // optional: every block and every damaged block
//   if (!log.reader().isOpen()) ...  // a missing or unreadable file, a folder, a pipe
//   std::vector<long> data;
//   long timestamp = -1;  // left alone by a scan without a time stamp: reset it each time
//   while (log.next(data, &timestamp)) {
//     const LogFeeder::Scan& scan = log.scan();  // index, block, line, time stamp, ...
//   }
//   // Then log.reader().eof() tells the end of the file from a read error.

#include <memory>
#include <string>
#include <vector>

#include <lumo/log/log_feeder.h>
#include <lumo/log/rimo_log_reader.h>
#include <lumo/sensor/dax_ctrl.h>

// A log with everything it takes to decode it without a window: its reader, an in-memory
// connection, a controller and the feeder between them. Unlike the player it reads on past
// empty blocks, to the end of the file.
class LogDecoder {
 public:
  explicit LogDecoder(const std::string& file_name);
  // Decodes the pieces of the file one after another as if they were the file (see
  // RimoLogReader): a part of a log on its own, for decoding the parts of a log at once.
  LogDecoder(const std::string& file_name, std::vector<RimoLogReader::Piece> pieces);
  ~LogDecoder();
  LogDecoder(const LogDecoder&) = delete;
  LogDecoder& operator=(const LogDecoder&) = delete;

  // Before the first next().
  void setObserver(LogFeeder::Observer* observer);
  // The next scan, decoded by the controller's capture into data (and timestamp, when not
  // null); false at the end of the log.
  bool next(std::vector<long>& data, long* timestamp = nullptr);
  const LogFeeder::Scan& scan() const;
  const RimoLogReader& reader() const;
  // The controller, with the parameters in force: minDistance, index2rad, ...
  const lumo::DaxCtrl& sensor() const;

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};
