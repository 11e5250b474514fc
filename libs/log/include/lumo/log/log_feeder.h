#pragma once

// The block dispatch of a recorded log: the one piece of code through which the player's
// engine and the log tools feed a log to the sensor driver, so that what a tool reports is
// exactly what the player shows. Every scan is decoded by the library itself (the
// controller's capture and the handler's receiveCaptureData), never by a parser of its own.
//
// A tool decodes a log with LogDecoder (log/log_decoder.h), which owns everything the feeder
// works on.
//
// The player's engine uses LogFeeder itself, on its own connection, controller and pending
// block: readAhead() to the next scan; for a shown scan prepareCapture(), then the view's
// captureScan (which calls the controller's capture), then finishCapture(). Memory stays
// flat: one block at a time, bounded by the reader.

#include <memory>
#include <string>
#include <vector>

#include <lumo/connection/custom_connection.h>
#include <lumo/log/rimo_log_reader.h>
#include <lumo/protocol/receive_result.h>
#include <lumo/protocol/sensor_parameter.h>
#include <lumo/sensor/dax_ctrl.h>

class LogFeeder {
 public:
  // By the start of the block's first line (the echo).
  enum class BlockKind {
    LaserOn,          // "BM": answered by a canned laser-on response
    Parameter,        // "PP": read by the controller's loadParameter
    Acknowledgement,  // "M" with 1 or 2 lines: an accepted continuous request
    Scan,             // "G", or "M" with 3 or more lines
    Other,            // skipped ("QT", "VV", "TM", anything else)
    Empty,            // two empty lines in a row: the player stops there
  };

  enum class DamageKind {
    LineTooLong,       // a line beyond the reader's bound: its rest was dropped
    BlockTooLong,      // lines beyond the reader's bound were dropped
    NotReached,        // the capture read an answer left in front of the scan instead
    InvalidEcho,       // not a range-data echo, one of the wrong length or grouping 0, one
                       // asking for steps beyond a turn, or an echo of no request the
                       // sensor answers
    ChecksumMismatch,  // a line failed its checksum, or holds a character outside the code
    ErrorStatus,       // a status other than 00 or 99 (00 for a laser-on answer), or a
                       // status line that is not two digits and a checksum
    Truncated,         // fewer values than the echo asks for, or lines missing
    ExtraValues,       // more values than the echo asks for
    DamagedTimestamp,  // the time-stamp line is not four code characters and a checksum
    BadParameters,     // a parameter block the controller did not take
    PlaybackStops,     // a scan after an empty block: the player stops there, before it
    ExtraLines,        // lines after a complete answer: an acknowledgement, a laser-on
                       // answer, another answer (most likely a lost empty line)
  };

  struct Block {
    long number = 0;  // blocks from the start of the log, from 0, empty blocks counted
    long line = 0;    // in the file, from 1, of its first line
    BlockKind kind = BlockKind::Other;
    const std::vector<std::string>* lines = nullptr;  // valid during the call only
  };

  struct Damage {
    long block = 0;  // its number
    long line = 0;   // in the file, from 1: the damaged line, or the block's first
    DamageKind kind = DamageKind::ChecksumMismatch;
    std::string what;  // e.g. "checksum mismatch", "truncated response: 64 of 682 values"
  };

  struct Scan {
    long index = -1;                  // scans from the start of the log, from 0
    long block = -1;                  // its block's number
    long line = 0;                    // in the file, of its block's first line
    long timestamp = 0;               // the recorded time stamp [ms] when timestamp_usable
    bool timestamp_usable = false;    // the third line is four code characters and a checksum
    lumo::SensorParameter parameter;  // in force for this scan
    // After the capture: what captureScan's capture returned (-1 when another caller, the
    // player's view, captured), and how the handler read the response.
    int count = -1;
    lumo::RangeReception reception;
  };

  // Told of every block as it is read, before it is dispatched, and after that of the
  // first thing wrong with it, if anything is: a scan block's after its capture, a
  // parameter block's once the controller has read it.
  class Observer {
   public:
    virtual ~Observer() = default;
    virtual void blockRead(const Block& /*block*/) {}
    virtual void damageFound(const Damage& /*damage*/) {}
  };

  enum class Stop { Scan, EmptyBlock, End };

  // Works on the caller's connection, controller and pending block, which outlive it; the
  // controller is given the connection.
  LogFeeder(lumo::CustomConnection& connection, lumo::DaxCtrl& sensor,
            std::vector<std::string>& pending_block);
  ~LogFeeder();
  LogFeeder(const LogFeeder&) = delete;
  LogFeeder& operator=(const LogFeeder&) = delete;

  void setObserver(Observer* observer);
  // Starts a log afresh: forgets the pending block and everything the previous log left,
  // and connects the controller through the canned handshake (laser off, the player's
  // default parameters). The reader must outlive the feeding.
  void start(RimoLogReader& reader);
  // Dispatches blocks until a scan block, which becomes the pending block. EmptyBlock or
  // End (the end of the file, or a read error) leaves nothing pending.
  Stop readAhead();
  // The pending scan after readAhead; after finishCapture, the scan captured last.
  const Scan& scan() const;
  // Puts the pending block into the connection, behind a canned laser-on answer before the
  // first capture after start() (which asks for the laser). The caller then captures.
  void prepareCapture();
  // After the capture: drops whatever it left unread, keeps the handler's report, tells
  // the observer of damage, and empties the pending block.
  void finishCapture();
  // prepareCapture, the controller's capture, finishCapture; returns the capture's count.
  int captureScan(std::vector<long>& data, long* timestamp);

  // The parameters in force: the canned ones until a parameter block replaces them.
  const lumo::SensorParameter& parameter() const;
  // A canned laser-on answer went out for an acknowledgement since start().
  bool acknowledgementAnswered() const;

  // The kind of a block by its first line and its count of lines, as the feeder
  // dispatches it (a block of at least one line).
  static BlockKind kindOf(const std::string& echo, std::size_t lines);

  // The recorded time stamp of a scan block [ms]: its third line, four code characters and
  // their checksum; unknown when the block has no such line (it recorded no time).
  static int timestampOf(const std::vector<std::string>& block, int unknown);

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};
