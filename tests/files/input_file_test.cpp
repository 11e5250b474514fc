// What names no file to read from, and why; a pipe is refused without waiting for a writer.
#include "files/input_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "scratch_folder.h"

namespace {

TEST(InputFile, NamesWhatCannotBeRead) {
  ScratchFolder folder("input-file");
  std::filesystem::create_directory(folder.path() / "folder");
  ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0600), 0);
  using Problem = rimo_files::InputProblem;
  // The files are made while the table is being built, so a.log already exists when the row below
  // it uses it as a folder. The system reports that case differently from a missing name, yet it
  // counts as missing too.
  const struct {
    std::string path;
    std::string why;
    Problem::Kind kind;
  } rows[] = {
      {folder.write("a.log", "QT\n00P\n"), "", Problem::kNone},
      {folder.write("empty.log", ""), "", Problem::kNone},
      {folder.file("missing.log"), "no such file", Problem::kMissing},
      {folder.file("a.log/inner.log"), "no such file", Problem::kMissing},
      {folder.file("folder"), "is a folder, not a file", Problem::kFolder},
      {folder.file("pipe"), "is not a regular file (a pipe or a device)", Problem::kNotRegular},
      {"/dev/zero", "is not a regular file (a pipe or a device)", Problem::kNotRegular},
  };
  for (const auto& row : rows) {
    // Both functions are asked about each path, since their texts must agree: one adds the exit
    // status for a command, the other the kind of problem.
    const rimo_status::Status readable = rimo_files::checkReadable(row.path);
    EXPECT_EQ(readable.text(), row.why) << row.path;
    EXPECT_EQ(readable.code(),
              row.why.empty() ? rimo_status::Status::kOk : rimo_status::Status::kUsage)
        << row.path;
    const Problem problem = rimo_files::inputProblem(row.path);
    EXPECT_EQ(problem.kind, row.kind) << row.path;
    EXPECT_EQ(problem.text, row.why) << row.path;
  }
}

TEST(InputFile, AFileWithoutReadPermissionIsNamed) {
  // Permission bits do not stop root, so the file would be readable and the expectation wrong.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  ScratchFolder folder("input-file-mode");
  const std::string path = folder.write("secret.log", "QT\n");
  ::chmod(path.c_str(), 0);
  // The type is fine here, so the reason has to come from the system's own error.
  EXPECT_EQ(rimo_files::checkReadable(path).text(), "cannot be read: Permission denied");
}

}  // namespace
