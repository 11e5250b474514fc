// The handler's framing: the command exchange, its status parsing and error texts, and
// the behaviour without a connection.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <lumo/connection/custom_connection.h>
#include <lumo/protocol/rimo_handler.h>
#include "encoder/rimo_encoder.h"
#include "recording_connection.h"

namespace {

// The lists of accepted statuses end with -1. That value is the terminator and is not itself
// matched, so a status of -1, the one given for a timeout or an unreadable status line, is refused
// with this list.
const signed char kAcceptZero[] = {0, -1};
// With the terminator first, even a status of 0 is refused.
const signed char kAcceptNothing[] = {-1};
// Two entries show that matching is not tied to 0 or to a list of length one.
const signed char kAcceptTwoOrZero[] = {2, 0, -1};

// One command and its canned answer, with everything transact reports back: return value, status,
// error text and payload.
struct ExchangeCase {
  const char* name;
  std::string command;
  std::string wire;  // what the sensor answers
  const signed char* accepted;
  // True just when the status is found in accepted. A refused status gives false but still reports
  // the parsed number.
  bool result;
  // The number parsed from the status line, or -1 when the response timed out, or -2 when the echo
  // differs from the command.
  int status;
  std::string error;  // "no error." when the exchange leaves the text alone
  // Payload only: the echo, the status line and the closing empty line are left out, while each
  // line keeps its trailing checksum character.
  std::vector<std::string> lines;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in place
// of a dump of the struct's bytes.
void PrintTo(const ExchangeCase& row, std::ostream* out) { *out << row.name; }

// GoogleTest builds a new fixture for each row, which matters because the handler's error text
// outlasts an exchange.
class TransactTest : public testing::TestWithParam<ExchangeCase> {
 protected:
  void SetUp() override { handler_.setConnection(&connection_); }

  // Declared before handler_ and so destroyed after it; the handler keeps a plain pointer to this
  // object.
  lumo::CustomConnection connection_;
  lumo::RimoHandler handler_;
};

TEST_P(TransactTest, ExchangesOneCommand) {
  const ExchangeCase& c = GetParam();
  // The answer is queued before the command goes out, so transact must not throw away waiting
  // input when it starts.
  connection_.addReceiveData(c.wire);
  // No row expects 12345, so a path that forgets to write the status fails.
  int status = 12345;
  std::vector<std::string> lines;
  EXPECT_EQ(handler_.transact(status, c.command.c_str(), c.accepted, &lines), c.result);
  EXPECT_EQ(status, c.status);
  EXPECT_STREQ(handler_.what(), c.error.c_str());
  EXPECT_EQ(lines, c.lines);
}

// Fixes the line end to a carriage return, as in most of the literal rows.
std::string wire(const std::vector<std::string>& lines) { return rimo_encoder::wire(lines, '\r'); }

const std::string kPlayerParameterWire =
    wire(rimo_encoder::parameterResponse(rimo_encoder::defaultParameter()));
// Skips the echo and the status line, which transact consumes itself; the response must therefore
// have at least two lines. The lambda runs during static initialization, before main.
const std::vector<std::string> kPlayerParameterLines = [] {
  auto lines = rimo_encoder::parameterResponse(rimo_encoder::defaultParameter());
  return std::vector<std::string>(lines.begin() + 2, lines.end());
}();
// Ninety characters plus the line end, ten more than the 80 at which a read line is cut.
const std::string kLongCommand = std::string(90, 'A') + "\r";

// The rows separate three kinds of failure. A well-formed but unaccepted status returns false and
// leaves the text alone: "02R" gives status 2 and "no error.". A wrong echo gives -2 and quotes
// what was read, even when that is empty. Silence before the status line gives -1 and the timeout
// text. Silence after it is a normal end: in PayloadEndedBySilence the unfinished "PROD:z;w" is
// still delivered and the result is true.
INSTANTIATE_TEST_SUITE_P(
    Responses, TransactTest,
    testing::Values(
        ExchangeCase{"Accepted", "BM\r", "BM\r00P\r\r", kAcceptZero, true, 0, "no error.", {}},
        ExchangeCase{
            "RefusedStatus", "BM\r", "BM\r02R\r\r", kAcceptZero, false, 2, "no error.", {}},
        ExchangeCase{"StatusInALongerList",
                     "BM\r",
                     "BM\r02R\r\r",
                     kAcceptTwoOrZero,
                     true,
                     2,
                     "no error.",
                     {}},
        ExchangeCase{"ListThatAcceptsNothing",
                     "BM\r",
                     "BM\r00P\r\r",
                     kAcceptNothing,
                     false,
                     0,
                     "no error.",
                     {}},
        ExchangeCase{"OtherEcho",
                     "BM\r",
                     "QT\r00P\r\r",
                     kAcceptZero,
                     false,
                     -2,
                     "mismatch response: QT",
                     {}},
        ExchangeCase{"EchoWithExtraCharacter",
                     "BM\r",
                     "BMX\r00P\r\r",
                     kAcceptZero,
                     false,
                     -2,
                     "mismatch response: BMX",
                     {}},
        ExchangeCase{
            "EmptyEcho", "BM\r", "\r00P\r\r", kAcceptZero, false, -2, "mismatch response: ", {}},
        // readline cuts the echo at 80 characters, so it can never match a longer command.
        ExchangeCase{"EchoLongerThanALine",
                     kLongCommand,
                     kLongCommand + "00P\r\r",
                     kAcceptZero,
                     false,
                     -2,
                     "mismatch response: " + std::string(80, 'A'),
                     {}},
        ExchangeCase{"NothingToRead", "BM\r", "", kAcceptZero, false, -1, "response timeout.", {}},
        ExchangeCase{"EchoOnly", "BM\r", "BM\r", kAcceptZero, false, -1, "response timeout.", {}},
        ExchangeCase{"PayloadLines",
                     "PP\r",
                     "PP\r00P\rDMIN:20;4\r\r",
                     kAcceptZero,
                     true,
                     0,
                     "no error.",
                     {"DMIN:20;4"}},
        ExchangeCase{"PlayerParameterResponse", "PP\r", kPlayerParameterWire, kAcceptZero, true, 0,
                     "no error.", kPlayerParameterLines},
        ExchangeCase{
            "PlayerLaserOffResponse", "QT\r", "QT\r00P\r\r", kAcceptZero, true, 0, "no error.", {}},
        ExchangeCase{"PayloadEndedBySilence",
                     "VV\r",
                     "VV\r00P\rVEND:x;y\rPROD:z;w",
                     kAcceptZero,
                     true,
                     0,
                     "no error.",
                     {"VEND:x;y", "PROD:z;w"}},
        ExchangeCase{"LineFeedEnds",
                     "PP\r",
                     "PP\n00P\nDMIN:20;4\n\n",
                     kAcceptZero,
                     true,
                     0,
                     "no error.",
                     {"DMIN:20;4"}},
        ExchangeCase{"PayloadChecksumsAreNotChecked",
                     "PP\r",
                     "PP\r00P\rDMIN:20;X\r\r",
                     kAcceptZero,
                     true,
                     0,
                     "no error.",
                     {"DMIN:20;X"}}),
    [](const testing::TestParamInfo<ExchangeCase>& instance) { return instance.param.name; });

// The status line is two hexadecimal characters and a checksum that is not checked; an
// older-protocol sensor answers with one character, read as a negative status.
struct StatusCase {
  const char* name;
  // Given without its line end. The test puts the echo in front and two carriage returns behind,
  // the second forming the empty line that closes the response.
  std::string line;
  int status;
};
void PrintTo(const StatusCase& row, std::ostream* out) { *out << row.name; }

class StatusLineTest : public testing::TestWithParam<StatusCase> {};

TEST_P(StatusLineTest, ParsesTheStatus) {
  const StatusCase& c = GetParam();
  lumo::CustomConnection connection;
  lumo::RimoHandler handler;
  handler.setConnection(&connection);
  connection.addReceiveData("QT\r" + c.line + "\r\r");
  int status = 12345;
  // The list accepts only 0, so the result has to be true for rows with status 0 and false for the
  // others.
  EXPECT_EQ(handler.transact(status, "QT\r", kAcceptZero), c.status == 0);
  EXPECT_EQ(status, c.status);
  // Even an unreadable status line leaves the error text alone; only the status of -1 tells of it.
  EXPECT_STREQ(handler.what(), "no error.");
}

// Only lines of three characters or one character are read. With three, the first two are
// hexadecimal: "10?" gives 1 * 16 + 0 = 16. With one, the digit is negated: "E" gives -14, and "0"
// stays 0 and is accepted. Other lengths and non-digits give -1. SignedText and BlankFirst cover
// input that strtol would take, as it skips blanks and allows a sign, so both characters must be
// checked as digits.
INSTANTIATE_TEST_SUITE_P(
    Statuses, StatusLineTest,
    testing::Values(StatusCase{"Zero", "00P", 0}, StatusCase{"HexE", "0E?", 14},
                    StatusCase{"HexLowercase", "0e?", 14}, StatusCase{"Ten", "10?", 16},
                    StatusCase{"NinetyNine", "99b", 0x99}, StatusCase{"ChecksumIgnored", "00Z", 0},
                    StatusCase{"OneCharacterE", "E", -14}, StatusCase{"OneCharacterZero", "0", 0},
                    // Garbage never reads as the accepted 0.
                    StatusCase{"NotHexadecimal", "ZZP", -1},
                    StatusCase{"HalfHexadecimal", "0ZP", -1}, StatusCase{"SignedText", "-0P", -1},
                    StatusCase{"BlankFirst", " 0P", -1}, StatusCase{"OneCharacterNotHex", "Z", -1},
                    StatusCase{"TwoCharacters", "00", -1},
                    StatusCase{"FourCharacters", "000P", -1}),
    [](const testing::TestParamInfo<StatusCase>& instance) { return instance.param.name; });

TEST(TransactFramingTest, SendsTheWholeCommandOnceThenReadsWithTheFramingTimeouts) {
  RecordingConnection connection;
  lumo::RimoHandler handler;
  handler.setConnection(&connection);
  connection.addReceiveData("PP\r00P\rDMIN:20;4\r\r");
  int status = 0;
  // ASSERT rather than EXPECT, because the iterator arithmetic below needs at least three recorded
  // timeouts.
  ASSERT_TRUE(handler.transact(status, "PP\r", kAcceptZero));

  // A single element means the command went out in one send call, neither split nor repeated.
  EXPECT_EQ(connection.sent, std::vector<std::string>{"PP\r"});
  // The echo may take a second per byte; everything after it 100 ms per byte.
  const std::vector<int> echo(connection.byte_timeouts.begin(),
                              connection.byte_timeouts.begin() + 3);
  // The echo "PP\r" is three bytes, so the entries from the fourth on belong to the status line,
  // the payload and the closing empty line.
  const std::vector<int> rest(connection.byte_timeouts.begin() + 3, connection.byte_timeouts.end());
  EXPECT_EQ(echo, std::vector<int>(3, 1000));
  EXPECT_EQ(rest, std::vector<int>(connection.byte_timeouts.size() - 3, 100));
  // Nothing is left over: the closing empty line was consumed too.
  EXPECT_EQ(connection.size(), 0);
}

TEST(TransactFramingTest, EchoTimeoutIsOneSecondPerByte) {
  RecordingConnection connection;
  lumo::RimoHandler handler;
  handler.setConnection(&connection);
  int status = 0;
  EXPECT_FALSE(handler.transact(status, "BM\r", kAcceptZero));
  // One entry means that the first silent read ends the exchange, with no second try.
  EXPECT_EQ(connection.silent_timeouts, std::vector<int>{1000});
}

TEST(TransactFramingTest, StopsAtTheClosingEmptyLine) {
  lumo::CustomConnection connection;
  lumo::RimoHandler handler;
  handler.setConnection(&connection);
  // Two complete responses wait at once. Had the first exchange read past its empty line, the
  // second would find its echo gone.
  connection.addReceiveData("BM\r00P\r\rQT\r00P\r\r");
  int status = -5;
  ASSERT_TRUE(handler.transact(status, "BM\r", kAcceptZero));
  ASSERT_TRUE(handler.transact(status, "QT\r", kAcceptZero));
  EXPECT_EQ(connection.size(), 0);
}

// A response whose status line is empty has already ended; the response behind it must
// stay for the next exchange instead of being read as payload.
TEST(TransactFramingTest, EmptyStatusLineEndsTheResponse) {
  lumo::CustomConnection connection;
  lumo::RimoHandler handler;
  handler.setConnection(&connection);
  connection.addReceiveData("BM\r\rQT\r00P\r\r");
  int status = 0;
  std::vector<std::string> lines;
  EXPECT_FALSE(handler.transact(status, "BM\r", kAcceptZero, &lines));
  EXPECT_EQ(status, -1);
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(handler.transact(status, "QT\r", kAcceptZero));
  EXPECT_EQ(status, 0);
}

TEST(TransactFramingTest, WithoutALinesVectorThePayloadIsStillConsumed) {
  lumo::CustomConnection connection;
  lumo::RimoHandler handler;
  handler.setConnection(&connection);
  // If the payload stayed unread without a vector to hold it, the next exchange would take a
  // parameter line for its echo and fail with -2.
  connection.addReceiveData(kPlayerParameterWire + "BM\r00P\r\r");
  int status = -5;
  EXPECT_TRUE(handler.transact(status, "PP\r", kAcceptZero, nullptr));
  EXPECT_TRUE(handler.transact(status, "BM\r", kAcceptZero));
}

// A success does not reset what(), so callers must judge an exchange by its return value and not
// by the text.
TEST(TransactFramingTest, ErrorTextSurvivesLaterSuccess) {
  lumo::CustomConnection connection;
  lumo::RimoHandler handler;
  handler.setConnection(&connection);
  int status = 0;
  // Nothing is queued yet, so this exchange times out and sets the text.
  EXPECT_FALSE(handler.transact(status, "BM\r", kAcceptZero));
  connection.addReceiveData("BM\r00P\r\r");
  EXPECT_TRUE(handler.transact(status, "BM\r", kAcceptZero));
  EXPECT_STREQ(handler.what(), "response timeout.");
}

// A line that answers and then never stops talking: once `answer` is read, every receive
// that finds nothing waits `pause_msec` and gets `babble` again.
class BabblingConnection : public lumo::CustomConnection {
 public:
  BabblingConnection(const std::string& answer, std::string babble, int pause_msec)
      : babble_(std::move(babble)), pause_msec_(pause_msec) {
    addReceiveData(answer);
  }

  // Refills only when the queue is empty, so the answer is read out first and no receive ever
  // meets silence. The sleep ignores timeout; a pause has to stay below the 100 ms allowed per
  // byte to stand for a byte that arrives in time.
  int receive(char* buffer, int count, int timeout) override {
    if (size() == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_msec_));
      addReceiveData(babble_);
    }
    return lumo::CustomConnection::receive(buffer, count, timeout);
  }

 private:
  std::string babble_;
  int pause_msec_;
};

struct BabbleCase {
  const char* name;
  std::string answer;
  // Appended whole each time the queue runs empty, so it may be a full line or a single byte.
  std::string babble;
  int pause_msec;
};

void PrintTo(const BabbleCase& row, std::ostream* out) { *out << row.name; }

class TransactOnABabblingLine : public testing::TestWithParam<BabbleCase> {};

// A response that never ends is no response: the exchange gives up after a few seconds
// with the text of a silent line, instead of reading for as long as bytes come.
TEST_P(TransactOnABabblingLine, GivesUpAsOnSilence) {
  BabblingConnection connection(GetParam().answer, GetParam().babble, GetParam().pause_msec);
  lumo::RimoHandler handler;
  handler.setConnection(&connection);
  int status = 12345;
  // Starts as the opposite of the expected value, so the check below proves that transact returned
  // false.
  bool result = true;
  // The future of a packaged_task does not block in its destructor, unlike one from std::async, so
  // the wait below can really give up.
  std::packaged_task<void()> exchange(
      [&] { result = handler.transact(status, "VV\r", kAcceptZero, nullptr); });
  std::future<void> done = exchange.get_future();
  std::thread runner(std::move(exchange));
  if (done.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
    // A stuck exchange cannot be joined, and its thread still uses this test's locals. Returning
    // would destroy them, and destroying a joinable std::thread calls std::terminate, so the whole
    // process ends here with a message.
    std::fprintf(stderr, "transact did not return within 15 s\n");
    std::_Exit(1);
  }
  // Joining comes before the checks, since result and status are written by the other thread.
  runner.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(status, -1);
  EXPECT_STREQ(handler.what(), "response timeout.");
}

// At 90 ms a byte the 100 ms timeout never fires, and filling one 80-character line takes 80 * 90
// ms = 7.2 s, so a limit per byte or per line is not enough. The first row sends complete lines
// that are never empty, so the closing line never comes. The last stalls within the status line,
// which must count as a timeout and not as a malformed status.
INSTANTIATE_TEST_SUITE_P(
    Lines, TransactOnABabblingLine,
    testing::Values(BabbleCase{"EndlessPayloadLines", "VV\n00P\n", "VEND:x;y\n", 1},
                    BabbleCase{"OneByteEvery90ms", "VV\n00P\nVEND:", "x", 90},
                    BabbleCase{"StatusLineThatNeverEnds", "VV\n0", "0", 90}),
    [](const testing::TestParamInfo<BabbleCase>& row) { return row.param.name; });

TEST(RimoHandlerTest, NewHandlerHasNoConnectionAndNoError) {
  lumo::RimoHandler handler;
  EXPECT_EQ(handler.connection(), nullptr);
  // The starting text, by which the other tests recognize an exchange that reported no error.
  EXPECT_STREQ(handler.what(), "no error.");
  EXPECT_EQ(handler.laserState(), 0);
  EXPECT_FALSE(handler.moreScans());
}

TEST(RimoHandlerTest, SetConnectionReplacesTheConnection) {
  lumo::CustomConnection first;
  lumo::CustomConnection second;
  lumo::RimoHandler handler;
  handler.setConnection(&first);
  EXPECT_EQ(handler.connection(), &first);
  handler.setConnection(&second);
  EXPECT_EQ(handler.connection(), &second);
  second.addReceiveData("xy");
  char buffer[4] = {};
  // Asks for four bytes with two waiting and a timeout of 0: the short count is returned, not an
  // error.
  EXPECT_EQ(handler.receive(buffer, 4, 0), 2);
  EXPECT_EQ(std::string(buffer, 2), "xy");
  EXPECT_EQ(handler.send("QT\r", 3), 3);
  // Null is allowed and detaches the connection. Both connections live on the stack, so the
  // handler must not delete them.
  handler.setConnection(nullptr);
  EXPECT_EQ(handler.connection(), nullptr);
}

TEST(RimoHandlerTest, WithoutAConnectionEveryOperationFailsWithItsText) {
  lumo::RimoHandler handler;
  int status = 7;
  EXPECT_FALSE(handler.transact(status, "BM\r", kAcceptZero));
  EXPECT_EQ(status, -1);
  EXPECT_STREQ(handler.what(), "no connection.");

  // Each operation gets its own handler, because the text left by an earlier failure would hide an
  // operation that sets none.
  lumo::RimoHandler sender;
  EXPECT_EQ(sender.send("QT\r", 3), 0);
  EXPECT_STREQ(sender.what(), "no connection.");

  lumo::RimoHandler receiver;
  char buffer[8];
  EXPECT_EQ(receiver.receive(buffer, sizeof buffer, 0), 0);
  EXPECT_STREQ(receiver.what(), "no connection.");
}

TEST(RimoHandlerTest, NullCommandFailsWithoutSending) {
  RecordingConnection connection;
  lumo::RimoHandler handler;
  handler.setConnection(&connection);
  connection.addReceiveData("BM\r00P\r\r");
  int status = 7;
  EXPECT_FALSE(handler.transact(status, nullptr, kAcceptZero));
  EXPECT_EQ(status, -1);
  EXPECT_STREQ(handler.what(), "no command.");
  EXPECT_TRUE(connection.sent.empty());
  // All eight bytes of the queued answer are still there, so the null check comes before any
  // reading as well as before sending.
  EXPECT_EQ(connection.size(), 8);
}

}  // namespace
