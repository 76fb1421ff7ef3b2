// Nodes: the child list and its refusals, inherited visibility and position,
// the bounding box, owned actions and deferred calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KiveAction.h"
#include "KiveCamera.h"
#include "KiveError.h"
#include "KiveLayer.h"
#include "KiveNode.h"

using namespace kive;

namespace {

// Nodes, actions and deferred calls write to this one list, so a test can compare their order
// across all three.
std::vector<std::string> g_log;

class Logged_Node : public Node {
public:
    explicit Logged_Node(const std::string& name) { set_name(name); }
    void update(float time, float delta) override
    {
        // Logged before the base class runs, so a node's own entry comes ahead of its actions, its
        // deferred calls and its children.
        g_log.push_back("update " + get_name());
        Node::update(time, delta);
    }
    void draw() override
    {
        g_log.push_back("draw " + get_name());
        Node::draw();
    }
};

// An action that records what the node does with it.
class Probe_Action : public Action {
public:
    // finish_after is the number of steps after which the action counts as done. The default of -1
    // is never met, because the step count goes up from 1.
    explicit Probe_Action(const std::string& name, bool done = false, int finish_after = -1)
        : name_(name), done_(done), finish_after_(finish_after) {}
    // Puts the moment the node frees the action into the log, so its place among the steps can be
    // checked.
    ~Probe_Action() override { g_log.push_back("delete " + name_); }

    void start_with_target(Node* target) override
    {
        g_log.push_back("start " + name_);
        Action::start_with_target(target);
    }
    bool is_done() override { return done_; }
    void step(float delta) override
    {
        g_log.push_back("step " + name_);
        steps_total += delta;
        // The flag changes during the step, so the node sees it only when it next asks is_done.
        if (++steps == finish_after_)
            done_ = true;
    }

    int steps = 0;
    float steps_total = 0.0f;

private:
    std::string name_;
    bool done_;
    int finish_after_;
};

std::vector<std::string> names(const Node& n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n.get_child_count(); ++i)
        out.push_back(n.get_child(i)->get_name());
    return out;
}

class Node_Test : public testing::Test {
protected:
    // The log is global and would otherwise carry entries over from the test before.
    void SetUp() override { g_log.clear(); }
};

} // namespace

TEST_F(Node_Test, Defaults)
{
    Node n;
    EXPECT_EQ(n.get_name(), "");
    EXPECT_EQ(n.get_data(), 0u);
    EXPECT_EQ(n.get_parent(), nullptr);
    EXPECT_TRUE(n.is_visible());
    EXPECT_FLOAT_EQ(n.get_scale().width, 1.0f);
    EXPECT_FLOAT_EQ(n.get_scale().height, 1.0f);
    EXPECT_FLOAT_EQ(n.get_flip().width, 0.0f);
    EXPECT_EQ(n.get_color().toint(), 0xFFFFFFFFu);
    EXPECT_EQ(n.get_blend(), BLEND_DEFAULT);
    EXPECT_EQ(n.get_zpos(), 0);
    EXPECT_FALSE(n.is_enable_src_rect());
    EXPECT_TRUE(n.initialise());
    n.is_enable_src_rect() = true; // a writable reference
    EXPECT_TRUE(n.is_enable_src_rect());
    n.set_color(Color(1, 2, 3, 4));
    // set_color also reaches the colours of the corners, of which one is looked at here.
    EXPECT_EQ(n.get_color_rect().top_right.toint(), Color(1, 2, 3, 4).toint());
}

// With two children already there, only 0 and 1 name a place to insert before. Any other index,
// negative or too large, appends.
TEST_F(Node_Test, InsertChildPositions)
{
    struct Case {
        int index;
        std::vector<std::string> expected;
    } cases[] = {
        {5, {"a", "b", "c"}},  // not below the count: appended
        {2, {"a", "b", "c"}},
        {-1, {"a", "b", "c"}},
        {-7, {"a", "b", "c"}},
        {0, {"c", "a", "b"}},
        {1, {"a", "c", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // The parent is declared first and so destroyed last, which lets each child unlink itself
        // from a parent that still exists.
        Node parent, a, b, child;
        a.set_name("a");
        b.set_name("b");
        child.set_name("c");
        parent.insert_child(&a, -1);
        parent.insert_child(&b, -1);
        parent.insert_child(&child, c.index);
        EXPECT_EQ(names(parent), c.expected);
        EXPECT_EQ(child.get_parent(), &parent);
    }
}

// The check has to come before either list is touched. The parent pointer, both counts and the
// place of the other child are compared to show that the refused call left no trace.
TEST_F(Node_Test, InsertingAChildWithAParentThrowsAndChangesNothing)
{
    Node first, second, child, other;
    first.set_name("first");
    child.set_name("kid");
    first.insert_child(&child);
    second.insert_child(&other);
    // Caught by hand because the message is checked too: it names the child first and then the
    // parent it already has.
    try {
        second.insert_child(&child, 0);
        FAIL() << "no throw";
    } catch (const scene_error& e) {
        EXPECT_STREQ(e.what(), "kid already was a child of first");
    }
    EXPECT_EQ(child.get_parent(), &first);
    EXPECT_EQ(first.get_child_count(), 1);
    EXPECT_EQ(second.get_child_count(), 1);
    EXPECT_EQ(second.get_child(0), &other);
}

// A cycle would make update and draw recurse without end. The root has no parent, so the rule
// against a second parent cannot refuse it here; the ancestors of the receiving node have to be
// looked at.
TEST_F(Node_Test, InsertingIntoItsOwnSubtreeThrows)
{
    Node root, mid, leaf;
    root.insert_child(&mid);
    mid.insert_child(&leaf);
    EXPECT_THROW(leaf.insert_child(&root), scene_error);
    EXPECT_THROW(root.insert_child(&root), scene_error);
    EXPECT_EQ(root.get_parent(), nullptr);
    EXPECT_EQ(leaf.get_child_count(), 0);
}

TEST_F(Node_Test, RemoveChildren)
{
    Node parent, a, b, c, stranger;
    parent.insert_child(&a);
    parent.insert_child(&b);
    parent.insert_child(&c);
    // An index outside the list is ignored without an error.
    parent.remove_child(5);
    parent.remove_child(-1);
    EXPECT_EQ(parent.get_child_count(), 3);
    // Removing b moves c down from index 2 to index 1, and removing a then moves it to 0.
    parent.remove_child(1);
    EXPECT_EQ(b.get_parent(), nullptr);
    EXPECT_EQ(parent.get_child(1), &c);
    parent.remove_child(&a);
    EXPECT_EQ(a.get_parent(), nullptr);
    EXPECT_EQ(parent.get_child(0), &c);
    EXPECT_EQ(parent.get_child(1), nullptr);
    EXPECT_EQ(parent.get_child(-1), nullptr);
    // Not a child: nothing to remove, the parent pointer is cleared anyway.
    Node elsewhere;
    elsewhere.insert_child(&stranger);
    parent.remove_child(&stranger);
    EXPECT_EQ(stranger.get_parent(), nullptr);
    parent.remove_all_children();
    EXPECT_EQ(parent.get_child_count(), 0);
    EXPECT_EQ(c.get_parent(), nullptr);
}

// A node does not own its children. Deleting one unlinks it from its parent and clears the parent
// pointer of its children, which live on and have to be deleted by whoever made them.
TEST_F(Node_Test, DestroyedNodesLeaveNoDanglingLinks)
{
    Node parent;
    auto* child = new Node;
    auto* grandchild = new Node;
    parent.insert_child(child);
    child->insert_child(grandchild);
    delete child;
    EXPECT_EQ(parent.get_child_count(), 0);
    EXPECT_EQ(grandchild->get_parent(), nullptr);
    // Visibility is looked up through the parents, so a stale parent pointer would be followed
    // here.
    EXPECT_TRUE(grandchild->is_visible());
    delete grandchild;

    auto* owner = new Node;
    Node kept;
    // kept lives on the stack, so an owner that deleted its children would free memory that was
    // never allocated.
    owner->insert_child(&kept);
    delete owner;
    EXPECT_EQ(kept.get_parent(), nullptr);
}

TEST_F(Node_Test, HiddenAncestorHidesDescendantsButTheyStillUpdate)
{
    // Update goes depth first: each node, then its actions, then its children in the order they
    // were added. Drawing takes the same path but leaves out a hidden node with everything below
    // it, so layer and sprite are missing from the draw entries.
    Logged_Node root("root"), layer("layer"), sprite("sprite"), shown("shown");
    root.insert_child(&layer);
    root.insert_child(&shown);
    layer.insert_child(&sprite);
    auto* action = new Probe_Action("act");
    sprite.run_action(action);
    layer.set_visible(false);
    EXPECT_FALSE(sprite.is_visible());
    EXPECT_TRUE(shown.is_visible());

    // Drops the start entry that run_action has logged.
    g_log.clear();
    root.update(1.0f, 0.5f);
    root.draw();
    EXPECT_EQ(g_log, (std::vector<std::string>{"update root", "update layer", "update sprite",
                                               "step act", "update shown", "draw root",
                                               "draw shown"}));
}

TEST_F(Node_Test, AbsolutePositionAddsOnlyPositions)
{
    Node parent, child;
    parent.set_position(Point(100, 50));
    // Scale, rotation, hot spot and size are set to values that would shift the child if they
    // counted. The result is still just 100 + 10 and 50 + 10.
    parent.set_scale(Size(3, 3));
    parent.set_rotation(1.2f);
    parent.set_hot(Point(0.5f, 0.5f));
    parent.set_size(Size(10, 10));
    parent.insert_child(&child);
    child.set_position(Point(10, 10));
    Point out;
    // The returned reference is the argument itself, so the call can be used inside an expression
    // without a copy.
    const Point& got = child.get_absolute_position(out);
    EXPECT_EQ(&got, &out);
    EXPECT_FLOAT_EQ(out.x, 110.0f);
    EXPECT_FLOAT_EQ(out.y, 60.0f);
}

TEST_F(Node_Test, BoundingBoxAroundTheHotSpot)
{
    struct Case {
        Point hot;
        Rect expected;
    } cases[] = {
        {Point(0.5f, 0.5f), Rect(80, 90, 120, 110)},
        {Point(0, 0), Rect(100, 100, 140, 120)},
        {Point(1, 1), Rect(60, 80, 100, 100)},
    };
    // The node's absolute position is (100, 100). The hot spot is the fraction of the size that
    // lies left of and above it: with 0.5 the box starts at 100 - 20 = 80 and 100 - 10 = 90 and
    // spans the plain 40 by 20, whatever the scale.
    for (const Case& c : cases) {
        Node parent, n;
        parent.set_position(Point(60, 40));
        parent.insert_child(&n);
        n.set_position(Point(40, 60));
        n.set_size(Size(40, 20));
        n.set_scale(Size(2, 2)); // unscaled box
        n.set_hot(c.hot);
        Rect box;
        n.get_bounding_box(box);
        EXPECT_TRUE(box == c.expected) << box.left << "," << box.top << "," << box.right << ","
                                       << box.bottom;
    }
}

TEST_F(Node_Test, ActionsAreOwnedSteppedAndDeletedWhenDone)
{
    Node n;
    // The three actions cover the cases the update tells apart: done before any step, done after
    // two steps, and paused.
    auto* done_at_add = new Probe_Action("done", true);
    auto* twice = new Probe_Action("twice", false, 2);
    auto* paused = new Probe_Action("paused");
    EXPECT_TRUE(n.run_action(done_at_add, false));
    EXPECT_TRUE(n.run_action(twice, false));
    EXPECT_TRUE(n.run_action(paused, true));
    EXPECT_EQ(twice->target(), &n);
    EXPECT_TRUE(paused->is_pause());
    EXPECT_EQ(n.get_action_count(), 3);

    g_log.clear();
    n.action_update(0.25f);
    // Done when added: deleted without a step. A paused action is kept.
    EXPECT_EQ(g_log, (std::vector<std::string>{"delete done", "step twice"}));
    g_log.clear();
    n.action_update(0.25f); // finishes during this step...
    n.action_update(0.25f); // ...and goes on the next update
    EXPECT_EQ(g_log, (std::vector<std::string>{"step twice", "delete twice"}));
    EXPECT_EQ(n.get_action_count(), 1);
    // The deleted actions leave no gap, so the paused one has moved from index 2 to 0.
    EXPECT_EQ(n.get_action(0), paused);
    EXPECT_EQ(n.get_action(1), nullptr);
    EXPECT_EQ(n.get_action(-1), nullptr);

    n.resume_action(paused);
    g_log.clear();
    n.action_update(0.5f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"step paused"}));
    // Three updates of 0.25 s passed while the action was paused. None of that time is added, or
    // the total would be 1.25.
    EXPECT_FLOAT_EQ(paused->steps_total, 0.5f);
}

TEST_F(Node_Test, RemoveHandsBackPauseAllAndRemoveAll)
{
    Node n;
    auto* a = new Probe_Action("a");
    auto* b = new Probe_Action("b");
    auto* c = new Probe_Action("c");
    n.run_action(a, false);
    n.run_action(b, false);
    n.run_action(c, false);
    // Takes the action out of the list without deleting it, so ownership goes back to the caller.
    // Its target is left as it was.
    n.remove_action(b);
    EXPECT_EQ(n.get_action_count(), 2);
    EXPECT_EQ(b->target(), &n);
    delete b; // ours again

    n.pause_all_action();
    EXPECT_TRUE(a->is_pause() && c->is_pause());
    n.resume_all_action();
    EXPECT_FALSE(a->is_pause() || c->is_pause());

    // pause and resume act on any action, in the list or not.
    Probe_Action loose("loose");
    n.pause_action(&loose);
    EXPECT_TRUE(loose.is_pause());
    n.resume_action(&loose);
    EXPECT_FALSE(loose.is_pause());

    g_log.clear();
    n.remove_all_action();
    EXPECT_EQ(g_log, (std::vector<std::string>{"delete a", "delete c"}));
    EXPECT_EQ(n.get_action_count(), 0);
}

TEST_F(Node_Test, DestructorDeletesActionsStillRunning)
{
    {
        Node n;
        n.run_action(new Probe_Action("left"), false);
        g_log.clear();
    }
    EXPECT_EQ(g_log, (std::vector<std::string>{"delete left"}));
}

TEST_F(Node_Test, BaseActionIsDoneAtOnce)
{
    Node n;
    auto* base = new Action;
    n.run_action(base, false);
    EXPECT_EQ(base->target(), &n);
    EXPECT_TRUE(base->is_done());
    // The plain Action counts as done from the start, so the first update removes it.
    n.action_update(0.1f);
    EXPECT_EQ(n.get_action_count(), 0);

    Action plain;
    plain.set_elapse(3.0f);
    // reset sets the elapsed time back to 0, and stop further down lets go of the target.
    plain.reset();
    EXPECT_FLOAT_EQ(plain.elapse(), 0.0f);
    plain.start_with_target(&n);
    plain.stop();
    EXPECT_EQ(plain.target(), nullptr);
}

namespace {

// Deferred-call target: records its calls and can queue more.
struct Callback_Host {
    Node* requeue_on = nullptr;
    std::vector<std::string>* log = nullptr;
    // The host needs the address of the callable that wraps it to queue itself again. That
    // callable is built from the host, so this is filled in afterwards.
    function_base2<bool, Node*, unsigned>* self = nullptr;

    bool on_call(Node* node, unsigned data)
    {
        log->push_back(node->get_name() + ":" + std::to_string(data));
        // Only the call with data 1 queues another. The new one carries 99, so the chain ends
        // there; queueing on each call would keep the pass from finishing.
        if (requeue_on && data == 1)
            requeue_on->push_action_func(self, 99, node);
        return false; // ignored
    }
};

} // namespace

TEST_F(Node_Test, DeferredCallsRunInOrderIncludingOnesTheyQueue)
{
    Logged_Node owner("owner"), arg("arg"), child("child");
    owner.insert_child(&child);
    Callback_Host host;
    host.log = &g_log;
    host.requeue_on = &owner;
    mem_fn2_t<Callback_Host, bool, Node*, unsigned> fn(&host, &Callback_Host::on_call);
    host.self = &fn;

    // The queue belongs to owner, but each call gets the node it was queued with, which may be a
    // different one. The call queued by the first goes to the end, so arg:99 runs after owner:2.
    owner.push_action_func(&fn, 1, &arg);
    owner.push_action_func(&fn, 2, &owner);
    owner.push_action_func(nullptr, 3, &owner); // nothing to call: skipped
    g_log.clear();
    owner.update(0.0f, 0.0f);
    // Queued calls run before the children update, and a call queued by a
    // call runs in the same pass.
    EXPECT_EQ(g_log, (std::vector<std::string>{"update owner", "arg:1", "owner:2", "arg:99",
                                               "update child"}));
    g_log.clear();
    // The calls were taken out of the queue as they ran, so a second pass finds nothing.
    owner.action_func_update();
    EXPECT_TRUE(g_log.empty());
}

TEST_F(Node_Test, LayerAndCameraAreNodes)
{
    Layer layer;
    Camera camera;
    layer.insert_child(&camera);
    EXPECT_EQ(camera.get_parent(), &layer);

    // Sets the eye at the origin, the view point at (0, 0, -10) and up along +y.
    camera.set_camera(0, 0, 0, 0, 0, -10, 0, 1, 0);
    // Moves by distance, not by multiples of the viewing vector: the direction is brought to
    // length 1 first, so both points shift by 2 to z -2 and -12, where the raw vector would give
    // -20.
    camera.move_camera(2.0f);
    EXPECT_FLOAT_EQ(camera.get_eye().z, -2.0f);
    EXPECT_FLOAT_EQ(camera.get_view().z, -12.0f);
    EXPECT_FLOAT_EQ(camera.get_up_vector().y, 1.0f);

    // A quarter turn about +y takes the -z viewing direction to -x.
    camera.rotate_camera(1.5707963f, 0, 1, 0);
    // The eye stays at z -2 and the turned view point is set one unit from it, at (-1, 0, -2). The
    // earlier distance of 10 is not kept.
    EXPECT_NEAR(camera.get_view().x, -1.0f, 1e-6);
    EXPECT_NEAR(camera.get_view().y, 0.0f, 1e-6);
    EXPECT_NEAR(camera.get_view().z, -2.0f, 1e-6);
    // A zero viewing direction stays put instead of turning into NaN.
    Camera still;
    still.move_camera(5.0f);
    still.rotate_camera(1.0f, 0, 0, 1);
    EXPECT_FLOAT_EQ(still.get_view().x, 0.0f);
    EXPECT_FLOAT_EQ(still.get_eye().x, 0.0f);
}
