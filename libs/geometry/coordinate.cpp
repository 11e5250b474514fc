#include <lumo/geometry/coordinate.h>

#include <cmath>
#include <cstdint>
#include <list>
#include <map>
#include <set>

#include <lumo/geometry/truncate.h>

namespace lumo {
namespace {

// Where a child sits in its parent; also one level of the chain a conversion walks, where
// `frame` is the frame reached and `offset` the position in it of the frame one level below.
struct ChildEntry {
  Coordinate* frame = nullptr;
  Position offset;
  bool relative_to_pose = false;
};

using Chain = std::list<ChildEntry>;

const Position kZero{0, 0, deg(0)};

// Rotated and translated components can leave the 32-bit range for far-out positions;
// they saturate there instead of wrapping into a position on the other side of the plane.
int32_t toMillimetres(double value) { return truncateTo<int32_t>(value); }

// ceil lifts a rotated component with a tiny positive residue (10 * cos 90 degrees) to a
// whole millimetre; that rounding is part of the frames' arithmetic and is kept.
Position rotateInto(const Position& position, const Position& offset) {
  const double theta = offset.angle.toRad();
  const double x = position.x;
  const double y = position.y;
  const double rx = std::ceil(x * std::cos(theta) - y * std::sin(theta));
  const double ry = std::ceil(x * std::sin(theta) + y * std::cos(theta));
  return Position{toMillimetres(double(toMillimetres(rx)) + offset.x),
                  toMillimetres(double(toMillimetres(ry)) + offset.y),
                  position.angle + offset.angle};
}

Position rotateOutOf(const Position& position, const Position& offset) {
  const double theta = offset.angle.toRad();
  const double dx = double(position.x) - offset.x;
  const double dy = double(position.y) - offset.y;
  return Position{toMillimetres(std::ceil(dx * std::cos(theta) + dy * std::sin(theta))),
                  toMillimetres(std::ceil(-dx * std::sin(theta) + dy * std::cos(theta))),
                  position.angle - offset.angle};
}

// Attaching a frame below one of its own descendants closes a loop of parents; a walk up
// such a loop would never pass a root. Checked on the parent pointers alone, before any
// offset is asked for, because asking for a pose-relative offset walks up again.
bool reachesRoot(const Coordinate* frame) {
  const Coordinate* slow = frame;
  const Coordinate* fast = frame;
  while (true) {
    for (int step = 0; step < 2; ++step) {
      fast = fast->parent();
      if (!fast) return true;
    }
    slow = slow->parent();
    if (slow == fast) return false;
  }
}

// The chain from `from` up to `to` (null: up to the root). False when the walk passes the
// root without meeting `to`.
bool walkUp(const Coordinate* from, const Coordinate* to, Chain& chain) {
  chain.push_back({const_cast<Coordinate*>(from), kZero, false});
  const Coordinate* lower = from;
  while (Coordinate* upper = lower->parent()) {
    chain.push_back({upper, upper->childPosition(lower), false});
    if (upper == to) return true;
    lower = upper;
  }
  return to == nullptr;
}

}  // namespace

struct Coordinate::pImpl {
  explicit pImpl(Coordinate* owner) : owner_(owner) {}

  Coordinate* owner_;
  Coordinate* parent_ = nullptr;
  std::map<const Coordinate*, ChildEntry> children_;
  // Frames whose child table holds an entry for this frame (a re-attached child stays in
  // its earlier parents' tables), so that a destroyed frame leaves no table pointing at it.
  std::set<Coordinate*> listed_by_;

  void attach(Coordinate* child, const Position& offset, bool relative_to_pose) {
    child->pimpl_->parent_ = owner_;
    children_[child] = {child, offset, relative_to_pose};
    child->pimpl_->listed_by_.insert(owner_);
  }

  // The destructor detaches: no frame keeps a parent or a child that no longer exists.
  void detach() {
    for (Coordinate* frame : listed_by_) {
      if (frame != owner_) frame->pimpl_->children_.erase(owner_);
    }
    for (auto& [key, entry] : children_) {
      if (entry.frame == owner_) continue;
      entry.frame->pimpl_->listed_by_.erase(owner_);
      if (entry.frame->pimpl_->parent_ == owner_) entry.frame->pimpl_->parent_ = nullptr;
    }
  }
};

Coordinate::Coordinate() : pimpl_(std::make_unique<pImpl>(this)) {}

Coordinate::Coordinate(Coordinate* parent, const Position& offset)
    : pimpl_(std::make_unique<pImpl>(this)) {
  if (parent) parent->pimpl_->attach(this, offset, false);
}

Coordinate::~Coordinate() { pimpl_->detach(); }

Position Coordinate::originIn(const Coordinate* target) const {
  return convertPosition(target, kZero);
}

Coordinate* Coordinate::parent() const { return pimpl_->parent_; }

std::vector<Coordinate*> Coordinate::children() const {
  std::vector<Coordinate*> frames;
  frames.reserve(pimpl_->children_.size());
  for (const auto& [key, entry] : pimpl_->children_) frames.push_back(entry.frame);
  return frames;
}

Position Coordinate::childPosition(const Coordinate* child) const {
  const auto found = pimpl_->children_.find(child);
  if (found == pimpl_->children_.end()) return kZero;
  const ChildEntry& entry = found->second;
  if (!entry.relative_to_pose) return entry.offset;
  const Position pose = pimpl_->owner_->originIn(pimpl_->parent_);
  return rotateInto(entry.offset, pose);
}

void Coordinate::attachChild(Coordinate* child, const Position& offset) {
  pimpl_->attach(child, offset, false);
}

void Coordinate::attachChildToPose(Coordinate* child, const Position& offset) {
  pimpl_->attach(child, offset, true);
}

Position Coordinate::convertPosition(const Coordinate* target, const Position& position) const {
  if (target == this) return position;
  if (!reachesRoot(this) || (target && !reachesRoot(target))) return kZero;

  Chain chain;
  if (walkUp(this, target, chain)) {
    Position result = position;
    for (const ChildEntry& level : chain) result = rotateInto(result, level.offset);
    return result;
  }

  chain.clear();
  if (!target || !walkUp(target, this, chain)) return kZero;
  Position result = position;
  for (auto level = chain.rbegin(); level != std::prev(chain.rend()); ++level) {
    result = rotateOutOf(result, level->offset);
  }
  return result;
}

}  // namespace lumo
