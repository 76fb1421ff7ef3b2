// KiveFrameListener: what the frame loop calls in each of its three phases.
// time is the uptime counter in seconds, delta the seconds since the same
// phase last ran; returning false asks the loop to end after this pass.
#pragma once

namespace kive {

/// What a program implements to take part in the frame loop: called before, during and after every
/// frame; returning false ends the loop.
class Frame_Listener {
public:
    virtual bool frame_started(float time, float delta) = 0;
    virtual bool frame_rendering(float time, float delta) = 0;
    virtual bool frame_ended(float time, float delta) = 0;

protected:
    // Listeners are registered by pointer and never owned by the loop, so
    // they are not deleted through this interface.
    ~Frame_Listener() = default;
};

} // namespace kive
