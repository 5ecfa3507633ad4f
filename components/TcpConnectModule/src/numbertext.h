#pragma once
// The one rule for every real number the library writes as text: fixed
// notation with 12 decimals, a run of trailing zeros shortened to one zero
// (1.5 -> "1.50", 2 -> "2.0", -1e-13 -> "-0.0"). Independent of the process
// locale; large magnitudes are written whole.
#include <string>

namespace ovk {

std::string valueToString(double value);

} // namespace ovk
