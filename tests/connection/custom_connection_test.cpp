/*
 * Checks the in-memory connection as a queue of bytes: what addReceiveData appends comes out of
 * receive in order, and a byte given to ungetc comes out first. Sending, connecting, changing the
 * rate and flushing must leave that queue alone, while clear empties it. Each test builds its own
 * connection, so no state passes between them.
 */
#include <lumo/connection/custom_connection.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using lumo::CustomConnection;

// Allocates count bytes, then cuts the string to what arrived. A negative result would become a
// huge length in the cast, so this serves only connections that report silence as 0.
std::string receive(lumo::Connection& connection, int count) {
  std::string out(static_cast<size_t>(count), '\0');
  out.resize(static_cast<size_t>(connection.receive(&out[0], count, 1000)));
  return out;
}

TEST(CustomConnection, NewConnectionHasNothingAndNeverWaits) {
  CustomConnection connection;
  EXPECT_EQ(connection.size(), 0);
  EXPECT_EQ(receive(connection, 10), "");  // a 1000 ms timeout is ignored
  EXPECT_STREQ(connection.what(), "Not implemented.");
  EXPECT_EQ(connection.baudrate(), 0);
  EXPECT_FALSE(connection.isConnected());
  EXPECT_EQ(connection.capacity(), 1);
}

TEST(CustomConnection, DeliversAppendedBytesInOrder) {
  CustomConnection connection;
  connection.addReceiveData("QT\r00P\r\r");
  connection.addReceiveData("BM\r", 3);
  // 8 bytes and 3 more make 11; the first read takes 4 and leaves 7, across the border between the
  // two appends.
  EXPECT_EQ(connection.size(), 11);
  EXPECT_EQ(receive(connection, 4), "QT\r0");
  EXPECT_EQ(receive(connection, 100), "0P\r\rBM\r");
  EXPECT_EQ(connection.size(), 0);
}

TEST(CustomConnection, KeepsNulAndHighBytes) {
  CustomConnection connection;
  // The explicit length is needed: built from the literal alone, the string would end at the NUL.
  const std::string bytes("A\0B\xff\x80", 5);
  connection.addReceiveData(bytes);
  EXPECT_EQ(receive(connection, 10), bytes);
}

TEST(CustomConnection, GrowthFollowsTheRing) {
  struct Row {
    int bytes;
    int capacity;
  };
  // One slot of the ring stays free, so 7 bytes still fit into 8 slots and 8 bytes need 16.
  for (const Row row : {Row{1, 2}, Row{5, 8}, Row{7, 8}, Row{8, 16}}) {
    CustomConnection connection;
    connection.addReceiveData(std::string(static_cast<size_t>(row.bytes), 'x'));
    EXPECT_EQ(connection.capacity(), row.capacity) << row.bytes << " bytes";
  }
}

TEST(CustomConnection, SendDiscardsAndCountsEverything) {
  CustomConnection connection;
  connection.addReceiveData("AB");
  EXPECT_EQ(connection.send("GD0044072501\n", 13), 13);
  EXPECT_EQ(connection.send("", 0), 0);
  // The result is the count as given, even a negative one.
  EXPECT_EQ(connection.send(nullptr, -4), -4);
  EXPECT_EQ(connection.size(), 2);
  EXPECT_EQ(receive(connection, 10), "AB");
}

TEST(CustomConnection, ConnectAndRateDoNotTouchTheData) {
  CustomConnection connection;
  connection.addReceiveData("AB");
  EXPECT_TRUE(connection.connect("/dev/ttyACM0", 115200));
  EXPECT_EQ(connection.baudrate(), 0);  // connect stores no rate
  EXPECT_TRUE(connection.setBaudrate(19200));
  EXPECT_EQ(connection.baudrate(), 19200);
  connection.flush();
  connection.disconnect();
  EXPECT_FALSE(connection.isConnected());
  EXPECT_EQ(receive(connection, 10), "AB");
}

TEST(CustomConnection, UngetcGivesBackTheByteLastRead) {
  CustomConnection connection;
  connection.ungetc('Q');
  // A ring of one slot holds no byte, so even a single ungetc has to grow it.
  EXPECT_EQ(connection.capacity(), 2);
  EXPECT_EQ(receive(connection, 5), "Q");

  connection.addReceiveData("XYZ");
  EXPECT_EQ(receive(connection, 2), "XY");
  connection.ungetc('Y');
  EXPECT_EQ(receive(connection, 5), "YZ");
}

TEST(CustomConnection, ClearDropsEverythingAndKeepsCapacity) {
  CustomConnection connection;
  connection.addReceiveData("0123456789");
  connection.clear();
  EXPECT_EQ(connection.size(), 0);
  // 10 bytes and the free slot need 11, rounded up to 16.
  EXPECT_EQ(connection.capacity(), 16);
  EXPECT_EQ(receive(connection, 10), "");
}

TEST(CustomConnection, BadArgumentsChangeNothing) {
  CustomConnection connection;
  connection.addReceiveData("AB");
  connection.addReceiveData(nullptr, 3);
  connection.addReceiveData("CD", -1);
  char out[2];
  EXPECT_EQ(connection.receive(out, 0, 0), 0);
  EXPECT_EQ(connection.receive(nullptr, 2, 0), 0);
  EXPECT_EQ(receive(connection, 10), "AB");
}

TEST(CustomConnection, CanBeDeletedThroughTheInterface) {
  // Deleting through the base pointer is defined only while Connection has a virtual destructor.
  std::unique_ptr<lumo::Connection> connection = std::make_unique<CustomConnection>();
  static_cast<CustomConnection&>(*connection).addReceiveData("data");
  EXPECT_EQ(connection->size(), 4);
}

}  // namespace
