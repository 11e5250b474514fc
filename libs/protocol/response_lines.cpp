#include <lumo/protocol/response_lines.h>

#include <lumo/protocol/encoding.h>

namespace lumo {

bool beginsWith(const std::string& line, const char* text) {
  return line.compare(0, std::char_traits<char>::length(text), text) == 0;
}

ResponseKind responseKind(const std::string& echo, std::size_t lines) {
  if (beginsWith(echo, "BM")) return ResponseKind::LaserOn;
  if (beginsWith(echo, "PP")) return ResponseKind::Parameter;
  // A continuous request is answered twice: its acknowledgement (echo and status), then
  // every scan with the same echo and its time stamp and data below the status.
  if (beginsWith(echo, "G") || (beginsWith(echo, "M") && lines > 2)) {
    return ResponseKind::RangeData;
  }
  if (beginsWith(echo, "M")) return ResponseKind::Acknowledgement;
  return ResponseKind::Other;
}

long timestampOfLine(const char* line, int length) {
  const int characters = length - 1 < kTimestampCharacters ? length - 1 : kTimestampCharacters;
  return decode(line, characters);
}

bool isTimestampLine(const std::string& line) {
  return line.size() == std::size_t{kTimestampCharacters} + 1 &&
         isIntactLine(line.data(), kTimestampCharacters + 1);
}

}  // namespace lumo
