#pragma once

// A value with the range it wraps in: from base, span long.

namespace lustrava {

struct RangedValue
{
    float value = 0;
    float base = 0;
    float span = 0;
};

RangedValue MakeRangedValue(float value, float base, float span);
// fmodf(value - base, span) + base: a value below base stays below it.
float WrapRangedValue(RangedValue v);
// (value - base) / span.
float RangedValueFraction(RangedValue v);

} // namespace lustrava
