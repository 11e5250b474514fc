// Arbitrary bytes as a log file: read block by block with RimoLogReader, each block's lines
// (with a CR each) pushed into a fresh in-memory connection and read back by
// receiveCaptureData and by transact, once in one piece and once in chunks. The raw bytes
// also go straight into a connection. Checks what must hold for any input: known result
// codes, the bound on the decoded values, and that reading always drains the connection.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <lumo/connection/custom_connection.h>
#include <lumo/log/rimo_log_reader.h>
#include <lumo/protocol/rimo_handler.h>
#include "corpus_files.h"

namespace {

// Whole sample logs fit; larger inputs are not tried.
constexpr std::size_t kMaxInput = 1024 * 1024;

void require(bool condition) {
  if (!condition) std::abort();
}

bool isResult(int result) {
  return result == lumo::NoReply || result == lumo::GxReply || result == lumo::MxReply ||
         result == lumo::MeReply || result == lumo::MxAcknowledge ||
         result == lumo::ChecksumMismatch;
}

// Receives until the connection is empty. Every call must consume at least one byte of a
// non-empty connection, or the player could stall on it.
void receiveAll(lumo::RimoHandler& handler, lumo::CustomConnection& connection) {
  std::vector<long> data;
  long timestamp = 0;
  int scan_count = 0;
  while (connection.size() > 0) {
    const int before = connection.size();
    require(isResult(handler.receiveCaptureData(data, &timestamp, &scan_count)));
    require(data.size() <= lumo::kMaxRangeValues);
    require(connection.size() < before);
  }
}

void exchangeAll(lumo::RimoHandler& handler, lumo::CustomConnection& connection,
                 const std::string& command) {
  std::vector<std::string> lines;
  while (connection.size() > 0) {
    const int before = connection.size();
    int status = 0;
    handler.transact(status, command.c_str(), lumo::kAcceptZero, &lines);
    require(status >= -15 && status <= 255);
    require(connection.size() < before);
  }
  for (const auto& line : lines) require(!line.empty() && line.size() <= 80);
}

// The block pushed at once, then again a piece at a time with a receive after each piece.
void decodeBlock(const std::vector<std::string>& block, std::size_t chunk) {
  std::string bytes;
  for (const auto& line : block) bytes += line + '\r';

  lumo::CustomConnection whole;
  lumo::RimoHandler handler;
  handler.setConnection(&whole);
  whole.addReceiveData(bytes);
  receiveAll(handler, whole);

  lumo::CustomConnection pieces;
  lumo::RimoHandler piecewise;
  piecewise.setConnection(&pieces);
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    pieces.addReceiveData(bytes.substr(at, chunk));
    receiveAll(piecewise, pieces);
  }

  lumo::CustomConnection exchange;
  lumo::RimoHandler commander;
  commander.setConnection(&exchange);
  exchange.addReceiveData(bytes);
  exchangeAll(commander, exchange, block[0].substr(0, 100) + "\r");
  exchange.addReceiveData(bytes);
  exchangeAll(commander, exchange, "PP\r");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::size_t chunk = size > 0 ? 1 + data[0] % 97 : 1;

  int fd = -1;
  const std::string path = rimo_corpus::memoryFile(data, size, fd);
  if (path.empty()) return 0;
  {
    RimoLogReader reader(path);
    std::vector<std::string> block;
    while (!reader.failed()) {
      if (reader.readBlock(block)) decodeBlock(block, chunk);
    }
  }
  close(fd);

  const std::string raw(reinterpret_cast<const char*>(data), size);
  lumo::CustomConnection connection;
  lumo::RimoHandler handler;
  handler.setConnection(&connection);
  connection.addReceiveData(raw);
  receiveAll(handler, connection);
  connection.addReceiveData(raw);
  exchangeAll(handler, connection, "BM\r");
  return 0;
}
