#pragma once

// A log decoded scan by scan through the log library's decoder, with its damage sorted to
// the scans it bears on: what open_log, check and read_log all read.

#include <memory>
#include <string>
#include <vector>

#include <lumo/log/log_decoder.h>

#include "bindings.h"

namespace lumo_python {

// The damage of a log as the feeder finds it, every entry, and sorted to the scans it bears
// on as rimo-log export names it: a scan block's own, and that of the blocks between the
// scans, which counts for the next scan unless a parameter block comes first.
class DamageSorter : public LogFeeder::Observer {
 public:
  void blockRead(const LogFeeder::Block& block) override;
  void damageFound(const LogFeeder::Damage& damage) override;

  // Of the scan just decoded.
  std::vector<Damage> takeScanDamage() { return std::move(scan_); }
  const std::vector<Damage>& all() const { return all_; }
  // An acknowledgement block has been read: the feeder answers only the first.
  bool acknowledged() const { return acknowledged_; }

 private:
  long scan_block_ = -1;
  bool acknowledged_ = false;
  std::vector<Damage> scan_;     // bears on the scan read last
  std::vector<Damage> between_;  // found since, for the next scan
  std::vector<Damage> all_;
};

// A log, decoded one scan at a time: the whole file, or pieces of it (a part of a log).
class LogScans {
 public:
  explicit LogScans(const std::string& path);
  LogScans(const std::string& path, std::vector<RimoLogReader::Piece> pieces);

  // The next scan into data; false at the end of the log. Raises LogFailure on a read error.
  bool next(std::vector<long>& data, long& timestamp);

  const LogFeeder::Scan& scan() const { return decoder_->scan(); }
  DamageSorter& damage() { return damage_; }

 private:
  std::string path_;
  DamageSorter damage_;
  std::unique_ptr<LogDecoder> decoder_;
};

}  // namespace lumo_python
