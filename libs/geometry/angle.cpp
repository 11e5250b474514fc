#include <lumo/geometry/angle.h>

#include <cmath>
#include <limits>

namespace lumo {
namespace {}

int Angle::toDeg() const {
  // Angles are never normalised, so the quotient may not fit an int: it saturates there
  // (and a NaN reads 0) instead of converting with undefined behaviour.
  const double degrees = (180.0 * radians_) / kPi;
  if (std::isnan(degrees)) return 0;
  if (degrees >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  if (degrees <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  return static_cast<int>(degrees);
}

Angle& Angle::operator+=(const Angle& other) {
  radians_ += other.radians_;
  return *this;
}

Angle& Angle::operator-=(const Angle& other) {
  radians_ -= other.radians_;
  return *this;
}

Angle& Angle::operator*=(double k) {
  radians_ *= k;
  return *this;
}

Angle Angle::operator+(const Angle& other) const { return Angle(*this) += other; }
Angle Angle::operator-(const Angle& other) const { return Angle(*this) -= other; }
Angle Angle::operator*(double k) const { return Angle(*this) *= k; }

Angle rad(double radians) {
  Angle angle;
  angle.radians_ = radians;
  return angle;
}

Angle deg(int degrees) { return rad((degrees * kPi) / 180.0); }

Angle operator*(double k, const Angle& angle) { return angle * k; }

}  // namespace lumo
