// KiveAction: the base of every timed change a node runs (moves, fades,
// animations, callbacks, sequences). A node steps its actions once per frame
// with the frame's delta time and deletes each one when it is done; the
// concrete actions live in KiveActionInterval.h, KiveActionInstant.h and
// KiveActionComposite.h.
#pragma once

namespace kive {

class Node;

/// The base of every timed change a node runs. A node steps its actions once a frame with the
/// frame's delta time and deletes each one when it reports done; subclasses say what changes and
/// when they are done.
class Action {
public:
    Action();
    virtual ~Action();

    // Stores the node this action changes.
    virtual void start_with_target(Node* target);
    // Sets the elapsed time back to 0.
    virtual void reset();
    // The base action has nothing to do, so it is done at once.
    virtual bool is_done();
    // Forgets the target.
    virtual void stop();
    virtual void step(float delta);
    // t runs from 0 to 1 over the duration of a timed action.
    virtual void update(float t);

    unsigned get_tag() const { return tag_; }
    void set_tag(unsigned tag) { tag_ = tag; }
    unsigned get_data() const { return data_; }
    void set_data(unsigned data) { data_ = data; }
    bool is_auto_release() const { return auto_release_; }
    void set_auto_release(bool auto_release) { auto_release_ = auto_release; }
    bool is_pause() const { return pause_; }
    void set_pause(bool pause) { pause_ = pause; }
    void pause() { pause_ = true; }
    void resume() { pause_ = false; }
    float duration() const { return duration_; }
    void set_duration(float duration) { duration_ = duration; }
    float elapse() const { return elapse_; }
    void set_elapse(float elapse) { elapse_ = elapse; }
    Node* target() const { return target_; }

    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

protected:
    unsigned tag_ = 0;
    bool auto_release_ = false;
    bool pause_ = false;
    unsigned data_ = 0;
    Node* target_ = nullptr;
    float duration_ = 0.0f;
    float elapse_ = 0.0f;
};

} // namespace kive
