#include <lumo/protocol/response_lines.h>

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

}  // namespace lumo
