/*
 * Reads a log through to its end and counts the damage its observer is told of.
 */
#include "log_check.h"

#include <vector>

#include <lumo/log/log_decoder.h>

namespace rimo_record {

namespace {

class DamageCount : public LogFeeder::Observer {
 public:
  void damageFound(const LogFeeder::Damage&) override { ++count; }
  long count = 0;
};

}  // namespace

std::optional<long> damagedBlocks(const std::string& path) {
  LogDecoder log(path);
  DamageCount damage;
  log.setObserver(&damage);
  if (!log.reader().isOpen()) return std::nullopt;
  std::vector<long> data;
  while (log.next(data)) {
  }
  // Reading that stopped short of the end has counted only part of the log.
  if (!log.reader().eof()) return std::nullopt;
  return damage.count;
}

}  // namespace rimo_record
