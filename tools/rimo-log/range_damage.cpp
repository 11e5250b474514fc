/*
 * Sorts damage by the scan it bears on. Damage to the latest scan block is reported at once if
 * that scan is selected, else dropped; other damage waits in in_force_.
 */
#include "range_damage.h"

#include "cli/program.h"

namespace rimo_log {

void RangeDamage::block(const LogFeeder::Block& block) {
  // New parameters: what went wrong before bears on no later scan.
  if (block.kind == LogFeeder::BlockKind::Parameter) in_force_.clear();
  if (block.kind != LogFeeder::BlockKind::Scan) return;
  scan_ = scan_blocks_++;
  scan_block_ = block.number;
  selected_ = selection_.next(scan_, LogFeeder::timestampOf(*block.lines, -1));
  // Held damage stays held past an unselected scan, for a later selected one.
  if (!selected_) return;
  for (const LogFeeder::Damage& damage : in_force_) report(damage);
  in_force_.clear();
}

void RangeDamage::found(const LogFeeder::Damage& damage) {
  if (damage.block != scan_block_) {
    in_force_.push_back(damage);
  } else if (selected_) {
    report(damage);
  }
}

void RangeDamage::report(const LogFeeder::Damage& damage) {
  rimo_cli::report(rimo_cli::located(file_, damage.line, damage.what));
  ++count_;
}

}  // namespace rimo_log
