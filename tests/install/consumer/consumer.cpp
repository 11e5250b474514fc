// A program of another project, built against the installed lumo: the sensor controller
// makes its handshake through the in-memory connection and decodes one scan from canned
// responses, as the player does with a log. Prints what it decoded; exits 1 when a value
// is not the one sent.

#include <cstdio>
#include <string>
#include <vector>

#include <lumo/connection/custom_connection.h>
#include <lumo/sensor/dax_ctrl.h>

namespace {

// What the sensor answers to the controller's handshake: laser off, then its parameters.
const char kHandshake[] =
    "QT\n00P\n\n"
    "PP\n00P\n"
    "MODL:DAX-17KQ(Velmar Systems Co.,Ltd.);2\n"
    "DMIN:20;4\n"
    "DMAX:5600;_\n"
    "ARES:1024;\\\n"
    "AMIN:44;7\n"
    "AMAX:725;o\n"
    "AFRT:384;6\n"
    "SCAN:600;e\n"
    "\n";
const char kLaserOn[] = "BM\n00P\n\n";

const int kFirst = 44;
const std::vector<long> kReadings = {1000, 2345, 4095, 5599};
const long kTimestamp = 123456;

// text and its checksum character: the low 6 bits of the byte sum, plus 0x30.
std::string withChecksum(const std::string& text) {
  unsigned sum = 0;
  for (unsigned char ch : text) sum += ch;
  return text + static_cast<char>((sum & 0x3f) + 0x30);
}

// value in `width` characters of 6 bits each, most significant first.
std::string encode(long value, int width) {
  std::string text(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0; --i, value >>= 6) {
    text[static_cast<std::size_t>(i)] = static_cast<char>((value & 0x3f) + 0x30);
  }
  return text;
}

// The answer to "GD0044004701": echo, status, time stamp, one data line.
std::string scanResponse() {
  std::string data;
  for (long reading : kReadings) data += encode(reading, 3);
  return "GD0044004701\n" + withChecksum("99") + "\n" + withChecksum(encode(kTimestamp, 4)) + "\n" +
         withChecksum(data) + "\n\n";
}

}  // namespace

int main() {
  lumo::CustomConnection connection;
  lumo::DaxCtrl sensor;
  sensor.setConnection(&connection);
  connection.addReceiveData(kHandshake);
  if (!sensor.connect("dummy", 115200)) {
    std::fprintf(stderr, "consumer: connect failed: %s\n", sensor.what());
    return 1;
  }
  sensor.setCaptureRange(kFirst, kFirst + static_cast<int>(kReadings.size()) - 1);
  connection.addReceiveData(kLaserOn);
  connection.addReceiveData(scanResponse());

  std::vector<long> data;
  long timestamp = -1;
  const int count = sensor.capture(data, &timestamp);
  std::printf("consumer: %d readings at %ld ms from %s:", count, timestamp,
              sensor.parameter().model.c_str());
  for (std::size_t i = kFirst; i < data.size(); ++i) std::printf(" %ld", data[i]);
  std::printf("\n");

  bool same = count > 0 && timestamp == kTimestamp &&
              data.size() == static_cast<std::size_t>(kFirst) + kReadings.size();
  for (std::size_t i = 0; same && i < kReadings.size(); ++i) {
    same = data[static_cast<std::size_t>(kFirst) + i] == kReadings[i];
  }
  if (!same) {
    std::fprintf(stderr, "consumer: decoded values differ from those sent (%s)\n", sensor.what());
    return 1;
  }
  return 0;
}
