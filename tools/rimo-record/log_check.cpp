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

long damagedBlocks(const std::string& path) {
  LogDecoder log(path);
  DamageCount damage;
  log.setObserver(&damage);
  if (!log.reader().isOpen()) return -1;
  std::vector<long> data;
  while (log.next(data)) {
  }
  return log.reader().eof() ? damage.count : -1;
}

}  // namespace rimo_record
