#include "geometry/angle.h"

namespace lumo {
namespace {
constexpr double kPi = 3.141592653589793;
}

int Angle::toDeg() const { return static_cast<int>((180.0 * radians_) / kPi); }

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
