/*
 * Checks how lumo::Coordinate frames form a tree and how positions are carried between them.
 * Attaching a child sets its parent pointer and records its offset in the parent's table;
 * conversions follow the parent pointers, rotating and shifting at each level, up to an ancestor
 * or down to a descendant. When neither frame is an ancestor of the other, or the parents form a
 * loop, the answer is the zero pose, which looks the same as a real result at the origin. Results
 * go through pose() so that they can be compared and printed.
 */
#include <lumo/geometry/coordinate.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

namespace {

using lumo::Coordinate;
using lumo::deg;
using lumo::Position;
using lumo::rad;

// Equality on the double is exact, so expected angles have to come from the same arithmetic as the
// library's, such as deg(9).toRad().
struct Pose {
  int32_t x;
  int32_t y;
  double radians;
  bool operator==(const Pose& other) const {
    return x == other.x && y == other.y && radians == other.radians;
  }
};

// GoogleTest finds this by argument-dependent lookup and uses it to print both sides of a failed
// EXPECT_EQ.
std::ostream& operator<<(std::ostream& out, const Pose& pose) {
  return out << "(" << pose.x << ", " << pose.y << ", " << pose.radians << " rad)";
}

Pose pose(const Position& position) { return {position.x, position.y, position.angle.toRad()}; }

// Serves both as the pose of a frame without offset and as the answer when there is no conversion.
const Pose kZeroPose{0, 0, 0.0};

TEST(Coordinate, RootFrameConvertsToItselfAndToItsRoot) {
  Coordinate root;
  EXPECT_EQ(root.parent(), nullptr);
  EXPECT_TRUE(root.children().empty());
  const Position p{12, -34, deg(56)};
  EXPECT_EQ(pose(root.convertPosition(nullptr, p)), pose(p));
  EXPECT_EQ(pose(root.convertPosition(&root, p)), pose(p));
  EXPECT_EQ(pose(root.originIn(nullptr)), kZeroPose);
}

// A is the root; B sits at (100, 0, 90 degrees) in A; C sits at (20, 0, 0) in B.
class ThreeLevels : public testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so a test may attach more frames to a_ without
  // affecting the others.
  ThreeLevels() {
    a_.attachChild(&b_, Position{100, 0, deg(90)});
    b_.attachChild(&c_, Position{20, 0, deg(0)});
  }
  Coordinate a_;
  Coordinate b_;
  Coordinate c_;
};

TEST_F(ThreeLevels, ConvertsUpAndDownTheLine) {
  struct Row {
    const char* name;
    const Coordinate* from;
    const Coordinate* to;
    Position position;
    Pose expected;
  };
  const double quarter = deg(90).toRad();
  // AIntoC, traced: (101, 20) less B's offset is (1, 20); turned back by 90 degrees it gives x =
  // 20 and y = -1 plus a tiny residue, which ceil makes 0. That is (20, 0) in B, so C's offset
  // leaves (0, 0), and the angle is 90 - 90 - 0 = 0.
  const Row rows[] = {
      // 10 * cos 90 degrees leaves a tiny positive residue that ceil lifts to 1 mm.
      {"BIntoA", &b_, &a_, Position{10, 0, rad(0)}, {101, 10, quarter}},
      {"BIntoA_ResidueOnY", &b_, &a_, Position{0, 10, rad(0)}, {90, 1, quarter}},
      {"BIntoRoot", &b_, nullptr, Position{10, 0, rad(0)}, {101, 10, quarter}},
      {"BOriginSeenFromA", &a_, &b_, Position{100, 0, rad(0)}, {0, 0, -quarter}},
      {"CIntoA", &c_, &a_, Position{0, 0, rad(0)}, {101, 20, quarter}},
      {"CIntoB", &c_, &b_, Position{5, 6, deg(0)}, {25, 6, 0.0}},
      {"AIntoC", &a_, &c_, Position{101, 20, deg(90)}, {0, 0, 0.0}},
      // 50 * cos 90 degrees: the residue lifts y to 1 mm on the way down as well.
      {"AIntoB_Residue", &a_, &b_, Position{100, 50, deg(0)}, {50, 1, -quarter}},
      {"CIntoItself", &c_, &c_, Position{7, 8, deg(9)}, {7, 8, deg(9).toRad()}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(pose(row.from->convertPosition(row.to, row.position)), row.expected) << row.name;
  }
}

TEST_F(ThreeLevels, OriginInIsTheZeroPoseConverted) {
  EXPECT_EQ(pose(c_.originIn(&a_)), (Pose{101, 20, deg(90).toRad()}));
  EXPECT_EQ(pose(b_.originIn(nullptr)), (Pose{100, 0, deg(90).toRad()}));
  // A's origin is (-100, 0) away from B's. Turned back by 90 degrees, y is 100 and x a tiny
  // negative residue, which ceil brings to 0, not to -1.
  EXPECT_EQ(pose(a_.originIn(&b_)), (Pose{0, 100, -deg(90).toRad()}));
}

TEST_F(ThreeLevels, FramesOutsideOneLineOfAncestryHaveNoConversion) {
  Coordinate sibling;
  a_.attachChild(&sibling, Position{-50, 0, deg(0)});
  Coordinate stranger;
  // No field is zero, so a result of kZeroPose cannot be p handed back unchanged.
  const Position p{10, 10, deg(10)};
  // A shared root is not enough: to get from one sibling to the other, a caller has to convert up
  // to a_ and then down.
  EXPECT_EQ(pose(sibling.convertPosition(&b_, p)), kZeroPose);
  EXPECT_EQ(pose(b_.convertPosition(&sibling, p)), kZeroPose);
  EXPECT_EQ(pose(c_.convertPosition(&sibling, p)), kZeroPose);
  EXPECT_EQ(pose(c_.convertPosition(&stranger, p)), kZeroPose);
  EXPECT_EQ(pose(stranger.convertPosition(&a_, p)), kZeroPose);
  // The sibling still reaches the common root.
  EXPECT_EQ(pose(sibling.convertPosition(&a_, Position{0, 0, deg(0)})), (Pose{-50, 0, 0.0}));
}

TEST(Coordinate, ChildPositionFollowsTheLatestAttach) {
  Coordinate parent;
  Coordinate child;
  // An unknown child and a null one both give the zero pose, so this call alone cannot tell a
  // missing child from one attached without offset.
  EXPECT_EQ(pose(parent.childPosition(&child)), kZeroPose);
  EXPECT_EQ(pose(parent.childPosition(nullptr)), kZeroPose);
  parent.attachChild(&child, Position{1, 2, deg(3)});
  EXPECT_EQ(pose(parent.childPosition(&child)), (Pose{1, 2, deg(3).toRad()}));
  // Attaching again replaces the offset in place; children() below still lists the child once.
  parent.attachChild(&child, Position{4, 5, deg(6)});
  EXPECT_EQ(pose(parent.childPosition(&child)), (Pose{4, 5, deg(6).toRad()}));
  EXPECT_EQ(parent.children(), std::vector<Coordinate*>{&child});
  EXPECT_EQ(child.parent(), &parent);
}

TEST(Coordinate, AttachChildDefaultsToTheZeroOffset) {
  Coordinate parent;
  Coordinate child;
  parent.attachChild(&child);
  EXPECT_EQ(pose(parent.childPosition(&child)), kZeroPose);
  EXPECT_EQ(pose(child.convertPosition(&parent, Position{3, 4, deg(5)})),
            (Pose{3, 4, deg(5).toRad()}));
}

TEST(Coordinate, ParentTakingConstructorRegistersTheFrame) {
  Coordinate parent;
  Coordinate child(&parent, Position{7, -7, deg(45)});
  // With a null parent the frame is a root and the given position plays no part: (1, 1) below
  // comes back unchanged.
  Coordinate root(nullptr, Position{7, -7, deg(45)});
  EXPECT_EQ(child.parent(), &parent);
  EXPECT_EQ(pose(parent.childPosition(&child)), (Pose{7, -7, deg(45).toRad()}));
  EXPECT_EQ(root.parent(), nullptr);
  EXPECT_EQ(pose(root.convertPosition(nullptr, Position{1, 1, deg(0)})), (Pose{1, 1, 0.0}));
}

TEST(Coordinate, ChildrenComeInPointerOrder) {
  Coordinate parent;
  // Held by pointer, so the addresses given to attachChild stay valid when the vector grows.
  std::vector<std::unique_ptr<Coordinate>> frames;
  for (int i = 0; i < 6; ++i) {
    frames.push_back(std::make_unique<Coordinate>());
    parent.attachChild(frames.back().get(), Position{i, 0, deg(0)});
  }
  std::vector<Coordinate*> expected;
  for (const auto& frame : frames) expected.push_back(frame.get());
  // Addresses from make_unique need not rise in order of creation.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(parent.children(), expected);
}

TEST(Coordinate, ReattachedChildStaysListedByItsFirstParent) {
  Coordinate first;
  Coordinate second;
  Coordinate child;
  first.attachChild(&child, Position{10, 0, deg(0)});
  // Moves the parent pointer but leaves the entry in first's table, so a frame may list a child
  // whose parent() is another frame.
  second.attachChild(&child, Position{0, 20, deg(0)});
  EXPECT_EQ(child.parent(), &second);
  EXPECT_EQ(first.children(), std::vector<Coordinate*>{&child});
  EXPECT_EQ(second.children(), std::vector<Coordinate*>{&child});
  EXPECT_EQ(pose(first.childPosition(&child)), (Pose{10, 0, 0.0}));
  // Conversions follow the parent pointer only.
  EXPECT_EQ(pose(child.convertPosition(&second, Position{0, 0, deg(0)})), (Pose{0, 20, 0.0}));
  EXPECT_EQ(pose(child.convertPosition(&first, Position{0, 0, deg(0)})), kZeroPose);
}

// A body that reports a pose of its own, as a vehicle moving inside its parent would.
class MovingBody : public Coordinate {
 public:
  explicit MovingBody(const Position& pose) : pose_(pose) {}
  // Gives the same pose whatever the target, and records who was asked about; the record is
  // mutable because the override is const.
  Position originIn(const Coordinate* target) const override {
    asked_for_.push_back(target);
    return pose_;
  }
  mutable std::vector<const Coordinate*> asked_for_;

 private:
  Position pose_;
};

TEST(Coordinate, PoseRelativeChildIsMappedThroughTheReportedPose) {
  Coordinate world;
  MovingBody body(Position{1000, 500, deg(90)});
  // This offset differs from the reported pose, so the result below shows which of the two is
  // used.
  world.attachChild(&body, Position{1, 1, deg(0)});
  Coordinate sensor;
  body.attachChildToPose(&sensor, Position{100, 0, deg(0)});

  // The offset (100, 0) turned by the reported 90 degrees is (1, 100) after ceil; added to (1000,
  // 500) it gives (1001, 600).
  EXPECT_EQ(pose(body.childPosition(&sensor)), (Pose{1001, 600, deg(90).toRad()}));
  ASSERT_FALSE(body.asked_for_.empty());
  EXPECT_EQ(body.asked_for_.front(), &world);  // the body is asked for its pose in its parent
  EXPECT_EQ(pose(sensor.convertPosition(&body, Position{0, 0, deg(0)})),
            (Pose{1001, 600, deg(90).toRad()}));
}

TEST(Coordinate, PoseRelativeChildOfARootBodyAsksWithNoParent) {
  MovingBody body(Position{-10, 0, deg(0)});
  Coordinate child;
  body.attachChildToPose(&child, Position{3, 4, deg(5)});
  EXPECT_EQ(pose(body.childPosition(&child)), (Pose{-7, 4, deg(5).toRad()}));
  // Comparing the whole record also fixes that the body is asked just once.
  EXPECT_EQ(body.asked_for_, std::vector<const Coordinate*>{nullptr});
}

TEST(Coordinate, PoseRelativeChildWithTheTreeOwnPose) {
  // Without an override, the pose is the frame's origin in its parent.
  Coordinate a;
  Coordinate b;
  Coordinate c;
  a.attachChild(&b, Position{100, 0, deg(90)});
  b.attachChildToPose(&c, Position{10, 0, deg(0)});
  // b's origin in a is (100, 0, 90 degrees), so (10, 0) becomes (100 + 1, 0 + 10), the 1 again
  // being the lifted cosine residue.
  EXPECT_EQ(pose(b.childPosition(&c)), (Pose{101, 10, deg(90).toRad()}));
}

TEST(Coordinate, DestroyedFramesLeaveNoTableOrParentBehind) {
  Coordinate first;
  Coordinate second;
  auto child = std::make_unique<Coordinate>();
  first.attachChild(child.get());
  // The child is now in two tables, and its destructor has to clear both; an entry left in first
  // would dangle.
  second.attachChild(child.get());
  auto grandchild = std::make_unique<Coordinate>();
  child->attachChild(grandchild.get(), Position{5, 0, deg(0)});

  child.reset();
  EXPECT_TRUE(first.children().empty());
  EXPECT_TRUE(second.children().empty());
  EXPECT_EQ(grandchild->parent(), nullptr);
  // The grandchild has become a root, so its former offset of (5, 0) no longer counts.
  EXPECT_EQ(pose(grandchild->convertPosition(nullptr, Position{1, 2, deg(0)})), (Pose{1, 2, 0.0}));

  auto parent = std::make_unique<Coordinate>();
  Coordinate orphan;
  parent->attachChild(&orphan, Position{9, 9, deg(0)});
  parent.reset();
  EXPECT_EQ(orphan.parent(), nullptr);
}

TEST(Coordinate, LoopOfParentsConvertsToZeroInsteadOfWalkingForever) {
  Coordinate a;
  Coordinate b;
  a.attachChild(&b, Position{10, 0, deg(0)});
  b.attachChildToPose(&a, Position{20, 0, deg(0)});  // a is now below its own child
  const Position p{1, 1, deg(0)};
  EXPECT_EQ(pose(a.convertPosition(nullptr, p)), kZeroPose);
  // Zero even though a is b's direct parent: a loop rules out the conversion however near the
  // target is.
  EXPECT_EQ(pose(b.convertPosition(&a, p)), kZeroPose);
  EXPECT_EQ(pose(a.originIn(&b)), kZeroPose);

  Coordinate self;
  self.attachChild(&self, Position{1, 0, deg(0)});
  EXPECT_EQ(self.parent(), &self);
  EXPECT_EQ(pose(self.convertPosition(nullptr, p)), kZeroPose);
  // Converting a frame to itself still returns the position, loop or not.
  EXPECT_EQ(pose(self.convertPosition(&self, p)), pose(p));
}

TEST(Coordinate, FarOutPositionsSaturateInsteadOfWrapping) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  Coordinate a;
  Coordinate b;
  a.attachChild(&b, Position{kMax, 0, deg(45)});
  // Turned by 45 degrees, x nearly cancels out and the offset alone brings it to kMax; y is about
  // 1.41 * kMax and has to be clamped.
  const Position converted = b.convertPosition(&a, Position{kMax, kMax, deg(0)});
  EXPECT_EQ(converted.x, kMax);
  EXPECT_EQ(converted.y, kMax);
  // The difference in x is -2 * kMax, already outside int32_t before the rotation; only the sign
  // of the result is checked.
  const Position back = a.convertPosition(&b, Position{-kMax, -kMax, deg(0)});
  EXPECT_LT(back.x, 0);
}

}  // namespace
