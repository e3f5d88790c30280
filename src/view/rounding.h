#pragma once

namespace kalventor {

// numerator / 2 rounded to the nearest integer, a half to the even
// neighbour: 89 / 2 = 44.5 gives 44, 87 / 2 = 43.5 gives 44.
constexpr int halveRoundingToEven(int numerator) {
    const int floor = (numerator >= 0 ? numerator : numerator - 1) / 2;
    if (numerator % 2 == 0) return floor;
    return floor % 2 == 0 ? floor : floor + 1;
}

static_assert(halveRoundingToEven(89) == 44 && halveRoundingToEven(87) == 44 && halveRoundingToEven(90) == 45);
static_assert(halveRoundingToEven(-1) == 0 && halveRoundingToEven(-3) == -2);

}  // namespace kalventor
