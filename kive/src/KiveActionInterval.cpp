// KiveActionInterval: timed actions.
#include "KiveActionInterval.h"

#include <cmath>

#include "KiveNode.h"

namespace kive {

namespace {
// Turns elapsed time into progress t from 0 to 1 and applies it to one property of a node.
// start_with_target must come first, because it captures the value the node has at that moment;
// step then works out t and calls update. The moves, turns and scales compute from the captured
// start and not from the previous frame, so rounding does not add up, but changes made to that
// property from elsewhere meanwhile are overwritten.
const float pi = 3.14159265358979f;
const float two_pi = 2.0f * pi;

// Cubic Bezier on one axis from 0 through b and c to d.
float bezier_at(float b, float c, float d, float t)
{
    // The curve starts at 0, so the u * u * u term drops out. At t = 0.5 the weights of b, c and d
    // are 0.375, 0.375 and 0.125.
    const float u = 1.0f - t;
    return 3.0f * t * u * u * b + 3.0f * t * t * u * c + t * t * t * d;
}
} // namespace

// ---- Action_Interval ------------------------------------------------------

Action_Interval::Action_Interval(float duration) { set_duration(duration); }

void Action_Interval::start_with_target(Node* target)
{
    reset();
    Action::start_with_target(target);
}

void Action_Interval::reset()
{
    Action::reset();
    // Without this, an action that was stopped once would report itself done as soon as it was
    // started again.
    stopped_ = false;
}

// Done either by time or by an early stop; a duration of zero is done at once.
bool Action_Interval::is_done() { return duration() <= elapse() || stopped_; }

void Action_Interval::stop()
{
    stopped_ = true;
    Action::stop();
}

void Action_Interval::step(float delta)
{
    set_elapse(elapse() + delta);
    // With a duration of 2 and 2.5 elapsed this gives 1.25, which is cut to 1 below, so the last
    // update lands on the end value.
    float t = elapse() / duration();
    if (!(t < 1.0f)) // also catches NaN (0 / 0)
        t = 1.0f;
    update(t);
}

void Action_Interval::update(float) {}

// ---- moves ----------------------------------------------------------------

Action_Move_To::Action_Move_To(float duration, const Point& target)
    : Action_Interval(duration), end_(target)
{
}

void Action_Move_To::start_with_target(Node* target)
{
    Action_Interval::start_with_target(target);
    start_ = target->get_position();
    // The change is fixed here: from x = 10 to x = 30 it is 20, so t = 0.5 gives x = 20.
    delta_ = end_ - start_;
}

void Action_Move_To::update(float t)
{
    if (Node* node = target())
        node->set_position(Point(start_.x + delta_.x * t, start_.y + delta_.y * t));
}

Action_Move_By::Action_Move_By(float duration, const Point& delta)
    : Action_Interval(duration), delta_(delta)
{
}

void Action_Move_By::start_with_target(Node* target)
{
    Action_Interval::start_with_target(target);
    // The end depends on where the node stands now, so each restart moves it on by a further
    // delta_.
    start_ = target->get_position();
}

void Action_Move_By::update(float t)
{
    if (Node* node = target())
        node->set_position(Point(start_.x + delta_.x * t, start_.y + delta_.y * t));
}

// ---- rotations ------------------------------------------------------------
// The start angle is reduced to one turn (keeping its sign) and a rotation
// towards an angle takes the shorter way round.

Action_Rorate_To::Action_Rorate_To(float duration, float angle)
    : Action_Interval(duration), angle_(angle)
{
}

void Action_Rorate_To::start_with_target(Node* target)
{
    Action_Interval::start_with_target(target);
    // Angles are in radians; fmod keeps the sign, so -7 becomes about -0.717.
    start_ = std::fmod(target->get_rotation(), two_pi);
    difference_ = std::fmod(angle_, two_pi) - start_;
    // From 0.5 towards 6.0 the difference is 5.5, which becomes about -0.783: the node turns back
    // to about -0.283, the same direction as 6.0.
    if (difference_ > pi)
        difference_ -= two_pi;
    else if (difference_ < -pi)
        difference_ += two_pi;
}

void Action_Rorate_To::update(float t)
{
    if (Node* node = target())
        node->set_rotation(start_ + difference_ * t);
}

Action_Rorate_By::Action_Rorate_By(float duration, float angle)
    : Action_Interval(duration), angle_(angle)
{
}

void Action_Rorate_By::start_with_target(Node* target)
{
    Action_Interval::start_with_target(target);
    // Only the start is reduced. angle_ stays whole, so an angle of two turns really spins the
    // node twice.
    start_ = std::fmod(target->get_rotation(), two_pi);
}

void Action_Rorate_By::update(float t)
{
    if (Node* node = target())
        node->set_rotation(start_ + angle_ * t);
}

// ---- scales ---------------------------------------------------------------

Action_Scale_To::Action_Scale_To(float duration, float scale)
    : Action_Interval(duration), end_(scale, scale)
{
}

Action_Scale_To::Action_Scale_To(float duration, float sx, float sy)
    : Action_Interval(duration), end_(sx, sy)
{
}

void Action_Scale_To::start_with_target(Node* target)
{
    Action_Interval::start_with_target(target);
    start_ = target->get_scale();
    // Kept per axis, so width and height may change by different amounts, or in opposite
    // directions.
    delta_ = Size(end_.width - start_.width, end_.height - start_.height);
}

void Action_Scale_To::update(float t)
{
    if (Node* node = target())
        node->set_scale(Size(start_.width + delta_.width * t, start_.height + delta_.height * t));
}

Action_Scale_By::Action_Scale_By(float duration, float sx, float sy)
    : Action_Interval(duration), delta_(sx, sy)
{
}

void Action_Scale_By::start_with_target(Node* target)
{
    Action_Interval::start_with_target(target);
    start_ = target->get_scale();
}

// The change is added, not multiplied: a scale of 2 with a delta of 0.5 ends at 2.5.
void Action_Scale_By::update(float t)
{
    if (Node* node = target())
        node->set_scale(Size(start_.width + delta_.width * t, start_.height + delta_.height * t));
}

// ---- fades and delay ------------------------------------------------------

namespace {
void set_node_alpha(Node* node, int alpha)
{
    if (!node)
        return;
    // Edits a local copy; the node takes the new alpha only through set_color_rect.
    Color_Rect colors = node->get_color_rect();
    colors.set_alpha(alpha);
    node->set_color_rect(colors);
}
} // namespace

Action_Fade_In::Action_Fade_In(float duration) : Action_Interval(duration) {}

// The node's former alpha plays no part. The cast cuts off the fraction, so t = 0.5 gives 127.
void Action_Fade_In::update(float t) { set_node_alpha(target(), static_cast<int>(t * 255.0f)); }

Action_Fade_Out::Action_Fade_Out(float duration) : Action_Interval(duration) {}

void Action_Fade_Out::update(float t)
{
    set_node_alpha(target(), static_cast<int>((1.0f - t) * 255.0f));
}

Action_Delay::Action_Delay(float duration) : Action_Interval(duration) {}

// ---- Bezier paths ---------------------------------------------------------

Action_Bezier_By::Action_Bezier_By(float duration, const Bezier_Config& config)
    : Action_Interval(duration), config_(config)
{
}

void Action_Bezier_By::start_with_target(Node* target)
{
    Action_Interval::start_with_target(target);
    start_ = target->get_position();
}

void Action_Bezier_By::update(float t)
{
    Node* node = target();
    if (!node)
        return;
    const float x = bezier_at(config_.first_control.x, config_.second_control.x, config_.end_point.x, t);
    const float y = bezier_at(config_.first_control.y, config_.second_control.y, config_.end_point.y, t);
    node->set_position(Point(start_.x + x, start_.y + y));
}

Action_Bezier_To::Action_Bezier_To(float duration, const Bezier_Config& config)
    : Action_Bezier_By(duration, config), absolute_(config)
{
}

void Action_Bezier_To::start_with_target(Node* target)
{
    Action_Bezier_By::start_with_target(target);
    // start_ is set by the base call above, so these lines must follow it. They read from
    // absolute_, which stays untouched, because config_ is overwritten with offsets at each start:
    // an end x of 50 becomes 40 from 10, and 30 from 20.
    config_.end_point = absolute_.end_point - start_;
    config_.first_control = absolute_.first_control - start_;
    config_.second_control = absolute_.second_control - start_;
}

} // namespace kive
