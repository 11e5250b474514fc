#pragma once

// The damage that bears on the scans of a range, named on standard error as it is found: a
// scan block's own, and that of the blocks between the scans, which counts for every scan up
// to the next parameter block (a parameter block governs the scans that follow it, and one
// before the first scan the whole log); it is named once, at the first of them in the range.

#include <string>
#include <vector>

#include <lumo/log/log_feeder.h>
#include "scan_time.h"

namespace rimo_log {

class RangeDamage {
 public:
  RangeDamage(const std::string& file, const ScanSelection& selection)
      : file_(file), selection_(selection) {}

  // Every block as it is read.
  void block(const LogFeeder::Block& block);
  void found(const LogFeeder::Damage& damage);

  long count() const { return count_; }

 private:
  void report(const LogFeeder::Damage& damage);

  const std::string& file_;
  ScanSelection selection_;  // a copy of its own, told of every scan block
  bool selected_ = false;    // the scan whose block was read last
  long scan_blocks_ = 0;
  long scan_ = -1;                           // the scan whose block was read last
  long scan_block_ = -1;                     // that block's number
  std::vector<LogFeeder::Damage> in_force_;  // between the scans, not named yet
  long count_ = 0;
};

}  // namespace rimo_log
