// The 0..1 value shared by the progress bar and the slider.
#pragma once

namespace kive_utility {

// Below 0 gives 0, above 1 gives 1, and a value that is not a number gives 0.
inline float clamp_unit(float value)
{
    if (!(value >= 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

} // namespace kive_utility
