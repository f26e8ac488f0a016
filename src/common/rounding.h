#pragma once
#include <cmath>
#include <cstdint>

// Nearest integer, halves to the even neighbour (what the program shows and stamps).
inline int64_t roundHalfEven(double value) { return static_cast<int64_t>(std::nearbyint(value)); }
inline int roundHalfEvenInt(double value) { return static_cast<int>(std::nearbyint(value)); }
