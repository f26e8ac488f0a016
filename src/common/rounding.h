#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

// Nearest integer, halves to the even neighbour (what the program shows and stamps). Values
// beyond the integer's range saturate and NaN gives 0, so a damaged project file cannot make
// a label or a stamp undefined.
template <typename Int> Int roundHalfEvenTo(double value) {
    if (std::isnan(value))
        return 0;
    const double rounded = std::nearbyint(value);
    if (rounded <= double(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    if (rounded >= double(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(rounded);
}

inline int64_t roundHalfEven(double value) { return roundHalfEvenTo<int64_t>(value); }
inline int roundHalfEvenInt(double value) { return roundHalfEvenTo<int>(value); }
