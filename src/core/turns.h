// The show's angles: pi to six decimals, each fraction of a turn written out as its own literal
// (three quarters is not 3 * quarter in doubles). The frames depend on these exact values.
#pragma once

namespace turn {
constexpr double full = 6.283184;
constexpr double three_quarters = 4.712388;
constexpr double half = 3.141592;
constexpr double quarter = 1.570796;
constexpr double eighth = 0.785398;
}  // namespace turn
