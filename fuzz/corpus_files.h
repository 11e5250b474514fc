#pragma once

// What the corpus writers share: reading the sample logs, cutting them at their blocks and
// writing the files of a starting corpus.

#include <cstddef>
#include <string>
#include <vector>

namespace rimo_corpus {

// The whole file; empty when it cannot be read.
std::string readFile(const std::string& path);

// The file name without its folders and its last extension: "samples/a.log" gives "a".
std::string stem(const std::string& path);

// Splits a log at the empty lines that close its blocks: each piece is one block with its
// lines and the closing empty line, exactly as the bytes stood; a rest without its empty
// line is the last piece.
std::vector<std::string> blocks(const std::string& log);

// The block's first line, its echo, without the line end.
std::string echo(const std::string& block);

// The block's second line, its status line, without the line end; empty when it has none.
std::string status(const std::string& block);

// Writes bytes to dir/name; false when that fails.
bool write(const std::string& dir, const std::string& name, const std::string& bytes);

// A file in memory holding the bytes, for the harnesses that read logs by their path:
// "/proc/self/fd/N" of an anonymous memory file, whose descriptor goes into fd (close it
// when done). Empty when no such file can be made.
std::string memoryFile(const unsigned char* data, std::size_t size, int& fd);

}  // namespace rimo_corpus
