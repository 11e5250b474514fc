/*
 * Drives RimoHandler through its setup commands (connecting and baud rate detection, sensor
 * parameters, laser switching, time stamps, version lines) over in-memory connections and checks
 * what it sends and what it concludes. Bytes reach the handler in two ways: a test queues them
 * beforehand with addReceiveData(), or a scripted sensor queues its answer at the moment the
 * matching command is sent. The tests then compare the return value, the text of what(), the
 * commands sent and the bytes left unread. An error text outlives later successes, so an expected
 * text can stem from an earlier step of the same test.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <lumo/connection/custom_connection.h>
#include <lumo/protocol/rimo_handler.h>
#include "encoder/rimo_encoder.h"

namespace {

using lumo::RimoHandler;
using lumo::SensorParameter;

using lumo::kLaserOff;
using lumo::kLaserOn;
using lumo::kLaserUnknown;

// Builds the wire bytes of a response that has an echo and a status but no payload. The default
// status 0 is the accepting one; the refusal cases pass 1 or 2.
std::string answer(const std::string& echo, int status = 0) {
  return rimo_encoder::wire(rimo_encoder::simpleResponse(echo, status));
}

// The answer of an older-protocol sensor: the echo and a one-character status.
const std::string kOlderProtocolAnswer = "QT\nE\n\n";
// Status 0E: the sensor was still in time-stamp mode.
const std::string kTimestampModeAnswer =
    rimo_encoder::wire({"QT", rimo_encoder::withChecksum("0E")});

// A sensor behind the in-memory connection. It answers each command it is sent from a
// script, but only while the connection runs at the rate the sensor listens at. Bytes
// pushed before a command stand for whatever was already on the line.
class FakeSensor : public lumo::CustomConnection {
 public:
  // Compared with the connection's current rate on each send. Accepting a rate change command does
  // not move it, so after a switch to another rate this sensor stays silent.
  long listens_at = 115200;
  std::map<std::string, std::string> answers;  // command without its CR -> wire bytes
  bool refuses_open = false;
  // Zero refuses nothing in these tests, as no row makes the handler ask for a rate of 0.
  long refused_rate = 0;

  // Commands are kept with their closing CR, unlike the keys of the script, and are recorded even
  // when they get no answer.
  std::vector<std::string> sent;
  // Rates are recorded as they are asked for, so a refused one is listed too.
  std::vector<long> rates;

  // The handler passes this text on when the connection does not open or refuses a rate that is to
  // be probed. A refusal after an accepted rate change command is reported with the handler's own
  // text instead.
  const char* what() const override { return "the port refused."; }

  // The base class is called even for a refusal, and its result is dropped: only the flag decides
  // the outcome. Opening does not go through setBaudrate(), so after a refused open the list of
  // rates is still empty.
  bool connect(const char* device, long baudrate) override {
    lumo::CustomConnection::connect(device, baudrate);
    return !refuses_open;
  }

  // Records first and refuses second. A refused rate never reaches the base class, so the
  // connection stays at the rate it had.
  bool setBaudrate(long baudrate) override {
    rates.push_back(baudrate);
    if (baudrate == refused_rate) return false;
    return lumo::CustomConnection::setBaudrate(baudrate);
  }

  // Records the bytes, then queues the scripted answer, so it is there when the handler starts to
  // read. The look-up works on one call's bytes: a command sent in pieces would match no script
  // entry. A command sent at the wrong rate is recorded but unanswered, which is the silence that
  // rate detection has to cope with.
  int send(const char* data, int count) override {
    const std::string command(data, static_cast<size_t>(count));
    sent.push_back(command);
    // The test for an empty command must come before back(), which is undefined on an empty
    // string.
    if (baudrate() == listens_at && !command.empty() && command.back() == '\r') {
      // The script is keyed without the CR, so "QT\r" is looked up as "QT". A command that is not
      // in the script gets no answer, which is how the tables express an unanswered request.
      const auto found = answers.find(command.substr(0, command.size() - 1));
      // The answer is added behind any bytes still unread, so whatever a test queued earlier is
      // read first.
      if (found != answers.end()) addReceiveData(found->second);
    }
    return lumo::CustomConnection::send(data, count);
  }
};

// The same sensor on a live line: bytes can arrive on their own there.
class LiveSensor : public FakeSensor {
 public:
  // This override is the sole difference from FakeSensor, so any difference in the handler's
  // behaviour between the two comes from the connection reporting itself as live: waiting bytes
  // are dropped before the probe, and the laser counts as off after a connect.
  bool isConnected() const override { return true; }
};

// A connect that succeeds after a silent rate or a foreign echo keeps that failure's text:
// texts are only ever overwritten by the next failure.
struct HandshakeCase {
  const char* name;
  long requested;
  long listens_at;
  std::map<std::string, std::string> answers;
  // Queued before connect() and therefore ahead of the answer to the first probe; empty for a
  // quiet line.
  std::string on_the_line;
  bool result;
  // The text expected after the call, on success as well: "no error." appears only if no step of
  // the connect failed on the way.
  const char* what;
  std::vector<std::string> sent;
  std::vector<long> rates;
  int laser_state;
  // Rows are filled by position, so the two fields with defaults stand last and most rows leave
  // them out. A row that sets refused_rate has to write out refuses_open as well.
  bool refuses_open = false;
  long refused_rate = 0;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the row type. Without it a failing row would be printed as raw bytes.
void PrintTo(const HandshakeCase& row, std::ostream* out) { *out << row.name; }

class Handshake : public testing::TestWithParam<HandshakeCase> {};

// Gives each row its own sensor and handler, so no laser state or error text carries over between
// rows. Comparing the commands and rates as whole lists also catches an extra probe or a needless
// rate change, which the return value alone would not show.
TEST_P(Handshake, DetectsTheRateAndSetsTheRequestedOne) {
  const HandshakeCase& row = GetParam();
  FakeSensor sensor;
  sensor.listens_at = row.listens_at;
  sensor.answers = row.answers;
  sensor.refuses_open = row.refuses_open;
  sensor.refused_rate = row.refused_rate;
  // Has to come before connect(): the point of these bytes is that the first probe finds them
  // already waiting.
  sensor.addReceiveData(row.on_the_line);
  RimoHandler handler;
  handler.setConnection(&sensor);

  EXPECT_EQ(handler.connect("dummy", row.requested), row.result);
  EXPECT_STREQ(handler.what(), row.what);
  EXPECT_EQ(sensor.sent, row.sent);
  EXPECT_EQ(sensor.rates, row.rates);
  EXPECT_EQ(handler.laserState(), row.laser_state);
  // Holds for failed connects too: a leftover byte would be taken for the start of the next
  // response.
  EXPECT_EQ(sensor.size(), 0) << "left unread on the line";
}

const std::string kQt = answer("QT");
// One complete scan: steps 44 to 725 make 725 - 44 + 1 = 682 values, here all 1500. Its echo is
// MD, 0044, 0725, 01, 0 and 00 run together, the "MD0044072501000" that the mismatch text quotes.
const std::string kRunningStream = rimo_encoder::wire(rimo_encoder::scanResponse(
    {"MD", 44, 725, 1, 0, 0}, 1234, std::vector<long>(682, 1500), rimo_encoder::kScanStatus));

// The candidates are 115200, 19200 and 38400, and a requested rate found among them trades places
// with the first. A request for 19200 thus probes 19200, 115200, 38400, while 57600 keeps the
// plain order. If the sensor answers at another rate than the requested one, SS with the rate as
// six digits goes out at the old rate, and the connection follows only after an accepting answer:
// an unanswered SS057600 leaves the rates at {115200}. For 9600 no SS is sent at all. When leaving
// time-stamp mode fails, the search goes on with the next rate.
INSTANTIATE_TEST_SUITE_P(
    Table, Handshake,
    testing::Values(
        // How the player connects: one probe at the first candidate, no rate change.
        HandshakeCase{"FirstRateAnswers",
                      115200,
                      115200,
                      {{"QT", kQt}},
                      "",
                      true,
                      "no error.",
                      {"QT\r"},
                      {115200},
                      kLaserOff},
        HandshakeCase{"Requested19200IsTriedFirst",
                      19200,
                      19200,
                      {{"QT", kQt}},
                      "",
                      true,
                      "no error.",
                      {"QT\r"},
                      {19200},
                      kLaserOff},
        HandshakeCase{"OrderFor19200",
                      19200,
                      38400,
                      {{"QT", kQt}, {"SS019200", answer("SS019200")}},
                      "",
                      true,
                      "baudrate is not detected.",
                      {"QT\r", "QT\r", "QT\r", "SS019200\r"},
                      {19200, 115200, 38400, 19200},
                      kLaserOff},
        HandshakeCase{"OrderFor38400",
                      38400,
                      19200,
                      {{"QT", kQt}, {"SS038400", answer("SS038400")}},
                      "",
                      true,
                      "baudrate is not detected.",
                      {"QT\r", "QT\r", "SS038400\r"},
                      {38400, 19200, 38400},
                      kLaserOff},
        HandshakeCase{"OtherRatesKeepTheOrder",
                      57600,
                      38400,
                      {{"QT", kQt}, {"SS057600", answer("SS057600")}},
                      "",
                      true,
                      "baudrate is not detected.",
                      {"QT\r", "QT\r", "QT\r", "SS057600\r"},
                      {115200, 19200, 38400, 57600},
                      kLaserOff},
        HandshakeCase{"RateChangeAccepted",
                      57600,
                      115200,
                      {{"QT", kQt}, {"SS057600", answer("SS057600")}},
                      "",
                      true,
                      "no error.",
                      {"QT\r", "SS057600\r"},
                      {115200, 57600},
                      kLaserOff},
        HandshakeCase{"RateChangeUnanswered",
                      57600,
                      115200,
                      {{"QT", kQt}},
                      "",
                      false,
                      "SS command fail.",
                      {"QT\r", "SS057600\r"},
                      {115200},
                      kLaserOff},
        HandshakeCase{"RateChangeRefused",
                      57600,
                      115200,
                      {{"QT", kQt}, {"SS057600", answer("SS057600", 1)}},
                      "",
                      false,
                      "SS command fail.",
                      {"QT\r", "SS057600\r"},
                      {115200},
                      kLaserOff},
        HandshakeCase{"UnswitchableRate",
                      9600,
                      115200,
                      {{"QT", kQt}},
                      "",
                      false,
                      "SS command fail.",
                      {"QT\r"},
                      {115200},
                      kLaserOff},
        HandshakeCase{"RateChangeNotAppliedByTheConnection",
                      57600,
                      115200,
                      {{"QT", kQt}, {"SS057600", answer("SS057600")}},
                      "",
                      false,
                      "Baudrate change fail.",
                      {"QT\r", "SS057600\r"},
                      {115200, 57600},
                      kLaserOff,
                      false,
                      57600},
        HandshakeCase{"OlderProtocolSwitched",
                      115200,
                      115200,
                      {{"QT", kOlderProtocolAnswer}, {"RIMO2.0", answer("RIMO2.0")}},
                      "",
                      true,
                      "no error.",
                      {"QT\r", "RIMO2.0\r"},
                      {115200},
                      kLaserUnknown},
        HandshakeCase{"OlderProtocolStaysOld",
                      115200,
                      115200,
                      {{"QT", kOlderProtocolAnswer}},
                      "",
                      false,
                      "RIMO1.1 protocol is not supported. Please update DAX firmware.",
                      {"QT\r", "RIMO2.0\r"},
                      {115200},
                      kLaserUnknown},
        HandshakeCase{"TimestampModeLeft",
                      115200,
                      115200,
                      {{"QT", kTimestampModeAnswer}, {"TM2", answer("TM2")}},
                      "",
                      true,
                      "no error.",
                      {"QT\r", "TM2\r"},
                      {115200},
                      kLaserUnknown},
        HandshakeCase{"TimestampModeNotLeft",
                      115200,
                      115200,
                      {{"QT", kTimestampModeAnswer}},
                      "",
                      false,
                      "baudrate is not detected.",
                      {"QT\r", "TM2\r", "QT\r", "QT\r"},
                      {115200, 19200, 38400},
                      kLaserUnknown},
        // The probe meets the scans of a capture still running: the rest is thrown away.
        HandshakeCase{"ProbeAnsweredByARunningStream",
                      115200,
                      115200,
                      {{"QT", kQt}},
                      kRunningStream,
                      true,
                      "mismatch response: MD0044072501000",
                      {"QT\r"},
                      {115200},
                      kLaserUnknown},
        HandshakeCase{"GarbledEchoStillMeansASensor",
                      115200,
                      115200,
                      {{"QT", "Q#\n00P\n\n"}},
                      "",
                      true,
                      "mismatch response: Q#",
                      {"QT\r"},
                      {115200},
                      kLaserUnknown},
        HandshakeCase{"GarbledStatusIsNoAnswer",
                      115200,
                      115200,
                      {{"QT", "QT\n0\x7fP\n\n"}},
                      "",
                      false,
                      "baudrate is not detected.",
                      {"QT\r", "QT\r", "QT\r"},
                      {115200, 19200, 38400},
                      kLaserUnknown},
        HandshakeCase{"SilenceOnAllRates",
                      115200,
                      115200,
                      {},
                      "",
                      false,
                      "baudrate is not detected.",
                      {"QT\r", "QT\r", "QT\r"},
                      {115200, 19200, 38400},
                      kLaserUnknown},
        HandshakeCase{"ConnectionDoesNotOpen",
                      115200,
                      115200,
                      {{"QT", kQt}},
                      "",
                      false,
                      "the port refused.",
                      {},
                      {},
                      kLaserUnknown,
                      true},
        HandshakeCase{"ConnectionRefusesACandidate",
                      115200,
                      115200,
                      {{"QT", kQt}},
                      "",
                      false,
                      "the port refused.",
                      {},
                      {115200},
                      kLaserUnknown,
                      false,
                      115200}),
    [](const testing::TestParamInfo<HandshakeCase>& instance) { return instance.param.name; });

// Uses the plain in-memory connection, which has no script: the one answer lies ready before the
// probe is sent. It ends its lines with CR where the other answers here use LF, so the handler has
// to accept both.
TEST(Handshake, PlayerConnectsToCannedAnswersAlone) {
  lumo::CustomConnection connection;
  connection.addReceiveData("QT\r00P\r\r");
  RimoHandler handler;
  handler.setConnection(&connection);
  EXPECT_TRUE(handler.connect("dummy", 115200));
  // Read back from the connection, which shows that the handler applied the rate and did not
  // merely accept the argument.
  EXPECT_EQ(connection.baudrate(), 115200);
  EXPECT_EQ(handler.laserState(), kLaserOff);
  EXPECT_EQ(connection.size(), 0);
}

// On a live line, bytes waiting before the probe answer no request: they are dropped, and
// the probe reads its own answer. (Pushed ahead on the in-memory connection, the same bytes
// are read as the answer; see ProbeAnsweredByARunningStream.)
TEST(Handshake, OnALiveLineWhatWaitsBeforeTheProbeIsDropped) {
  LiveSensor sensor;
  sensor.answers = {{"QT", kQt}};
  // The same bytes that make the in-memory probe end with a mismatch text and an unknown laser
  // state.
  sensor.addReceiveData(kRunningStream);
  RimoHandler handler;
  handler.setConnection(&sensor);
  EXPECT_TRUE(handler.connect("dummy", 115200));
  // Any other text would mean that the handler had read the old scan as an answer before dropping
  // it.
  EXPECT_STREQ(handler.what(), "no error.");
  EXPECT_EQ(sensor.sent, std::vector<std::string>{"QT\r"});
  EXPECT_EQ(handler.laserState(), kLaserOff);
  EXPECT_EQ(sensor.size(), 0);
}

// A live sensor has its laser off after the probe, whichever way the probe was answered;
// an "on" kept from before would stop every later scan request from switching it on. The
// in-memory connection has no sensor behind it: there the state follows the answers.
struct ProbePathCase {
  const char* name;
  std::map<std::string, std::string> answers;
  // The state expected after connect() on the in-memory connection. The test switches the laser on
  // first, so kLaserOn here means that the connect left the state alone.
  int laser_in_memory;
};

void PrintTo(const ProbePathCase& row, std::ostream* out) { *out << row.name; }

class ProbePath : public testing::TestWithParam<ProbePathCase> {};

// Runs each row against both kinds of connection with the same script, so that the liveness of the
// line is all that differs.
TEST_P(ProbePath, LeavesTheLaserOffOnALiveLine) {
  LiveSensor live;
  FakeSensor in_memory;
  // The cast gives both list elements the type FakeSensor*. A braced list of a LiveSensor* and a
  // FakeSensor* has no common type to deduce, and the loop would not compile.
  for (FakeSensor* sensor : {static_cast<FakeSensor*>(&live), &in_memory}) {
    const bool is_live = sensor == &live;
    sensor->answers = GetParam().answers;
    // Needed for the switching on below, which comes before the connect; the rows script only what
    // the connect itself asks for.
    sensor->answers["BM"] = answer("BM");
    // The sensor answers only at the rate it listens at, and no connect has set one yet.
    sensor->setBaudrate(115200);
    RimoHandler handler;
    handler.setConnection(sensor);
    // Starting from "on" gives the check its force: from the unknown state, a connect that left
    // the state alone could not be told from one that kept a stale "on".
    ASSERT_TRUE(handler.setLaserOutput(true, false));
    EXPECT_TRUE(handler.connect("dummy", 115200)) << "live " << is_live;
    EXPECT_EQ(handler.laserState(), is_live ? kLaserOff : GetParam().laser_in_memory)
        << "live " << is_live;
    EXPECT_EQ(sensor->size(), 0) << "live " << is_live;
  }
}

// On the in-memory connection only an accepted QT moves the state to off. The other rows still
// connect, by way of a foreign echo, the protocol switch or TM2, but without an accepted QT, so
// the "on" from before stays.
INSTANTIATE_TEST_SUITE_P(
    Table, ProbePath,
    testing::Values(ProbePathCase{"Accepted", {{"QT", kQt}}, kLaserOff},
                    // A stray line comes before the answer, after the probe went out.
                    ProbePathCase{"OtherLineFirst", {{"QT", "x\n" + kQt}}, kLaserOn},
                    ProbePathCase{"OlderProtocol",
                                  {{"QT", kOlderProtocolAnswer}, {"RIMO2.0", answer("RIMO2.0")}},
                                  kLaserOn},
                    ProbePathCase{"TimestampMode",
                                  {{"QT", kTimestampModeAnswer}, {"TM2", answer("TM2")}},
                                  kLaserOn}),
    [](const testing::TestParamInfo<ProbePathCase>& row) { return row.param.name; });

// Connects twice with the same handler and connection. The cut-off answer fails the first attempt
// at its own rate, and the other two rates stay silent; the second attempt must find neither
// leftover bytes nor a state that blocks it.
TEST(Handshake, AFailedConnectLeavesTheHandlerUsable) {
  FakeSensor sensor;
  sensor.answers = {{"QT", "QT\n"}};  // cut off after the echo
  RimoHandler handler;
  handler.setConnection(&sensor);
  EXPECT_FALSE(handler.connect("dummy", 115200));
  EXPECT_STREQ(handler.what(), "baudrate is not detected.");

  sensor.answers = {{"QT", kQt}};
  EXPECT_TRUE(handler.connect("dummy", 115200));
  EXPECT_STREQ(handler.what(), "baudrate is not detected.") << "a success resets nothing";
}

// The commands fall into two groups by their text. connect(), setLaserOutput() and versionLines()
// let "no connection." through, while loadParameter(), sensorTimestamp() and setTimestampMode()
// replace it with their own failure text. The outputs must stay as they were: time keeps its 7 and
// the list stays empty.
TEST(NoConnection, EveryCommandFailsWithoutTouchingAConnection) {
  RimoHandler handler;
  SensorParameter parameter;
  std::vector<std::string> lines;
  long time = 7;
  EXPECT_FALSE(handler.connect("dummy", 115200));
  EXPECT_STREQ(handler.what(), "no connection.");
  EXPECT_FALSE(handler.setLaserOutput(false, false));
  EXPECT_STREQ(handler.what(), "no connection.");
  EXPECT_FALSE(handler.setLaserOutput(true, false));
  EXPECT_STREQ(handler.what(), "no connection.");
  EXPECT_FALSE(handler.versionLines(lines));
  EXPECT_STREQ(handler.what(), "no connection.");
  EXPECT_FALSE(handler.loadParameter(parameter));
  EXPECT_STREQ(handler.what(), "PP fail.");
  EXPECT_FALSE(handler.sensorTimestamp(time));
  EXPECT_STREQ(handler.what(), "TM1 fail.");
  EXPECT_FALSE(handler.setTimestampMode(false));
  EXPECT_STREQ(handler.what(), "TM2 fail.");
  EXPECT_EQ(time, 7);
  EXPECT_TRUE(lines.empty());
}

// loadParameter

SensorParameter sentinel() {
  // Marks a record with values that the canned answer does not contain, so that an overwritten
  // field can be told from one left alone. The fields not named here keep their defaults.
  SensorParameter parameter;
  parameter.model = "untouched";
  parameter.distanceMin = -1;
  parameter.scanRpm = -1;
  return parameter;
}

// Shows that a failed load writes nothing, not even the fields read before the fault. With a bad
// last line the model and the minimum distance 20 have already been parsed; a loader that stored
// values as it went would fail here. The 0 is the default that sentinel() leaves in place.
void expectUntouched(const SensorParameter& parameter) {
  EXPECT_EQ(parameter.model, "untouched");
  EXPECT_EQ(parameter.distanceMin, -1);
  EXPECT_EQ(parameter.distanceMax, 0);
  EXPECT_EQ(parameter.scanRpm, -1);
}

TEST(LoadParameter, ReadsThePlayersCannedAnswer) {
  lumo::CustomConnection connection;
  // Built with CR as the line end, like the canned answer to the probe; the failure table sends
  // the same kind of response with the encoder's default line end.
  connection.addReceiveData(
      rimo_encoder::wire(rimo_encoder::parameterResponse(rimo_encoder::defaultParameter()), '\r'));
  RimoHandler handler;
  handler.setConnection(&connection);
  // Starting from the marked record proves that a success replaces the marks.
  SensorParameter parameter = sentinel();
  ASSERT_TRUE(handler.loadParameter(parameter));
  EXPECT_EQ(parameter.model, "DAX-17KQ(Velmar Systems Co.,Ltd.)");
  EXPECT_EQ(parameter.distanceMin, 20);
  EXPECT_EQ(parameter.distanceMax, 5600);
  EXPECT_EQ(parameter.areaResolution, 1024);
  EXPECT_EQ(parameter.areaMin, 44);
  EXPECT_EQ(parameter.areaMax, 725);
  EXPECT_EQ(parameter.areaFront, 384);
  EXPECT_EQ(parameter.scanRpm, 600);
  EXPECT_STREQ(handler.what(), "no error.");
  EXPECT_EQ(connection.size(), 0);
}

// Ten lines: the echo at index 0, the status at 1 and the eight payload lines at 2 to 9. The
// tables below address lines by these indexes.
std::vector<std::string> parameterLines() {
  return rimo_encoder::parameterResponse(rimo_encoder::defaultParameter());
}

// The index counts from the echo, so the first payload line is 2. It is not checked and must stay
// below 10.
std::vector<std::string> withLine(size_t at, const std::string& line) {
  std::vector<std::string> lines = parameterLines();
  lines[at] = line;
  return lines;
}

struct ParameterCase {
  const char* name;
  std::vector<std::string> response;
  const char* what;
};

void PrintTo(const ParameterCase& row, std::ostream* out) { *out << row.name; }

class LoadParameterFailure : public testing::TestWithParam<ParameterCase> {};

TEST_P(LoadParameterFailure, ReportsAndLeavesTheRecordAlone) {
  lumo::CustomConnection connection;
  connection.addReceiveData(rimo_encoder::wire(GetParam().response));
  RimoHandler handler;
  handler.setConnection(&connection);
  SensorParameter parameter = sentinel();
  EXPECT_FALSE(handler.loadParameter(parameter));
  EXPECT_STREQ(handler.what(), GetParam().what);
  expectUntouched(parameter);
}

// Takes its own copy, so the list passed in keeps its last line.
std::vector<std::string> droppingLast(std::vector<std::string> lines) {
  lines.pop_back();
  return lines;
}

// One payload line too many must fail just as one too few does: the loader wants exactly eight.
std::vector<std::string> addingLine(std::vector<std::string> lines) {
  lines.push_back("XTRA:1;?");
  return lines;
}

// Three kinds of failure have three kinds of text. A refused, foreign or absent answer gives "PP
// fail."; a wrong number of lines or a line too short for key and colon gives "Invalid PP
// response."; a value that is not wholly a number also names its key. A number has to fill the
// space up to the semicolon, or up to the end of the line if there is none: "DMIN:20x;?" is not
// read as 20, and "DMAX:3000W" fails as well.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadParameterFailure,
    testing::Values(
        ParameterCase{"SevenLines", droppingLast(parameterLines()), "Invalid PP response."},
        ParameterCase{"NineLines", addingLine(parameterLines()), "Invalid PP response."},
        ParameterCase{"ShortLine", withLine(5, "AMAX"), "Invalid PP response."},
        // A value that is no decimal number: one flipped bit of "5600" or "1024" makes it so.
        ParameterCase{"LetterForADigit", withLine(4, "DMAX:s600;?"),
                      "Invalid PP response: DMAX is no number."},
        ParameterCase{"FlippedFirstDigit", withLine(5, "ARES:q024;?"),
                      "Invalid PP response: ARES is no number."},
        ParameterCase{"DigitsThenJunk", withLine(3, "DMIN:20x;?"),
                      "Invalid PP response: DMIN is no number."},
        ParameterCase{"GarbledValue", withLine(3, "DMIN:x7;?"),
                      "Invalid PP response: DMIN is no number."},
        ParameterCase{"EmptyValue", withLine(6, "AMIN:;?"),
                      "Invalid PP response: AMIN is no number."},
        ParameterCase{"SignAlone", withLine(8, "AFRT:-;?"),
                      "Invalid PP response: AFRT is no number."},
        ParameterCase{"NoSemicolonAndJunk", withLine(4, "DMAX:3000W"),
                      "Invalid PP response: DMAX is no number."},
        ParameterCase{"LastLine", withLine(9, "SCAN:6OO;?"),
                      "Invalid PP response: SCAN is no number."},
        ParameterCase{"NoPayload", {"PP", "00P"}, "Invalid PP response."},
        ParameterCase{"Refused", {"PP", "01Q"}, "PP fail."},
        ParameterCase{"OtherEcho", {"VV", "00P"}, "PP fail."},
        ParameterCase{"Silence", {}, "PP fail."}),
    [](const testing::TestParamInfo<ParameterCase>& instance) { return instance.param.name; });

// The counterpart to the failure table: odd lines that are still accepted, and the value each one
// yields.
TEST(LoadParameter, TakesLinesByPositionAndTheirNumbers) {
  struct Row {
    const char* name;
    size_t line;
    std::string text;
    std::string model;
    int distance_min;
  };
  // Values start after the five characters of key and colon, and the key itself is not compared,
  // so "XXXX:77;?" in the minimum distance's place yields 77. The model loses its last two
  // characters if it is longer than two: "abc" becomes "a", while "ab" stays whole. A number
  // beyond the range of int is held at INT_MAX rather than refused.
  const Row rows[] = {
      {"ModelWithoutChecksum", 2, "MODL:ab", "ab", 20},
      {"ModelCutByTwo", 2, "MODL:abc", "a", 20},
      {"EmptyModel", 2, "MODL:", "", 20},
      {"KeyNotCompared", 3, "XXXX:77;?", "DAX-17KQ(Velmar Systems Co.,Ltd.)", 77},
      {"WithoutSemicolonAndChecksum", 3, "DMIN:35", "DAX-17KQ(Velmar Systems Co.,Ltd.)", 35},
      {"NegativeValue", 3, "DMIN:-5;?", "DAX-17KQ(Velmar Systems Co.,Ltd.)", -5},
      {"ValueTooLarge", 3, "DMIN:99999999999;?", "DAX-17KQ(Velmar Systems Co.,Ltd.)", INT_MAX},
  };
  for (const Row& row : rows) {
    lumo::CustomConnection connection;
    connection.addReceiveData(rimo_encoder::wire(withLine(row.line, row.text)));
    RimoHandler handler;
    handler.setConnection(&connection);
    SensorParameter parameter;
    ASSERT_TRUE(handler.loadParameter(parameter)) << row.name << ": " << handler.what();
    EXPECT_EQ(parameter.model, row.model) << row.name;
    EXPECT_EQ(parameter.distanceMin, row.distance_min) << row.name;
    // Comes from the last payload line, so it shows that an odd line earlier on did not upset the
    // reading of those after it.
    EXPECT_EQ(parameter.scanRpm, 600) << row.name;
  }
}

// Both responses are queued at once. The failing call has to take the whole of the first one off
// the line, or the second call would begin in the middle of it.
TEST(LoadParameter, AGarbledAnswerIsFollowedByAGoodOne) {
  lumo::CustomConnection connection;
  connection.addReceiveData(rimo_encoder::wire(droppingLast(parameterLines())));
  connection.addReceiveData(rimo_encoder::wire(parameterLines()));
  RimoHandler handler;
  handler.setConnection(&connection);
  SensorParameter parameter = sentinel();
  EXPECT_FALSE(handler.loadParameter(parameter));
  expectUntouched(parameter);
  EXPECT_TRUE(handler.loadParameter(parameter));
  EXPECT_EQ(parameter.areaMax, 725);
  // The second load succeeded, and a success does not reset the text of the failure before it.
  EXPECT_STREQ(handler.what(), "Invalid PP response.");
}

// setLaserOutput

class Laser : public testing::Test {
 protected:
  // Sets the rate by hand, since these tests never connect and the sensor answers only at its own
  // rate. That call is then removed from the record. The handler starts with the laser state
  // unknown.
  Laser() {
    sensor_.answers = {{"BM", answer("BM")}, {"QT", kQt}};
    sensor_.setBaudrate(115200);
    sensor_.rates.clear();
    handler_.setConnection(&sensor_);
  }
  // Declared before the handler, so it is destroyed after it: the handler has been given its
  // address.
  FakeSensor sensor_;
  RimoHandler handler_;
};

// The second call returns true without sending, because the handler already counts the laser as
// on. Forcing skips that shortcut and sends BM again.
TEST_F(Laser, OnIsSentOnceUnlessForced) {
  EXPECT_TRUE(handler_.setLaserOutput(true, false));
  EXPECT_EQ(handler_.laserState(), kLaserOn);
  EXPECT_TRUE(handler_.setLaserOutput(true, false));
  EXPECT_EQ(sensor_.sent, std::vector<std::string>{"BM\r"});
  EXPECT_TRUE(handler_.setLaserOutput(true, true));
  EXPECT_EQ(sensor_.sent, (std::vector<std::string>{"BM\r", "BM\r"}));
  EXPECT_EQ(sensor_.size(), 0);
}

TEST_F(Laser, OffFromAnUnknownStateSendsTwiceAndReadsOneAnswer) {
  EXPECT_TRUE(handler_.setLaserOutput(false, false));
  EXPECT_EQ(sensor_.sent, (std::vector<std::string>{"QT\r", "QT\r"}));
  EXPECT_EQ(handler_.laserState(), kLaserOff);
  sensor_.clear();
  EXPECT_TRUE(handler_.setLaserOutput(false, false));
  EXPECT_EQ(sensor_.sent.size(), 2u) << "already off: nothing sent";
}

// The sensor answers both laser-off commands; the second answer must not stay on the line,
// or the next exchange reads it in place of its own.
TEST_F(Laser, OffLeavesNoAnswerForTheNextExchange) {
  EXPECT_TRUE(handler_.setLaserOutput(false, false));
  EXPECT_EQ(sensor_.size(), 0);
  // If the second QT answer were still waiting, this request would read it in place of the BM
  // answer and fail.
  EXPECT_TRUE(handler_.setLaserOutput(true, false));
  EXPECT_EQ(handler_.laserState(), kLaserOn);
}

// Of what follows the first answer, only an answer to the second "QT" is taken: on the
// in-memory connection the caller may have queued the answer to its next request there.
TEST(LaserOff, LeavesTheAnswerQueuedForTheNextRequest) {
  // The plain connection answers nothing by itself, so there is just one QT answer for the two QT
  // commands sent. Whatever follows it belongs to the next request, and the handler has to look at
  // it without using it up.
  struct Row {
    const char* name;
    std::string queued;
    std::function<bool(RimoHandler&)> next;
  };
  const Row rows[] = {
      {"LaserOn", answer("BM"), [](RimoHandler& h) { return h.setLaserOutput(true, false); }},
      {"Version", rimo_encoder::wire({"VV", "00P", "VEND:Velmar;?"}),
       [](RimoHandler& h) {
         std::vector<std::string> lines;
         // The list holds the payload alone, without echo and status.
         return h.versionLines(lines) && lines == std::vector<std::string>{"VEND:Velmar;?"};
       }},
  };
  for (const Row& row : rows) {
    lumo::CustomConnection connection;
    connection.addReceiveData("QT\r00P\r\r");  // the player's canned answer, once
    connection.addReceiveData(row.queued);
    RimoHandler handler;
    handler.setConnection(&connection);
    EXPECT_TRUE(handler.setLaserOutput(false, false)) << row.name;
    // The exact byte count shows that the queued answer is whole, not merely that something is
    // left.
    EXPECT_EQ(connection.size(), static_cast<int>(row.queued.size())) << row.name;
    EXPECT_TRUE(row.next(handler)) << row.name << ": " << handler.what();
  }
}

// While endless scans run, switching off sends a single QT and returns without reading, since the
// capture's reader will meet the answer among the scans. For the same reason the state stays on:
// no answer has confirmed the change yet.
TEST_F(Laser, OffDuringAContinuousCaptureOnlySends) {
  // An accepted request for endless scans leaves the stream running.
  sensor_.addReceiveData(rimo_encoder::wire(rimo_encoder::acknowledge({"MD", 44, 725, 1, 0, 0})));
  std::vector<long> data;
  // Reading the acknowledgement is what puts the handler into the running capture. The last 0 in
  // the request stands for scans without end, so moreScans() has to be true before the laser call
  // means anything.
  ASSERT_EQ(handler_.receiveCaptureData(data, nullptr, nullptr), lumo::MxAcknowledge);
  ASSERT_TRUE(handler_.moreScans());
  EXPECT_TRUE(handler_.setLaserOutput(false, false));
  EXPECT_EQ(sensor_.sent, std::vector<std::string>{"QT\r"});
  EXPECT_EQ(sensor_.size(), static_cast<int>(kQt.size())) << "left for the capture to read";
  EXPECT_EQ(handler_.laserState(), kLaserOn);
}

// A refused BM sets its own text, a refused QT sets none and so leaves "BM fail." standing, and
// silence sets "response timeout." from the exchange itself. None of the refusals may move the
// laser state away from unknown.
TEST_F(Laser, RefusalsReport) {
  sensor_.answers = {{"BM", answer("BM", 2)}, {"QT", answer("QT", 1)}};
  EXPECT_FALSE(handler_.setLaserOutput(true, false));
  EXPECT_STREQ(handler_.what(), "BM fail.");
  EXPECT_EQ(handler_.laserState(), kLaserUnknown);
  // Drops any answer still unread, so the next command starts on an empty line.
  sensor_.clear();
  EXPECT_FALSE(handler_.setLaserOutput(false, false));
  EXPECT_STREQ(handler_.what(), "BM fail.") << "a refused QT keeps the exchange's text";
  EXPECT_EQ(handler_.laserState(), kLaserUnknown);
  sensor_.clear();
  sensor_.answers.clear();
  EXPECT_FALSE(handler_.setLaserOutput(false, false));
  EXPECT_STREQ(handler_.what(), "response timeout.");
}

// Time stamps and version

struct TimestampCase {
  const char* name;
  std::vector<std::string> response;
  bool result;
  // The value expected after the call. The test starts from -7, so -7 in a failing row means that
  // the output was not written.
  long time;
  const char* what;
};

void PrintTo(const TimestampCase& row, std::ostream* out) { *out << row.name; }

class SensorTimestamp : public testing::TestWithParam<TimestampCase> {};

TEST_P(SensorTimestamp, ReadsOneLineOfFourCharactersAndAChecksum) {
  const TimestampCase& row = GetParam();
  lumo::CustomConnection connection;
  connection.addReceiveData(rimo_encoder::wire(row.response));
  RimoHandler handler;
  handler.setConnection(&connection);
  long time = -7;
  EXPECT_EQ(handler.sensorTimestamp(time), row.result);
  EXPECT_EQ(time, row.time);
  EXPECT_STREQ(handler.what(), row.what);
}

// The payload has to be one line of exactly five characters: four for the value and one for a
// checksum that is not compared, so "0001!" yields 1. The value is not in decimal digits, or
// 1234567 would not fit into four characters. A wrong length or number of lines is a mismatch,
// whereas a refusal or silence gives "TM1 fail."
INSTANTIATE_TEST_SUITE_P(
    Table, SensorTimestamp,
    testing::Values(
        TimestampCase{"FiveZeros", {"TM1", "00P", "00000"}, true, 0, "no error."},
        TimestampCase{"Encoded",
                      {"TM1", "00P", rimo_encoder::withChecksum(rimo_encoder::encode(1234567, 4))},
                      true,
                      1234567,
                      "no error."},
        TimestampCase{"ChecksumNotChecked", {"TM1", "00P", "0001!"}, true, 1, "no error."},
        TimestampCase{"FourCharacters", {"TM1", "00P", "0000"}, false, -7, "response mismatch."},
        TimestampCase{"SixCharacters", {"TM1", "00P", "000000"}, false, -7, "response mismatch."},
        TimestampCase{
            "TwoLines", {"TM1", "00P", "00000", "00000"}, false, -7, "response mismatch."},
        TimestampCase{"NoLine", {"TM1", "00P"}, false, -7, "response mismatch."},
        TimestampCase{"Refused", {"TM1", "01Q", "00000"}, false, -7, "TM1 fail."},
        TimestampCase{"Silence", {}, false, -7, "TM1 fail."}),
    [](const testing::TestParamInfo<TimestampCase>& instance) { return instance.param.name; });

TEST(TimestampMode, EntersWithTM0AndLeavesWithTM2) {
  FakeSensor sensor;
  sensor.setBaudrate(115200);
  sensor.answers = {{"TM0", answer("TM0")}, {"TM2", answer("TM2")}, {"BM", answer("BM")}};
  RimoHandler handler;
  handler.setConnection(&sensor);
  ASSERT_TRUE(handler.setLaserOutput(true, false));
  EXPECT_TRUE(handler.setTimestampMode(true));
  EXPECT_EQ(handler.laserState(), kLaserOff);
  // Sends BM again although it was sent before: entering the mode has set the state to off.
  // Without this step the check after leaving could not show that the state is kept.
  ASSERT_TRUE(handler.setLaserOutput(true, false));
  EXPECT_TRUE(handler.setTimestampMode(false));
  EXPECT_EQ(handler.laserState(), kLaserOn) << "leaving the mode changes nothing";
  EXPECT_EQ(sensor.sent, (std::vector<std::string>{"BM\r", "TM0\r", "BM\r", "TM2\r"}));
  EXPECT_STREQ(handler.what(), "no error.");
}

TEST(TimestampMode, RefusalsNameTheCommand) {
  FakeSensor sensor;
  sensor.setBaudrate(115200);
  sensor.answers = {{"TM0", answer("TM0", 1)}, {"TM2", answer("TM2", 1)}};
  RimoHandler handler;
  handler.setConnection(&sensor);
  EXPECT_FALSE(handler.setTimestampMode(true));
  EXPECT_STREQ(handler.what(), "TM1 fail.");
  // The state becomes off only when entering the mode is accepted; a refusal leaves it as it was.
  EXPECT_EQ(handler.laserState(), kLaserUnknown);
  EXPECT_FALSE(handler.setTimestampMode(false));
  EXPECT_STREQ(handler.what(), "TM2 fail.");
}

TEST(VersionLines, AppendsThePayload) {
  lumo::CustomConnection connection;
  connection.addReceiveData(
      rimo_encoder::wire({"VV", "00P", "VEND:Velmar;?", "PROD:DAX-17KQ;?", "FIRM:2.0;?"}));
  RimoHandler handler;
  handler.setConnection(&connection);
  // An entry from before the call, to show that the payload is added behind it and that the list
  // is not cleared.
  std::vector<std::string> lines{"kept"};
  EXPECT_TRUE(handler.versionLines(lines));
  EXPECT_EQ(lines,
            (std::vector<std::string>{"kept", "VEND:Velmar;?", "PROD:DAX-17KQ;?", "FIRM:2.0;?"}));
}

// Uses one handler throughout, so each expected text also depends on the steps before it. The line
// must be empty again after each failure, or the next call would read what the last one left.
TEST(VersionLines, FailuresKeepTheExchangesText) {
  lumo::CustomConnection connection;
  RimoHandler handler;
  handler.setConnection(&connection);
  std::vector<std::string> lines;
  EXPECT_FALSE(handler.versionLines(lines));
  EXPECT_STREQ(handler.what(), "response timeout.");
  connection.addReceiveData(rimo_encoder::wire({"VV", "01Q", "VEND:x;?"}));
  EXPECT_FALSE(handler.versionLines(lines));
  // Still the text of the first call: a refused status makes the call fail but sets no text of its
  // own.
  EXPECT_STREQ(handler.what(), "response timeout.");
  connection.addReceiveData(rimo_encoder::wire({"PP", "00P"}));
  EXPECT_FALSE(handler.versionLines(lines));
  // An echo of another command does set a text, and it quotes the echo that was received.
  EXPECT_STREQ(handler.what(), "mismatch response: PP");
}

}  // namespace
