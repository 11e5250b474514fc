#pragma once

namespace lumo {

// The one value of pi the system computes with, and a full turn.
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 2 * kPi;

// An angle in radians, never normalised.
class Angle {
 public:
  Angle() = default;

  double toRad() const { return radians_; }
  // Truncated toward zero, not rounded.
  int toDeg() const;

  Angle& operator+=(const Angle& other);
  Angle& operator-=(const Angle& other);
  Angle& operator*=(double k);
  Angle operator+(const Angle& other) const;
  Angle operator-(const Angle& other) const;
  Angle operator*(double k) const;

 private:
  friend Angle rad(double radians);
  double radians_ = 0.0;
};

Angle rad(double radians);
// degrees * pi / 180, the product first.
Angle deg(int degrees);
Angle operator*(double k, const Angle& angle);

}  // namespace lumo
