// KiveActionInterval: timed actions. An interval runs for a fixed duration
// and maps its elapsed time to t in 0..1 for update(); the concrete actions
// move, rotate, scale, fade, wait or follow Bezier paths.
#pragma once

#include "KiveAction.h"
#include "KiveTypes.h"

namespace kive {

class Node;

/// Base of the timed actions: runs for a fixed duration and maps its elapsed time to t in 0..1 for
/// update().
class Action_Interval : public Action {
public:
    explicit Action_Interval(float duration);

    void start_with_target(Node* target) override;
    void reset() override;
    bool is_done() override;
    void stop() override;
    void step(float delta) override;
    void update(float t) override;

    bool is_stopped() const { return stopped_; }

private:
    bool stopped_ = false;
};

/// Moves the target in a straight line to an absolute position.
class Action_Move_To : public Action_Interval {
public:
    Action_Move_To(float duration, const Point& target);
    void start_with_target(Node* target) override;
    void update(float t) override;

private:
    Point end_;
    Point start_;
    Point delta_;
};

/// Moves the target in a straight line by an offset from where it starts.
class Action_Move_By : public Action_Interval {
public:
    Action_Move_By(float duration, const Point& delta);
    void start_with_target(Node* target) override;
    void update(float t) override;

private:
    Point start_;
    Point delta_;
};

/// Rotates the target to an absolute angle in degrees.
class Action_Rorate_To : public Action_Interval {
public:
    Action_Rorate_To(float duration, float angle);
    void start_with_target(Node* target) override;
    void update(float t) override;

private:
    float angle_;
    float start_ = 0.0f;
    float difference_ = 0.0f;
};

/// Rotates the target by an angle in degrees from where it starts.
class Action_Rorate_By : public Action_Interval {
public:
    Action_Rorate_By(float duration, float angle);
    void start_with_target(Node* target) override;
    void update(float t) override;

private:
    float angle_;
    float start_ = 0.0f;
};

/// Scales the target to absolute scale factors.
class Action_Scale_To : public Action_Interval {
public:
    Action_Scale_To(float duration, float scale);
    Action_Scale_To(float duration, float sx, float sy);
    void start_with_target(Node* target) override;
    void update(float t) override;

private:
    Size end_;
    Size start_;
    Size delta_;
};

/// Changes the target's scale factors by an amount added to the start scale.
// Additive: the end scale is the start scale plus (sx, sy).
class Action_Scale_By : public Action_Interval {
public:
    Action_Scale_By(float duration, float sx, float sy);
    void start_with_target(Node* target) override;
    void update(float t) override;

private:
    Size start_;
    Size delta_;
};

/// Fades the target from transparent to opaque.
// Fades replace the alpha of every corner colour, keeping red, green, blue.
class Action_Fade_In : public Action_Interval {
public:
    explicit Action_Fade_In(float duration);
    void update(float t) override;
};

/// Fades the target from opaque to transparent.
class Action_Fade_Out : public Action_Interval {
public:
    explicit Action_Fade_Out(float duration);
    void update(float t) override;
};

/// Waits for its duration and changes nothing; used to space the members of a sequence.
class Action_Delay : public Action_Interval {
public:
    explicit Action_Delay(float duration);
};

/// The end point and the two control points of a cubic Bezier path.
struct Bezier_Config {
    Point end_point;
    Point first_control;
    Point second_control;
};

/// Moves the target along a cubic Bezier path given relative to its start position.
// Points relative to the node's position at start.
class Action_Bezier_By : public Action_Interval {
public:
    Action_Bezier_By(float duration, const Bezier_Config& config);
    void start_with_target(Node* target) override;
    void update(float t) override;

protected:
    Bezier_Config config_;
    Point start_;
};

/// Moves the target along a cubic Bezier path given in absolute positions.
// Absolute points; each start works out the path relative to the position
// it starts from, from the absolute points kept as given, so a restart (in a
// repeat) follows the same absolute path again.
class Action_Bezier_To : public Action_Bezier_By {
public:
    Action_Bezier_To(float duration, const Bezier_Config& config);
    void start_with_target(Node* target) override;

private:
    Bezier_Config absolute_;
};

} // namespace kive
