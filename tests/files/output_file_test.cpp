// Output files: written beside the destination, renamed into place only when complete, an
// existing destination replaced only when asked.
#include "files/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "file_size_limit.h"
#include "forked_child.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// A file that is missing and one that is empty both give "". Tests that must tell them apart also
// look at exists() or entries().
std::string read(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

class OutputFileTest : public testing::Test {
 protected:
  // Counts whatever lies in the folder, hidden names included, so a partial file left behind shows
  // up whatever it is called.
  int entries() const {
    return static_cast<int>(
        std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()));
  }

  ScratchFolder folder_{"output-file"};
};

TEST_F(OutputFileTest, TheDestinationAppearsOnlyWhenCommitted) {
  const std::string path = folder_.file("out.csv");
  rimo_files::OutputFile file;
  ASSERT_TRUE(file.open(path, false)) << file.what();
  // write() and stream() feed the same output, so their text must come out in the order of the
  // calls.
  ASSERT_TRUE(file.write("a,b\n"));
  file.stream() << "1," << 2 << "\n";
  EXPECT_FALSE(fs::exists(path)) << "nothing at the destination while it is written";
  // With the destination still missing, the one entry is the partial file; after commit() the one
  // entry is the destination.
  EXPECT_EQ(entries(), 1) << "the output is written beside it";
  ASSERT_TRUE(file.commit()) << file.what();
  EXPECT_EQ(read(path), "a,b\n1,2\n");
  EXPECT_EQ(entries(), 1) << "nothing else stays behind";
}

TEST_F(OutputFileTest, AnOutputNotCommittedLeavesNothing) {
  const std::string kept = folder_.write("kept.csv", "earlier\n");
  {
    rimo_files::OutputFile file;
    // Even with leave to replace, the old file must stay whole until commit(). Here the output is
    // destroyed without one.
    ASSERT_TRUE(file.open(kept, true));
    file.write("half a fi");
  }
  EXPECT_EQ(read(kept), "earlier\n");
  EXPECT_EQ(entries(), 1);
}

// A library that writes its own format opens the file by name, truncating it, as rosbag does.
TEST_F(OutputFileTest, AWriterOfItsOwnFillsThePartialFileByName) {
  const std::string path = folder_.file("out.bag");
  {
    rimo_files::OutputFile file;
    ASSERT_TRUE(file.open(path, false)) << file.what();
    ASSERT_FALSE(file.partialPath().empty());
    EXPECT_NE(file.partialPath(), path);
    // The temporary stream closes at the end of this statement, so its bytes are in the file
    // before commit(). Truncating keeps the same file rather than making a new one, so the output
    // still refers to what was filled.
    std::ofstream(file.partialPath(), std::ios::binary | std::ios::trunc) << "its own bytes";
    ASSERT_TRUE(file.commit()) << file.what();
  }
  EXPECT_EQ(read(path), "its own bytes");
  EXPECT_EQ(entries(), 1);

  rimo_files::OutputFile not_committed;
  ASSERT_TRUE(not_committed.open(folder_.file("dropped.bag"), false));
  std::ofstream(not_committed.partialPath(), std::ios::binary) << "half";
  not_committed.discard();
  EXPECT_EQ(entries(), 1) << "a partial file filled by name goes as any other";

  rimo_files::OutputFile standard_output;
  // An empty path means standard output, which has no file beside a destination to hand to another
  // writer.
  ASSERT_TRUE(standard_output.open("", false));
  EXPECT_TRUE(standard_output.partialPath().empty());
}

TEST_F(OutputFileTest, AnExistingFileIsReplacedOnlyWhenAsked) {
  const std::string path = folder_.write("out.csv", "earlier\n");
  rimo_files::OutputFile refused;
  EXPECT_FALSE(refused.open(path, false));
  EXPECT_EQ(refused.what(), path + ": already exists (--force replaces it)");
  EXPECT_TRUE(refused.refused());
  // After a refused open, write() and commit() must both fail and leave the existing file as it
  // was.
  EXPECT_FALSE(refused.write("x"));
  EXPECT_FALSE(refused.commit());
  EXPECT_EQ(read(path), "earlier\n");

  rimo_files::OutputFile replacing;
  ASSERT_TRUE(replacing.open(path, true)) << replacing.what();
  replacing.write("new\n");
  ASSERT_TRUE(replacing.commit()) << replacing.what();
  EXPECT_EQ(read(path), "new\n");
  EXPECT_EQ(entries(), 1);
}

TEST_F(OutputFileTest, AFileThatAppearsWhileWritingIsNotReplaced) {
  const std::string path = folder_.file("out.csv");
  rimo_files::OutputFile file;
  ASSERT_TRUE(file.open(path, false));
  file.write("mine\n");
  // The destination was free when open() looked, so that check alone is not enough: commit() has
  // to refuse as well, in the same words, and clear away its partial file.
  folder_.write("out.csv", "someone else's\n");
  EXPECT_FALSE(file.commit());
  EXPECT_EQ(file.what(), path + ": already exists (--force replaces it)");
  EXPECT_EQ(read(path), "someone else's\n");
  EXPECT_EQ(entries(), 1);
}

// Refused as they are, or not writable at all: a command names them, or meets them.
TEST_F(OutputFileTest, DestinationsThatAreNoFileAreRefused) {
  fs::create_directory(folder_.path() / "folder");
  const struct {
    std::string path;
    std::string what;
    bool refused;
  } rows[] = {
      {folder_.file("folder"), "is a folder", true},
      {"/dev/null", "is not a regular file; not replaced", true},
      {folder_.file("missing/out.csv"), "cannot be written: No such file or directory", false},
  };
  // Opened with leave to replace, so none of the refusals can be the one about an existing file.
  // The missing folder is the odd row: the destination itself is acceptable but cannot be made, so
  // it counts as a problem met on the way and not as a wrong command line.
  for (const auto& row : rows) {
    rimo_files::OutputFile file;
    EXPECT_FALSE(file.open(row.path, true)) << row.path;
    EXPECT_EQ(file.what(), row.path + ": " + row.what);
    EXPECT_EQ(file.refused(), row.refused) << row.path;
    // As a program ends on it: a refused destination is a matter of the command line.
    EXPECT_EQ(file.status().code(),
              row.refused ? rimo_status::Status::kUsage : rimo_status::Status::kProblem)
        << row.path;
    EXPECT_EQ(file.status().text(), file.what());
  }
  // Renaming onto the device's name would put an ordinary file in its place, which a run with
  // enough rights could do.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(entries(), 1);
}

// Renaming onto the link's own name would replace the link and leave its target with the old text.
// The link must be followed first and the output put in place at the target.
TEST_F(OutputFileTest, ALinkStaysALinkAndItsFileTakesTheOutput) {
  const std::string target = folder_.write("target.csv", "earlier\n");
  const std::string link = folder_.file("link.csv");
  fs::create_symlink(target, link);
  rimo_files::OutputFile file;
  ASSERT_TRUE(file.open(link, true)) << file.what();
  file.write("new\n");
  ASSERT_TRUE(file.commit()) << file.what();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read(target), "new\n");
}

TEST_F(OutputFileTest, HeaderFieldsAreFilledInAtTheEnd) {
  const std::string path = folder_.file("cloud.pcd");
  rimo_files::OutputFile file;
  ASSERT_TRUE(file.open(path, false));
  EXPECT_TRUE(file.canRewrite());
  file.write("POINTS ....\n");
  // More than the write buffer holds, so the field is on disk when it is filled in.
  const std::string body(3 << 20, 'x');
  file.write(body);
  // "POINTS " is seven characters, so offset 7 is the first dot, and four characters replace the
  // four dots without moving what follows.
  EXPECT_TRUE(file.rewrite(7, "1234"));
  // Four bytes starting two before the end would run two past it. Filling in replaces bytes
  // already written and must not make the output longer.
  EXPECT_FALSE(file.rewrite(file.size() - 2, "1234")) << "beyond what was written";
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(read(path), "POINTS 1234\n" + body);

  rimo_files::OutputFile standard_output;
  ASSERT_TRUE(standard_output.open("", false));
  EXPECT_FALSE(standard_output.canRewrite());
  EXPECT_EQ(standard_output.name(), "standard output");
}

TEST_F(OutputFileTest, AFolderRenamedWhileWritingGetsTheFileUnderItsNewName) {
  fs::create_directory(folder_.path() / "day");
  rimo_files::OutputFile file;
  ASSERT_TRUE(file.open(folder_.file("day/out.csv"), false)) << file.what();
  ASSERT_TRUE(file.write("a,b\n"));
  // From here on the path given to open() leads nowhere, so commit() has to find the folder by
  // something other than that text.
  fs::rename(folder_.path() / "day", folder_.path() / "monday");
  ASSERT_TRUE(file.commit()) << file.what();
  EXPECT_EQ(read(folder_.file("monday/out.csv")), "a,b\n");
  // The scratch folder may itself be reached through links, so the expected path is resolved
  // before the comparison.
  EXPECT_EQ(file.placedPath(), fs::canonical(folder_.path()).string() + "/monday/out.csv");
  EXPECT_EQ(
      std::distance(fs::directory_iterator(folder_.path() / "monday"), fs::directory_iterator()),
      1);
}

TEST_F(OutputFileTest, FlushedBytesAreInTheFileBesideTheDestination) {
  rimo_files::OutputFile file;
  ASSERT_TRUE(file.open(folder_.file("out.log"), false)) << file.what();
  ASSERT_TRUE(file.write("PP\n00P\n\n"));
  // The partial file already exists, but write() has so far only filled the buffer.
  EXPECT_EQ(read(file.partialPath()), "") << "buffered until flushed";
  ASSERT_TRUE(file.flush()) << file.what();
  EXPECT_EQ(read(file.partialPath()), "PP\n00P\n\n");
  ASSERT_TRUE(file.sync()) << file.what();
  ASSERT_TRUE(file.commit()) << file.what();
  // Once the file is in place there is no partial one left to name.
  EXPECT_EQ(file.partialPath(), "");
}

// Bytes written at once follow the buffered ones before them and come before those after.
TEST_F(OutputFileTest, BytesWrittenAtOnceKeepTheirPlaceAmongBufferedOnes) {
  const std::string path = folder_.file("out.csv");
  rimo_files::OutputFile file;
  ASSERT_TRUE(file.open(path, false)) << file.what();
  const std::string big(3 << 20, 'b');  // more than the buffer: some of it is written behind
  ASSERT_TRUE(file.write("header\n"));
  ASSERT_TRUE(file.write(big));
  ASSERT_TRUE(file.writeNow("now\n", 4));
  // Bytes still in the buffer would make sizeWritten() smaller than size(), and "now" would then
  // have overtaken them.
  EXPECT_EQ(file.sizeWritten(), file.size()) << "everything before it is in the file";
  ASSERT_TRUE(file.write("tail\n"));
  // Filling in the start must still work after a write that went past the buffer, and must not
  // move where "tail" goes.
  EXPECT_TRUE(file.rewrite(0, "HEADER"));
  ASSERT_TRUE(file.commit()) << file.what();
  EXPECT_EQ(read(path), "HEADER\n" + big + "now\ntail\n");
}

// writeNow reserves the file's room ahead in large steps; what the file does not fill is
// given back once it is in place, also when only its first part is kept.
TEST_F(OutputFileTest, TheRoomReservedAheadIsGivenBack) {
  // The two ways of putting a file in place, commit() and keep(), have to give the room back
  // separately. Here keep() is told to keep the whole 100000 bytes.
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "kept" : "committed");
    const std::string path = folder_.file(kept ? "kept.csv" : "out.csv");
    rimo_files::OutputFile file;
    ASSERT_TRUE(file.open(path, false)) << file.what();
    const std::string block(100000, 'x');
    ASSERT_TRUE(file.writeNow(block.data(), block.size())) << file.what();
    ASSERT_TRUE(kept ? file.keep(block.size()) : file.commit()) << file.what();
    struct stat status {};
    // st_size alone would not show the reserved room; st_blocks counts what the file takes on the
    // disk, in units of 512 bytes. 100000 bytes need about 200 of them, far below the 1 MiB
    // allowed.
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 100000);
    EXPECT_LT(status.st_blocks * 512, 1 << 20) << "no room beyond the end stays taken";
  }
}

TEST_F(OutputFileTest, AFailedWriteAtOnceIsTold) {
  const std::string path = folder_.file("out.csv");
  rimo_files::OutputFile file;
  // Two blocks of 600 make 1200 against a limit of 1000: the first fits, and of the second 400
  // bytes do before the write fails. That is why sizeWritten() ends at 1000 and not at 600.
  const FileSizeLimit full(1000);
  ASSERT_TRUE(file.open(path, false)) << file.what();
  const std::string block(600, 'x');
  ASSERT_TRUE(file.writeNow(block.data(), block.size()));
  EXPECT_FALSE(file.writeNow(block.data(), block.size()));
  EXPECT_NE(file.what().find("File too large"), std::string::npos) << file.what();
  EXPECT_EQ(file.sizeWritten(), 1000u) << "what fitted";
  EXPECT_FALSE(file.write("more")) << "the file stays failed";
}

// A disk that fills up: the bytes before the write that failed are kept under the
// destination's name, the rest of what reached the disk cut off.
TEST_F(OutputFileTest, KeepPutsTheCompletePartInPlaceAfterAFailedWrite) {
  const std::string path = folder_.file("out.log");
  const std::string block = "MD0044072501000\n99b\n\n";
  rimo_files::OutputFile file;
  std::uint64_t complete = 0;
  {
    const FileSizeLimit full(1000);
    ASSERT_TRUE(file.open(path, false)) << file.what();
    // complete moves on only after a block was both written and flushed, so it stays at the end of
    // the last whole block when one of them fails. 100 blocks of 21 bytes are 2100, well over the
    // limit, so the loop does meet the failure.
    for (int n = 0; n < 100 && file.write(block) && file.flush(); ++n) complete = file.size();
    EXPECT_NE(file.what().find("File too large"), std::string::npos) << file.what();
    // Called while the limit still holds, since a full disk is still full when the output is being
    // rescued.
    ASSERT_TRUE(file.keep(complete)) << file.what();
  }
  // The block is 16 + 4 + 1 = 21 bytes long. 1000 % 21 = 13, so 987 bytes, or 47 blocks, are kept
  // and the 13 bytes of the 48th are cut off.
  EXPECT_EQ(complete, 1000 - 1000 % block.size());
  EXPECT_EQ(read(path), [&] {
    std::string whole;
    while (whole.size() < complete) whole += block;
    return whole;
  }());
  EXPECT_EQ(file.placedPath(), fs::canonical(folder_.path()).string() + "/out.log");
  EXPECT_EQ(entries(), 1) << "nothing else stays behind";
}

TEST_F(OutputFileTest, WhatKeepCannotPutInPlaceStaysBesideIt) {
  const std::string path = folder_.file("out.log");
  {
    rimo_files::OutputFile file;
    ASSERT_TRUE(file.open(path, false)) << file.what();
    ASSERT_TRUE(file.write("PP\n00P\n\nhalf"));
    ASSERT_TRUE(file.flush());
    folder_.write("out.log", "appeared meanwhile\n");
    // "PP\n00P\n\n" is the first 8 bytes, so "half" is to be cut off. The destination has appeared
    // meanwhile and may not be replaced, so keep() fails, yet the shortened file remains.
    EXPECT_FALSE(file.keep(8));
    EXPECT_NE(file.what().find("already exists"), std::string::npos) << file.what();
    ASSERT_NE(file.partialPath(), "");
    EXPECT_EQ(read(file.partialPath()), "PP\n00P\n\n");
  }
  EXPECT_EQ(read(path), "appeared meanwhile\n");
  // One is the file that appeared, the other the kept one. This differs from a commit() refused
  // for the same reason, which leaves nothing of its own behind.
  EXPECT_EQ(entries(), 2) << "the kept file outlives the output";
}

// Ctrl-C, kill, a closed terminal, a reader that went away (`... | head`), a quit: the
// program ends as the signal ends it, without the half output.
TEST_F(OutputFileTest, ASignalThatEndsTheRunRemovesWhatItWasWriting) {
  const std::string path = folder_.write("out.csv", "earlier\n");
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) {
    // Run in a child process, because the signal is meant to end it. The return values tell the
    // steps apart: 3 if the output did not open, 4 if the program outlived the signal.
    const ChildEnd end = runForked([&path, signal_number] {
      rimo_files::OutputFile file;
      if (!file.open(path, true)) return 3;
      // 2 MiB, so that there is a sizeable partial output to remove when the signal comes.
      file.write(std::string(2 << 20, 'x'));
      std::raise(signal_number);
      return 4;
    });
    EXPECT_EQ(end.signal, signal_number)
        << "ends by the signal, as it would have without the clean-up: " << end.text();
    EXPECT_EQ(read(path), "earlier\n");
    EXPECT_EQ(entries(), 1) << "signal " << signal_number;
  }
}

TEST_F(OutputFileTest, OneKeptOnSignalStaysBesideTheDestination) {
  const std::string path = folder_.file("recording.log");
  const ChildEnd end = runForked([&path] {
    rimo_files::OutputFile file;
    // Set once, before the first open(), and expected to hold for the second file opened through
    // the same object too.
    file.keepOnSignal();
    if (!file.open(path, false)) return 3;
    file.write("PP\n");
    // The first file is in place before the signal, so it must survive in any case; the second
    // shows what the setting does.
    file.commit();
    if (!file.open(path + ".2", false)) return 3;
    file.write("PP\n");
    std::raise(SIGQUIT);
    return 4;
  });
  EXPECT_EQ(end.signal, SIGQUIT) << end.text();
  EXPECT_EQ(read(path), "PP\n");
  EXPECT_EQ(entries(), 2) << "the second one stays, under the name beside its destination";
}

// The file the program reads is never its output, whatever name the output has, and also
// with --force: an export over its own log would lose the log.
TEST_F(OutputFileTest, TheInputIsRefusedUnderAnyName) {
  const std::string log = folder_.write("a.log", "the log\n");
  fs::create_symlink(log, folder_.file("link.log"));
  fs::create_hard_link(log, folder_.file("hard.log"));
  // The link and the "/./" spelling could be found out by resolving the path, but a hard link is a
  // full name of its own. The files themselves have to be compared, not their names.
  for (const std::string& name : {log, folder_.file("link.log"), folder_.file("hard.log"),
                                  folder_.path().string() + "/./a.log"}) {
    // Without leave to replace, the answer must still be that this is the input and not that the
    // file exists, since --force would not help.
    for (bool replace : {false, true}) {
      SCOPED_TRACE(name + (replace ? " --force" : ""));
      rimo_files::OutputFile file;
      EXPECT_FALSE(file.open(name, replace, log));
      EXPECT_TRUE(file.refused());
      EXPECT_EQ(file.what(), name + ": is the input itself; not replaced");
      EXPECT_EQ(file.status().code(), rimo_status::Status::kUsage);
      EXPECT_EQ(file.status().text(), file.what());
      // The check made without opening must give the same verdict in the same words, so a command
      // can refuse before it starts its work.
      const rimo_status::Status check =
          rimo_files::OutputFile::checkDestination(name, replace, log);
      EXPECT_EQ(check.code(), rimo_status::Status::kUsage);
      EXPECT_EQ(check.text(), file.what());
    }
  }
  EXPECT_EQ(read(log), "the log\n");
  EXPECT_EQ(entries(), 3);
  EXPECT_TRUE(rimo_files::OutputFile::checkDestination(folder_.file("new.csv"), false, log).ok());
  // The same existing log is an acceptable destination with leave to replace when no input is
  // named, so the refusals above come from the comparison with the input.
  EXPECT_TRUE(rimo_files::OutputFile::checkDestination(log, true).ok()) << "no input named";
}

// `rimo-log export a.log >> a.log` would read what it writes.
TEST_F(OutputFileTest, StandardOutputThatIsTheInputIsRefused) {
  const std::string log = folder_.write("a.log", "the log\n");
  const std::string other_log = folder_.write("other.log", "another log\n");
  // In a child process, because its standard output is replaced. Each step returns a number of its
  // own, which end.text() helps to trace when the test fails.
  const ChildEnd end = runForked([&log, &other_log] {
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) return 3;
    rimo_files::OutputFile out;
    if (out.open("", false, log)) return 4;
    if (!out.refused() || out.what() != "standard output: is the input itself") return 5;
    rimo_files::OutputFile other;
    // Standard output still goes to a.log here, but the input is another file, so the output must
    // open: a redirect to a file is not refused as such.
    return other.open("", false, other_log) ? 0 : 6;
  });
  EXPECT_EQ(end.status, 0) << end.text();
  EXPECT_EQ(read(log), "the log\n");
}

}  // namespace
