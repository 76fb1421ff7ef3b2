// KiveNode: the base of everything the engine draws.
#include "KiveNode.h"

#include <algorithm>

#include "KiveAction.h"
#include "KiveError.h"

namespace kive {

// Nodes form a tree in which positions are relative to the parent and update and draw walk from a
// node down to its children. A node owns the actions in its list and deletes them, but never its
// children, which it only links and unlinks. insert_child and the remove functions keep the child
// list and the parent pointer in step. Each update steps the actions, then runs the queued
// functions, then updates the children.
Node::Node() = default;

// Cuts the links in both directions, so neither the children nor the parent keep a pointer to the
// dead node. The children themselves live on and become roots.
Node::~Node()
{
    for (Action* action : actions_)
        delete action;
    actions_.clear();
    for (Node* child : children_)
        if (child->parent_ == this)
            child->parent_ = nullptr;
    children_.clear();
    if (parent_) {
        std::vector<Node*>& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        parent_ = nullptr;
    }
}

bool Node::initialise()
{
    return true;
}

void Node::cleanup() {}

void Node::update(float time, float delta)
{
    action_update(delta);
    action_func_update();
    // By index: a child's update may not change this list, but if it does the
    // walk stays inside it.
    for (std::size_t i = 0; i < children_.size(); ++i)
        children_[i]->update(time, delta);
}

// Children draw in list order, so a later child covers an earlier one where they overlap.
void Node::draw()
{
    for (std::size_t i = 0; i < children_.size(); ++i) {
        Node* child = children_[i];
        if (child->is_visible())
            child->draw();
    }
}

const std::string& Node::get_name() const { return name_; }
void Node::set_name(const std::string& name) { name_ = name; }

// One hidden ancestor hides the whole branch, whatever the node's own flag says.
bool Node::is_visible() const
{
    return visible_ && (!parent_ || parent_->is_visible());
}

void Node::set_visible(bool visible) { visible_ = visible; }

// Adds up the positions along the parent chain; rotation and scale of the ancestors play no part.
// A node at (10, 5) in a root at (100, 50) gives (110, 55). The result is written to out, and the
// returned reference is out itself.
const Point& Node::get_absolute_position(Point& out) const
{
    out = position_;
    for (const Node* node = parent_; node; node = node->parent_)
        out = out + node->position_;
    return out;
}

const Point& Node::get_position() const { return position_; }
void Node::set_position(const Point& position) { position_ = position; }
const Size& Node::get_size() const { return size_; }
void Node::set_size(const Size& size) { size_ = size; }
const Size& Node::get_scale() const { return scale_; }
void Node::set_scale(const Size& scale) { scale_ = scale; }
float Node::get_rotation() const { return rotation_; }
void Node::set_rotation(float rotation) { rotation_ = rotation; }
// When the corners differ in colour this reports the bottom left one only.
const Color& Node::get_color() const { return color_rect_.bottom_left; }
void Node::set_color(const Color& color) { color_rect_.set_color(color); }
const Color_Rect& Node::get_color_rect() const { return color_rect_; }
void Node::set_color_rect(const Color_Rect& color_rect) { color_rect_ = color_rect; }
const Size& Node::get_flip() const { return flip_; }
void Node::set_flip(const Size& flip) { flip_ = flip; }
const Point& Node::get_hot() const { return hot_; }
void Node::set_hot(const Point& hot) { hot_ = hot; }
Render_Blend Node::get_blend() const { return blend_; }
void Node::set_blend(Render_Blend blend) { blend_ = blend; }
bool& Node::is_enable_src_rect() { return enable_src_rect_; }
void Node::set_enable_src_rect(bool enable) { enable_src_rect_ = enable; }
const Rect& Node::get_src_rect() const { return src_rect_; }
void Node::set_src_rect(Rect src_rect) { src_rect_ = src_rect; }
int Node::get_zpos() const { return zpos_; }
void Node::set_zpos(int zpos) { zpos_ = zpos; }

// Hot is a fraction of the size. A 100 by 40 node at absolute (200, 100) with hot (0.5, 0.5) gives
// left 150, top 80, right 250 and bottom 120. Scale and rotation are not applied.
const Rect& Node::get_bounding_box(Rect& out) const
{
    Point at;
    get_absolute_position(at);
    const float left = at.x - hot_.x * size_.width;
    const float top = at.y - hot_.y * size_.height;
    out.set_rect(left, top, left + size_.width, top + size_.height);
    return out;
}

Node* Node::get_parent() const { return parent_; }
// Sets the back pointer alone and leaves both child lists as they are; use insert_child and
// remove_child to move a node.
void Node::set_parent(Node* parent) { parent_ = parent; }
void Node::set_data(unsigned data) { data_ = data; }
unsigned Node::get_data() const { return data_; }

Node* Node::get_child(int index) const
{
    if (index < 0 || index >= get_child_count())
        return nullptr;
    return children_[static_cast<std::size_t>(index)];
}

int Node::get_child_count() const
{
    return static_cast<int>(children_.size());
}

// Links the child without taking ownership. Both checks throw before anything is changed, so a
// refused insert leaves the tree as it was.
void Node::insert_child(Node* child, int index)
{
    if (!child)
        return;
    // A node has to be removed from its parent before it can be inserted again, even under the
    // same parent.
    if (Node* parent = child->get_parent())
        KIVE_THROW(scene_error, child->get_name() + " already was a child of " + parent->get_name());
    // A node inside its own subtree would make every walk up or down the
    // tree endless.
    for (const Node* node = this; node; node = node->get_parent())
        if (node == child)
            KIVE_THROW(scene_error, child->get_name() + " can not be a child of its own subtree");
    // With three children, index 1 inserts before the second, while -1, 3 or more appends.
    if (index < 0 || index >= get_child_count())
        children_.push_back(child);
    else
        children_.insert(children_.begin() + index, child);
    child->set_parent(this);
}

// Only unlinks the child; deleting it remains the caller's business.
void Node::remove_child(Node* child)
{
    if (!child)
        return;
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
    child->set_parent(nullptr);
}

void Node::remove_child(int index)
{
    if (index < 0 || index >= get_child_count())
        return;
    // Fetched before the erase, after which this index refers to the next child.
    Node* child = children_[static_cast<std::size_t>(index)];
    children_.erase(children_.begin() + index);
    child->set_parent(nullptr);
}

void Node::remove_all_children()
{
    for (Node* child : children_)
        child->set_parent(nullptr);
    children_.clear();
}

void Node::action_update(float delta)
{
    // By index, re-reading the size: a step may run or remove actions.
    for (std::size_t i = 0; i < actions_.size();) {
        Action* action = actions_[i];
        // Checked before stepping, so an action that finishes in this step is deleted in the next
        // update. A paused action that is done is deleted as well.
        if (action->is_done()) {
            actions_.erase(actions_.begin() + static_cast<std::ptrdiff_t>(i));
            delete action;
            // The next action has moved into slot i, so the index must not advance.
            continue;
        }
        if (!action->is_pause())
            action->step(delta);
        ++i;
    }
}

// The node takes ownership: a finished action is deleted by action_update, the others by
// remove_all_action or the destructor. The caller must not delete it while it is listed. A null
// action returns false.
bool Node::run_action(Action* action, bool paused)
{
    if (!action)
        return false;
    action->set_pause(paused);
    actions_.push_back(action);
    // Called after the action is in the list, so code run by the start can already find it there.
    action->start_with_target(this);
    return true;
}

void Node::pause_action(Action* action)
{
    if (action)
        action->pause();
}

void Node::resume_action(Action* action)
{
    if (action)
        action->resume();
}

// Takes the action off the list without deleting it, unlike remove_all_action, so ownership goes
// back to the caller. An unknown action is ignored.
void Node::remove_action(Action* action)
{
    const auto it = std::find(actions_.begin(), actions_.end(), action);
    if (it != actions_.end())
        actions_.erase(it);
}

int Node::get_action_count() const
{
    return static_cast<int>(actions_.size());
}

Action* Node::get_action(int index) const
{
    if (index < 0 || index >= get_action_count())
        return nullptr;
    return actions_[static_cast<std::size_t>(index)];
}

void Node::remove_all_action()
{
    // Swap first so an action's destructor never sees a half-emptied list.
    std::vector<Action*> doomed;
    doomed.swap(actions_);
    for (Action* action : doomed)
        delete action;
}

void Node::pause_all_action()
{
    for (Action* action : actions_)
        action->pause();
}

void Node::resume_all_action()
{
    for (Action* action : actions_)
        action->resume();
}

// Only the pointers are stored, so fn and node must stay valid until the next update makes the
// call.
void Node::push_action_func(Action_Function* fn, unsigned data, Node* node)
{
    action_funcs_.push_back(Action_Func_Entry{fn, data, node});
}

// Runs the functions in the order they were pushed, each one once.
void Node::action_func_update()
{
    while (!action_funcs_.empty()) {
        // Copied and popped before the call, because the function may push more entries. Those run
        // in this same update, as the loop goes on until the queue is empty.
        const Action_Func_Entry entry = action_funcs_.front();
        action_funcs_.pop_front();
        if (entry.fn)
            (*entry.fn)(entry.node, entry.data);
    }
}

} // namespace kive
