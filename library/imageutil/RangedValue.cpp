/*
 * Builds values with their range, wraps them and measures their place in it.
 */
#include "RangedValue.h"

#include <cmath>

namespace lustrava {

RangedValue MakeRangedValue(float value, float base, float span)
{
    return { value, base, span };
}

float WrapRangedValue(RangedValue v)
{
    // With base 10 and span 5, 18 gives 13 but 8 stays 8.
    return std::fmod(v.value - v.base, v.span) + v.base;
}

float RangedValueFraction(RangedValue v)
{
    return (v.value - v.base) / v.span;
}

} // namespace lustrava
