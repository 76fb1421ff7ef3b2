// The values the widgets share: the 0..1 value of the progress bar and the
// slider, and positions cut to whole units.
#pragma once

#include <cstdint>
#include <limits>

namespace kive_utility {

// Below 0 gives 0, above 1 gives 1, and a value that is not a number gives 0.
inline float clamp_unit(float value)
{
    if (!(value >= 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

// Truncation toward zero that stays defined for any float: a point far
// outside any sensible area still converts without overflow.
inline std::int32_t truncate_to_int(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

} // namespace kive_utility
