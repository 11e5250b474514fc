#pragma once

#include <memory>
#include <vector>

#include <lumo/geometry/position.h>

namespace lumo {

// A planar coordinate frame in a tree of frames. Converts positions between this frame and
// any ancestor or descendant; frames not in one line of ancestry convert to the zero pose.
class Coordinate {
 public:
  Coordinate();
  Coordinate(Coordinate* parent, const Position& offset);
  virtual ~Coordinate();
  Coordinate(const Coordinate&) = delete;
  Coordinate& operator=(const Coordinate&) = delete;

  // This frame's origin and heading seen from target (null: the root of the tree).
  virtual Position originIn(const Coordinate* target) const;

  Coordinate* parent() const;
  // Attached children in ascending pointer order.
  std::vector<Coordinate*> children() const;
  // Where child sits in this frame; the zero pose for a frame that is not a child.
  Position childPosition(const Coordinate* child) const;

  void attachChild(Coordinate* child, const Position& offset = Position{0, 0, deg(0)});
  void attachChildToPose(Coordinate* child, const Position& offset = Position{0, 0, deg(0)});

  // position is given in this frame; the result is the same position in target's frame.
  Position convertPosition(const Coordinate* target, const Position& position) const;

 private:
  struct pImpl;
  std::unique_ptr<pImpl> pimpl_;
};

}  // namespace lumo
