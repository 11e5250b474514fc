#pragma once

// The pictures of a render, made into PNG files on several threads while the next ones are
// drawn: encoding a picture takes some four times as long as drawing it. Each file is written
// beside its destination and renamed into place; memory stays flat (a few pictures wait at
// most); what fails is told for the first picture, in the order they were drawn, that fails.

#include <memory>
#include <string>

#include "scan_painter.h"

namespace rimo_log {

class PictureWriter {
 public:
  // threads: 0 picks the processors available; input names the log drawn, which no picture
  // may replace.
  PictureWriter(int threads, bool force, const std::string& input);
  // Finishes first.
  ~PictureWriter();
  PictureWriter(const PictureWriter&) = delete;
  PictureWriter& operator=(const PictureWriter&) = delete;

  // Takes the picture to be written to path; waits while the threads are behind. False once
  // a picture has failed: the render can stop.
  bool write(std::unique_ptr<Picture> picture, const std::string& path);
  // Waits until every picture is written; false, with the first failure named on standard
  // error, when one failed.
  bool finish();

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};

}  // namespace rimo_log
