// KiveNode: the base of everything the engine draws. A node carries the
// geometric and visual state its subclasses draw with, a list of child nodes
// (never owned), the actions that animate it (owned while they run) and a
// queue of deferred calls that run before the node walks its children.
// Coordinates are scene coordinates: origin bottom-left, y up.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "KiveFunction.h"
#include "KiveRenderSystem.h"
#include "KiveTypes.h"

namespace kive {

class Action;

/// The base of everything the engine draws: position, size, hot spot, scale, rotation, colours,
/// blend and depth, child nodes (never owned) and the actions that animate it. Scenes, layers,
/// sprites, labels and widgets are nodes.
class Node {
public:
    // A deferred call: fn(node, data), run once at the next action_func_update.
    using Action_Function = function_base2<bool, Node*, unsigned>;

    Node();
    // Deletes the actions still in its list. The node also leaves its parent's
    // child list and clears its children's parent pointers, so nothing keeps
    // pointing at it; to delete the children too, use
    // while (get_child_count()) delete get_child(0);
    virtual ~Node();

    virtual bool initialise();
    virtual void cleanup();
    // Steps the actions, runs the deferred calls, then updates every child.
    virtual void update(float time, float delta);
    // Draws the visible children in list order; the base draws nothing itself.
    virtual void draw();

    virtual const std::string& get_name() const;
    virtual void set_name(const std::string& name);
    // Hidden when the node or any ancestor is hidden.
    virtual bool is_visible() const;
    virtual void set_visible(bool visible);
    // Own position plus every ancestor's; scale and rotation do not inherit.
    virtual const Point& get_absolute_position(Point& out) const;
    virtual const Point& get_position() const;
    virtual void set_position(const Point& position);
    virtual const Size& get_size() const;
    virtual void set_size(const Size& size);
    virtual const Size& get_scale() const;
    virtual void set_scale(const Size& scale);
    virtual float get_rotation() const;
    virtual void set_rotation(float rotation);
    virtual const Color& get_color() const;
    virtual void set_color(const Color& color);
    virtual const Color_Rect& get_color_rect() const;
    virtual void set_color_rect(const Color_Rect& color_rect);
    virtual const Size& get_flip() const;
    virtual void set_flip(const Size& flip);
    virtual const Point& get_hot() const;
    virtual void set_hot(const Point& hot);
    virtual Render_Blend get_blend() const;
    virtual void set_blend(Render_Blend blend);
    virtual bool& is_enable_src_rect();
    virtual void set_enable_src_rect(bool enable);
    virtual const Rect& get_src_rect() const;
    virtual void set_src_rect(Rect src_rect);
    virtual int get_zpos() const;
    virtual void set_zpos(int zpos);
    // The unscaled, unrotated box around the hot spot at the absolute position;
    // top is the lower edge in scene coordinates.
    virtual const Rect& get_bounding_box(Rect& out) const;
    virtual Node* get_parent() const;
    virtual void set_parent(Node* parent);
    virtual void set_data(unsigned data);
    virtual unsigned get_data() const;
    // Null when index is out of range.
    virtual Node* get_child(int index) const;
    virtual int get_child_count() const;
    // Appends when index is -1 or not below the count. Throws scene_error when
    // the child already has a parent; the trees are then unchanged.
    virtual void insert_child(Node* child, int index = -1);
    // Removes every occurrence and clears the child's parent.
    virtual void remove_child(Node* child);
    virtual void remove_child(int index);
    virtual void remove_all_children();

    // Deletes the actions that are done, steps the others unless paused.
    virtual void action_update(float delta);
    // The node owns the action from here until it is done or removed.
    virtual bool run_action(Action* action, bool paused = false);
    virtual void pause_action(Action* action);
    virtual void resume_action(Action* action);
    // Takes the action out of the list without deleting it.
    virtual void remove_action(Action* action);
    virtual int get_action_count() const;
    virtual Action* get_action(int index) const;
    virtual void remove_all_action();
    virtual void pause_all_action();
    virtual void resume_all_action();
    // fn is not owned; it runs once as (*fn)(node, data).
    virtual void push_action_func(Action_Function* fn, unsigned data, Node* node);
    // Runs the queued calls in order, including calls they queue themselves.
    virtual void action_func_update();

    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

protected:
    struct Action_Func_Entry {
        Action_Function* fn;
        unsigned data;
        Node* node;
    };

    std::string name_;
    unsigned data_ = 0;
    Node* parent_ = nullptr;
    std::vector<Node*> children_;
    Point position_;
    Size size_;
    bool visible_ = true;
    float rotation_ = 0.0f;
    Color_Rect color_rect_;
    Point hot_;
    Size scale_{1.0f, 1.0f};
    Size flip_;
    Rect src_rect_;
    bool enable_src_rect_ = false;
    Render_Blend blend_ = BLEND_DEFAULT;
    int zpos_ = 0;
    std::vector<Action*> actions_;
    std::deque<Action_Func_Entry> action_funcs_;
};

} // namespace kive
