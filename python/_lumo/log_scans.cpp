/*
 * Decodes a log scan by scan while sorting the damage met on the way. Each LogScans checks its
 * path first, then registers its sorter as the decoder's observer, so that the lists are filled
 * while next() decodes.
 */
#include "log_scans.h"

namespace lumo_python {

void DamageSorter::blockRead(const LogFeeder::Block& block) {
  if (block.kind == LogFeeder::BlockKind::Acknowledgement) acknowledged_ = true;
  if (block.kind == LogFeeder::BlockKind::Parameter) between_.clear();
  if (block.kind != LogFeeder::BlockKind::Scan) return;
  scan_block_ = block.number;
  // What gathered since the last scan now belongs to this one; the previous scan's list, swapped
  // out, is dropped.
  scan_.swap(between_);
  between_.clear();
}

// With block 7 the scan read last, damage in block 7 joins scan_ and damage in block 8 between_.
void DamageSorter::damageFound(const LogFeeder::Damage& damage) {
  all_.push_back(damageOf(damage));
  (damage.block == scan_block_ ? scan_ : between_).push_back(all_.back());
}

LogScans::LogScans(const std::string& path) : path_(path) {
  requireReadable(path);
  decoder_ = std::make_unique<LogDecoder>(path);
  decoder_->setObserver(&damage_);
}

LogScans::LogScans(const std::string& path, std::vector<RimoLogReader::Piece> pieces)
    : path_(path) {
  requireReadable(path);
  decoder_ = std::make_unique<LogDecoder>(path, std::move(pieces));
  decoder_->setObserver(&damage_);
}

bool LogScans::next(std::vector<long>& data, long& timestamp) {
  timestamp = -1;
  if (decoder_->next(data, &timestamp)) return true;
  const RimoLogReader& reader = decoder_->reader();
  // A false from the decoder may be the log's end or a read error; only the latter throws.
  if (!reader.eof() && reader.failed()) {
    throw LogFailure{path_ + ":" + std::to_string(reader.blockLine()) + ": cannot be read further"};
  }
  return false;
}

}  // namespace lumo_python
