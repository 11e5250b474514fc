#pragma once

namespace lumo {

// What receiveCaptureData made of one range-data response.
enum ReceiveResult {
  NoReply = 0,           // nothing, an invalid echo, or a "QT" echo
  GxReply = 2,           // a GD or GS scan
  MxReply = 4,           // an MD or MS scan
  MeReply = 6,           // an ME scan
  MxAcknowledge = 7,     // an accepted MD or MS request; no scan in it
  ChecksumMismatch = 8,  // a line failed its checksum, or the echo was none of the above
};

}  // namespace lumo
