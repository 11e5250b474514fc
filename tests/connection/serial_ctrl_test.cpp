// The serial connection over a pseudo-terminal, the test playing the device.

#include <lumo/connection/serial_ctrl.h>

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <ostream>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "pty_pair.h"

namespace {

using lumo::SerialCtrl;
using Clock = std::chrono::steady_clock;

// The buffer is made count bytes long first, since receive() fills it through a raw pointer, and
// is then cut to the number reported. Zero and negative results both become an empty string, so a
// test that compares with "" does not tell a failure from silence.
std::string received(SerialCtrl& serial, int count, int timeout) {
  std::string bytes(static_cast<size_t>(count), '\0');
  const int got = serial.receive(&bytes[0], count, timeout);
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

// Cycles through the 64 characters from '0' (48) to 'o' (48 + 63 = 111), so index 64 holds '0'
// again. A lost or doubled byte shifts what follows and shows in a comparison; a lost run of
// exactly 64 shows in the length.
std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('0' + i % 64);
  return bytes;
}

TEST(SerialCtrlClosed, ReadsNothingAndRefusesARate) {
  SerialCtrl serial;
  EXPECT_STREQ(serial.what(), "no error.");
  EXPECT_FALSE(serial.isConnected());
  EXPECT_FALSE(serial.setBaudrate(115200));
  EXPECT_EQ(serial.baudrate(), 0);
  EXPECT_EQ(serial.size(), 0);
  // Once with no wait and once with a bounded one: neither may fail differently or hang when there
  // is no port to wait on.
  EXPECT_EQ(received(serial, 10, 0), "");
  EXPECT_EQ(received(serial, 10, 20), "");
  EXPECT_EQ(serial.send("QT\r", 3), 0);
  serial.disconnect();  // harmless
  // The ring works without a port: a byte given back is delivered.
  serial.ungetc('x');
  EXPECT_EQ(serial.size(), 1);
  EXPECT_EQ(received(serial, 10, 0), "x");
}

TEST(SerialCtrlOpen, MissingDeviceFailsSayingWhy) {
  SerialCtrl serial;
  // A failed connect writes to standard error by default, so the text is captured and compared
  // whole. It names the device, while the reason is left to what().
  testing::internal::CaptureStderr();
  EXPECT_FALSE(serial.connect("/dev/rimo-no-such-port", 115200));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "open failed: /dev/rimo-no-such-port\n");
  EXPECT_STREQ(serial.what(), "No such file or directory.");
  EXPECT_FALSE(serial.isConnected());
  EXPECT_EQ(serial.baudrate(), 0);
}

TEST(SerialCtrlOpen, RefusesWhatIsNoTerminal) {
  SerialCtrl serial;
  testing::internal::CaptureStderr();
  // This device can be opened, so the refusal has to come from the check for a terminal that
  // follows.
  EXPECT_FALSE(serial.connect("/dev/null", 115200));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "open failed: /dev/null\n");
  EXPECT_STREQ(serial.what(), "not a serial port.");
  EXPECT_FALSE(serial.isConnected());
}

// A program that tells its user itself gets the reason from what() alone.
TEST(SerialCtrlOpen, FailuresLeaveStandardErrorAloneWhenAsked) {
  // Three different reasons for failing: no such device, no terminal, and a name too long, as 27
  // characters plus "/dev/" make 32. The silence must hold on each of these paths.
  for (const char* device :
       {"/dev/rimo-no-such-port", "/dev/null", "nnnnnnnnnnnnnnnnnnnnnnnnnnn"}) {
    SerialCtrl serial;
    serial.reportOpenFailures(false);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(serial.connect(device, 115200));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << device;
    EXPECT_STRNE(serial.what(), "no error.") << device;
  }
}

// The device path has room for 27 characters; longer ones are refused, never cut.
struct NameCase {
  // Becomes the last part of the test's name, so it must be unique among the rows and hold nothing
  // but letters, digits and underscores.
  const char* label;
  std::string device;
  const char* what;
};
// Without this, GoogleTest prints the row as raw bytes. It is found through the type of its
// argument and so has to stay in the namespace of NameCase.
void PrintTo(const NameCase& row, std::ostream* out) { *out << row.label; }

class SerialCtrlNames : public testing::TestWithParam<NameCase> {};

TEST_P(SerialCtrlNames, RefusesPathsThatDoNotFit) {
  SerialCtrl serial;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(serial.connect(GetParam().device.c_str(), 115200));
  const std::string error = testing::internal::GetCapturedStderr();
  // Both sides of the limit fail to connect, so the reason is what tells them apart: a path that
  // fits gets as far as being looked up and is not found.
  EXPECT_STREQ(serial.what(), GetParam().what);
  // One line, naming the device.
  EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
  // Also catches an empty message, which the check above would let through: find() then gives
  // npos, and size() - 1 wraps to the same value.
  EXPECT_NE(error.find(GetParam().device), std::string::npos) << error;
}

// The limit of 27 counts the "/dev/" put before a bare name: 5 + 22 = 27 fits, 5 + 23 = 28 does
// not. "/tmp/" is five characters long too, so the absolute rows meet the same two lengths with
// nothing put before them.
INSTANTIATE_TEST_SUITE_P(
    Lengths, SerialCtrlNames,
    testing::Values(
        NameCase{"Under_dev_22", std::string(22, 'n'), "No such file or directory."},
        NameCase{"Under_dev_23", std::string(23, 'n'), "device name too long."},
        NameCase{"Absolute_27", "/tmp/" + std::string(22, 'n'), "No such file or directory."},
        NameCase{"Absolute_28", "/tmp/" + std::string(23, 'n'), "device name too long."}),
    [](const testing::TestParamInfo<NameCase>& instance) { return instance.param.label; });

class SerialCtrlOnPty : public testing::Test {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test's body, so the tests below can take an
  // open connection at 115200 for granted.
  void SetUp() override {
    ASSERT_TRUE(device_.ok());
    ASSERT_TRUE(serial_.connect(device_.path().c_str(), 115200)) << serial_.what();
  }

  // Declared before serial_ and therefore destroyed after it: the connection goes while its
  // terminal still exists.
  PtyPair device_;
  SerialCtrl serial_;
};

// The settings belong to the terminal, not to one descriptor, so what connect() set through
// serial_ can be read back through device_.
TEST_F(SerialCtrlOnPty, RunsRawEightNoneOneAtTheRate) {
  termios line = device_.settings();
  EXPECT_EQ(cfgetospeed(&line), B115200);
  // The character size is a field of several bits, so it is masked out and compared as a whole;
  // the single flags below need only be clear.
  EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(line.c_cflag & (PARENB | CSTOPB | CRTSCTS));
  // ICANON would hold bytes back until a line end, ECHO would send the device its own answers, and
  // ISIG would turn some control characters into signals.
  EXPECT_FALSE(line.c_lflag & (ICANON | ECHO | ISIG));
  // ICRNL would turn a received CR into LF, and IXON would swallow the XON and XOFF characters as
  // flow control.
  EXPECT_FALSE(line.c_iflag & (ICRNL | IXON | INPCK));
  EXPECT_FALSE(line.c_oflag & OPOST);
  EXPECT_EQ(serial_.baudrate(), 115200);

  // The rate changes on the open port, without a reconnect; the terminal and the remembered rate
  // must move together.
  EXPECT_TRUE(serial_.setBaudrate(19200));
  line = device_.settings();
  EXPECT_EQ(cfgetospeed(&line), B19200);
  EXPECT_EQ(serial_.baudrate(), 19200);
}

TEST_F(SerialCtrlOnPty, NamesWithoutSlashAreLookedUpUnderDev) {
  SerialCtrl other;
  PtyPair second;
  ASSERT_TRUE(second.ok());
  // For a terminal such as /dev/pts/3 this leaves "pts/3". What sends a name to /dev is thus the
  // missing slash at its start, even if one follows later.
  const std::string name = second.path().substr(std::string("/dev/").size());
  EXPECT_TRUE(other.connect(name.c_str(), 38400)) << other.what();
  termios line = second.settings();
  EXPECT_EQ(cfgetospeed(&line), B38400);
}

TEST_F(SerialCtrlOnPty, UnsupportedRatesFailAndChangeNothing) {
  // A rate between the standard ones, zero, which termios takes as a request to hang up, and a
  // negative number. After each the terminal and baudrate() must still agree on 115200.
  for (long rate : {12345L, 0L, -9600L}) {
    SCOPED_TRACE(rate);
    EXPECT_FALSE(serial_.setBaudrate(rate));
    EXPECT_EQ(serial_.baudrate(), 115200);
    termios line = device_.settings();
    EXPECT_EQ(cfgetospeed(&line), B115200);
    EXPECT_EQ(std::string(serial_.what()),
              "baudrate " + std::to_string(rate) + " is not supported.");
  }
  // A connect at such a rate leaves no half-open port behind.
  SerialCtrl other;
  PtyPair second;
  EXPECT_FALSE(other.connect(second.path().c_str(), 12345));
  EXPECT_FALSE(other.isConnected());
  // Zero, because this object has had no successful connect. One that was connected keeps its last
  // rate after disconnect().
  EXPECT_EQ(other.baudrate(), 0);
  EXPECT_STREQ(other.what(), "baudrate 12345 is not supported.");
}

TEST_F(SerialCtrlOnPty, ConnectWhileOpenClosesThePortFirst) {
  PtyPair second;
  ASSERT_TRUE(second.ok());
  ASSERT_TRUE(serial_.connect(second.path().c_str(), 57600));
  // Were the first port left open, its descriptor would be lost once the object refers to the
  // second one.
  EXPECT_TRUE(device_.slaveClosed(1000));
  EXPECT_EQ(serial_.send("BM\r", 3), 3);
  EXPECT_EQ(second.read(50), "BM\r");
  EXPECT_EQ(serial_.baudrate(), 57600);
}

TEST_F(SerialCtrlOnPty, SendsBytesUnchanged) {
  // The CR and LF at the end are what output processing in the terminal would alter, for instance
  // by putting another CR before the LF.
  const std::string command = "MD0044072501000\r\n";
  EXPECT_EQ(serial_.send(command.data(), static_cast<int>(command.size())),
            static_cast<int>(command.size()));
  EXPECT_EQ(device_.read(50), command);
}

TEST_F(SerialCtrlOnPty, TimeoutZeroTakesOnlyWhatHasArrived) {
  EXPECT_EQ(received(serial_, 10, 0), "");
  device_.write("abc");
  // With a timeout of 0 receive() does not wait for bytes still on their way, so the test waits
  // until size() sees the three of them; otherwise the result would depend on timing.
  ASSERT_TRUE(eventually([&] { return serial_.size() == 3; }));
  EXPECT_EQ(received(serial_, 10, 0), "abc");
  EXPECT_EQ(received(serial_, 10, 0), "");
}

TEST_F(SerialCtrlOnPty, NegativeTimeoutWaitsForTheWholeCount) {
  // The pause splits the ten bytes in two. A receive() that returned after the first read would
  // give "abcd".
  std::thread device([this] {
    device_.write("abcd");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    device_.write("efghij");
  });
  EXPECT_EQ(received(serial_, 10, -1), "abcdefghij");
  device.join();
}

TEST_F(SerialCtrlOnPty, SilenceAfterSomeBytesEndsTheWait) {
  device_.write("abcd");
  const auto start = Clock::now();
  EXPECT_EQ(received(serial_, 10, 100), "abcd");
  // The bound lies a little under the timeout to allow for clock rounding. There is no upper
  // bound, so a busy machine cannot fail the test.
  EXPECT_GE(msecSince(start), 90);
}

TEST_F(SerialCtrlOnPty, SilentLineTimesOut) {
  const auto start = Clock::now();
  EXPECT_EQ(received(serial_, 1, 50), "");
  EXPECT_GE(msecSince(start), 45);
}

TEST_F(SerialCtrlOnPty, LargeReadsCrossTheStagingBuffer) {
  const std::string bytes = pattern(10000);
  // Writing from a second thread lets the two sides overlap, so receive() has to put the 10000
  // bytes together from several reads in the right order.
  std::thread device([&] { device_.write(bytes); });
  EXPECT_EQ(received(serial_, 10000, 1000), bytes);
  device.join();
}

TEST_F(SerialCtrlOnPty, SizeCountsRingAndPort) {
  serial_.ungetc('z');
  device_.write("abc");
  // One byte given back plus three in the terminal make 4, and the one given back is delivered
  // first.
  EXPECT_TRUE(eventually([&] { return serial_.size() == 4; }));
  EXPECT_EQ(received(serial_, 10, 0), "zabc");
}

TEST_F(SerialCtrlOnPty, GivenBackByteComesBeforeThePort) {
  device_.write("bc");
  ASSERT_EQ(received(serial_, 1, 500), "b");
  // By now 'c' may still be in the port or already have been read ahead; the returned byte must
  // come before it in either case.
  serial_.ungetc('b');
  EXPECT_EQ(received(serial_, 2, 500), "bc");
}

TEST_F(SerialCtrlOnPty, ClearDropsRingAndPortAlike) {
  // More than one staging read can take, all waiting in the port.
  device_.write(pattern(9000));
  serial_.ungetc('z');
  serial_.clear();
  EXPECT_EQ(serial_.size(), 0);
  device_.write("X");
  // Asks for far more than one byte and waits, so that an old byte which clear() missed would turn
  // up beside the "X".
  EXPECT_EQ(received(serial_, 100, 100), "X");
}

// The ring belongs to the object, not to the port. Connecting empties the terminal's input queue,
// as a later test shows, but must leave alone what was already received.
TEST_F(SerialCtrlOnPty, ReceivedBytesSurviveAReconnect) {
  serial_.ungetc('q');
  serial_.disconnect();
  EXPECT_FALSE(serial_.isConnected());
  EXPECT_EQ(serial_.baudrate(), 115200);  // kept after disconnect
  ASSERT_TRUE(serial_.connect(device_.path().c_str(), 115200)) << serial_.what();
  EXPECT_EQ(received(serial_, 1, 0), "q");
}

TEST_F(SerialCtrlOnPty, OpensWithAnEmptyInputQueue) {
  // Someone else holds the terminal open, so what came for the last user is still queued.
  const int holder = ::open(device_.path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(holder, 0);
  serial_.disconnect();
  device_.write("QT\n00P\n\n");
  // "QT\n00P\n\n" is 3 + 4 + 1 = 8 bytes. Connecting before they are all queued would let late
  // ones arrive after the queue is emptied, and the test would fail by chance.
  ASSERT_TRUE(eventually([&] {
    int queued = 0;
    return ::ioctl(holder, FIONREAD, &queued) == 0 && queued == 8;
  }));
  // The holder has taken no lock, so this connect is not refused as busy.
  ASSERT_TRUE(serial_.connect(device_.path().c_str(), 115200)) << serial_.what();
  EXPECT_EQ(received(serial_, 10, 20), "");
  ::close(holder);
}

// "name (process N)" of this test program, as a refusal names the holder of a port.
std::string thisProgram() {
  std::string name;
  // The kernel shortens this name to 15 characters. Reading it from the same place, rather than
  // from the program's path, gives the shortened form a refusal shows.
  std::getline(std::ifstream("/proc/self/comm"), name);
  return name + " (process " + std::to_string(::getpid()) + ")";
}

// A second connection to the port, in this program or another, is refused: also with
// administrator rights (which the terminal's exclusive mode lets through), and without
// disturbing the first one's line.
TEST_F(SerialCtrlOnPty, ASecondConnectionIsRefusedNamingTheHolder) {
  device_.write("QT\n00P\n\n");
  // The bytes must be waiting before the second attempt: one that emptied the queue before
  // noticing the holder would destroy them, and the first connection would then read nothing.
  ASSERT_TRUE(eventually([&] { return serial_.size() == 8; }));
  SerialCtrl second;
  second.reportOpenFailures(false);
  // Another rate than the first one's, so that a refused attempt which had already set up the line
  // would show in the settings below.
  EXPECT_FALSE(second.connect(device_.path().c_str(), 19200));
  EXPECT_EQ(std::string(second.what()), "device busy: " + thisProgram() + " has it open.");
  EXPECT_FALSE(second.isConnected());
  EXPECT_EQ(received(serial_, 100, 100), "QT\n00P\n\n") << "the first keeps what came";
  const termios line = device_.settings();
  EXPECT_EQ(cfgetospeed(&line), B115200) << "and its rate";
  serial_.disconnect();
  EXPECT_TRUE(second.connect(device_.path().c_str(), 19200)) << "free again: " << second.what();
}

// Serial programs on Linux take an advisory lock on the port; one that holds it keeps the
// connection out, whether or not it set the terminal's exclusive mode.
TEST_F(SerialCtrlOnPty, APortLockedByAnotherProgramIsBusy) {
  // Gives up the connection's own lock first, or the flock() below would fail.
  serial_.disconnect();
  const int holder = ::open(device_.path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(holder, 0);
  // Such a lock belongs to the open file, not to the process, so a second open() in this program
  // stands in for another program. That is also why the refusal names this program.
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  serial_.reportOpenFailures(false);
  EXPECT_FALSE(serial_.connect(device_.path().c_str(), 115200));
  EXPECT_EQ(std::string(serial_.what()), "device busy: " + thisProgram() + " has it open.");
  ::close(holder);
  EXPECT_TRUE(serial_.connect(device_.path().c_str(), 115200)) << serial_.what();
}

struct LineEndCase {
  const char* name;
  std::vector<std::string> writes;  // by the device, each after the last has been read
  std::vector<int> lengths;         // of the lines readline gives; 0 an empty one
};
void PrintTo(const LineEndCase& row, std::ostream* out) { *out << row.name; }

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SerialCtrlLineEnds : public SerialCtrlOnPty,
                           public testing::WithParamInterface<LineEndCase> {};

// A CR LF pair is one line end, as in a log file; a CR or an LF alone is one too.
TEST_P(SerialCtrlLineEnds, ReadsLinesAsTheLogReaderDoes) {
  const LineEndCase& row = GetParam();
  std::vector<int> lengths;
  char line[81];
  for (const std::string& bytes : row.writes) {
    device_.write(bytes);
    // Drains the lines of one write before the next is sent. An empty line has length 0 and must
    // not end the loop; the negative result after 100 ms of silence does.
    for (int length; (length = lumo::readline(serial_, line, sizeof line, 100)) >= 0;) {
      lengths.push_back(length);
    }
  }
  EXPECT_EQ(lengths, row.lengths);
}

// In CrLfInTwoReads "QT\r" gives 2 at once, without waiting for an LF. The LF that opens the next
// write belongs to that CR, so "\n00P\r" gives just 3; "\n\r" gives one 0 for its CR, and the last
// "\n" gives nothing. In LfCrIsTwoEnds the CR comes second and ends an empty line of its own.
INSTANTIATE_TEST_SUITE_P(
    Rows, SerialCtrlLineEnds,
    testing::Values(LineEndCase{"CrLf", {"QT\r\n00P\r\n\r\n"}, {2, 3, 0}},
                    LineEndCase{"CrLfInTwoReads", {"QT\r", "\n00P\r", "\n\r", "\n"}, {2, 3, 0}},
                    LineEndCase{"LineFeeds", {"QT\n00P\n\n"}, {2, 3, 0}},
                    LineEndCase{"CarriageReturns", {"QT\r00P\r\r"}, {2, 3, 0}},
                    LineEndCase{"LfCrIsTwoEnds", {"QT\n\r"}, {2, 0}}),
    [](const testing::TestParamInfo<LineEndCase>& row) { return row.param.name; });

TEST_F(SerialCtrlOnPty, ReadsResponseLines) {
  device_.write("QT\n00P\n\n");
  char line[81];
  ASSERT_EQ(lumo::readline(serial_, line, sizeof line, 500), 2);
  EXPECT_STREQ(line, "QT");
  ASSERT_EQ(lumo::readline(serial_, line, sizeof line, 100), 3);
  EXPECT_STREQ(line, "00P");
  // The empty line that closes a response gives 0, while nothing arriving gives -1 below. A caller
  // needs the two apart to know an answer's end from a timeout.
  EXPECT_EQ(lumo::readline(serial_, line, sizeof line, 100), 0);
  EXPECT_EQ(lumo::readline(serial_, line, sizeof line, 20), -1);
}

TEST_F(SerialCtrlOnPty, SendWhileAnotherThreadReceives) {
  // The device answers each command with its echo, as a sensor starts its answer.
  std::thread device([this] {
    std::string command;
    // Collects the command, which may arrive in pieces. The limit on rounds keeps a lost command
    // from blocking the join below for ever.
    for (int round = 0; command.size() < 3 && round < 100; ++round) command += device_.read(20);
    device_.write(command + command);
  });
  std::string answer;
  std::thread receiver([&] { answer = received(serial_, 6, 2000); });
  // Gives the receiver time to be waiting when the command goes out. If send() had to wait for
  // that receive to finish, the answer could not come before the 2000 ms ran out.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(serial_.send("QT\r", 3), 3);
  receiver.join();
  device.join();
  EXPECT_EQ(answer, "QT\rQT\r");
}

TEST_F(SerialCtrlOnPty, VanishedDeviceReadsAsSilence) {
  device_.write("ab");
  ASSERT_TRUE(eventually([&] { return serial_.size() == 2; }));
  device_.close();

  // What had arrived is still delivered; then a bounded wait sits out its timeout (no
  // spinning) and an unbounded one returns instead of hanging.
  EXPECT_EQ(received(serial_, 10, 0), "ab");
  const auto start = Clock::now();
  EXPECT_EQ(received(serial_, 1, 50), "");
  EXPECT_GE(msecSince(start), 45);
  EXPECT_EQ(received(serial_, 1, -1), "");
  EXPECT_EQ(serial_.size(), 0);
  // A short count or an error would both do; what may not happen is that the full three bytes are
  // reported as sent.
  EXPECT_LT(serial_.send("QT\r", 3), 3);
  char line[81];
  EXPECT_EQ(lumo::readline(serial_, line, sizeof line, 20), -1);
  EXPECT_STREQ(serial_.what(), "device hung up.");
  EXPECT_TRUE(serial_.hungUp());
  // A hang-up does not close the connection by itself: it stays open, with the reason in what(),
  // until disconnect().
  EXPECT_TRUE(serial_.isConnected());
  serial_.disconnect();
  EXPECT_FALSE(serial_.isConnected());

  // A new line starts without the old one's trouble.
  PtyPair other;
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(serial_.connect(other.path().c_str(), 115200));
  EXPECT_STREQ(serial_.what(), "no error.");
  EXPECT_FALSE(serial_.hungUp());
}

TEST(SerialCtrlOpen, ASuccessfulConnectClearsAnEarlierFailure) {
  SerialCtrl serial;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(serial.connect("/dev/rimo-no-such-port", 115200));
  // Ends the capture as well as returning the text, which is not compared here.
  testing::internal::GetCapturedStderr();
  PtyPair device;
  ASSERT_TRUE(device.ok());
  ASSERT_TRUE(serial.connect(device.path().c_str(), 115200));
  EXPECT_STREQ(serial.what(), "no error.");
}

}  // namespace
