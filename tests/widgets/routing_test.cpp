// Input routing of the widget manager: hit testing, the pressed widget
// keeping the mouse, modal focus, keyboard focus, windows coming to the top
// and being dragged, and the notification queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "KiveError.h"
#include "KiveFocusHandler.h"
#include "KiveWidgetButton.h"
#include "KiveRoot.h"
#include "KiveWidgetManager.h"
#include "KiveWidgetWindow.h"
#include "widget_support.h"

using namespace kive;
using widget_test::mouse_event;

namespace {

// Widgets are not the manager's unless handed over: one held by value in an
// object that outlives the root is destroyed once, by its holder.
TEST(Widget_Ownership, AWidgetHeldByValueOutlivesTheRoot)
{
    // Members are destroyed in reverse order of declaration, so the button goes before the window
    // that has it as a child.
    struct Panel {
        Window window{"Held"};
        Button button{"Held/Ok"};
    };
    // Declared outside the block that holds the root, so the panel is still alive once the root
    // and its manager are gone.
    std::unique_ptr<Panel> panel;
    {
        Root root("/nonexistent/widget-test/Kive.cfg");
        // Made after the root, since constructing a widget registers its name with the manager.
        panel = std::make_unique<Panel>();
        panel->window.insert_child(&panel->button);
        Widget_Manager::singleton()->set_root_widget(&panel->window);
        Widget* adopted = new Window("Adopted");
        Widget_Manager::singleton()->adopt_widget(adopted); // freed with the manager
    }
    // The parent and child link does not depend on the manager: it is still intact after the root
    // has been destroyed.
    EXPECT_EQ(panel->window.get_child_count(), 1);
    // Unlinked by hand before the reset, so the window is not left with a pointer to the button,
    // which is destroyed first.
    panel->window.remove_child(&panel->button);
    panel.reset();
}

// Logs every callback it receives as "name:callback".
class Probe : public Widget {
public:
    // The log is shared by reference between probes, so one vector shows the order of callbacks
    // across several widgets.
    Probe(const std::string& name, std::vector<std::string>& log) : Widget(name), log_(log) {}

    void on_got_focus() override { log_.push_back(name_ + ":got"); }
    void on_lost_focus() override { log_.push_back(name_ + ":lost"); }
    // The character is written as a signed number, which makes sign extension visible in the log.
    void on_key_char(int ch) override { log_.push_back(name_ + ":char " + std::to_string(ch)); }
    void on_key_down(Key_Code k) override { log_.push_back(name_ + ":kdown " + std::to_string(k)); }
    void on_mouse_enter(const Point&) override { log_.push_back(name_ + ":enter"); }
    void on_mouse_exit(const Point&) override { log_.push_back(name_ + ":exit"); }
    void on_mouse_move(const Point&) override { log_.push_back(name_ + ":move"); }
    void on_mouse_down(const Point& p, Mouse_ButtonID b, int n) override
    {
        log_.push_back(name_ + ":down " + std::to_string(b) + " " + std::to_string(n));
        // Down and drag are the two overrides that pass the event on to Widget, so the base
        // handling of a press and a drag still runs. The entry is logged first, ahead of anything
        // the base call may log.
        Widget::on_mouse_down(p, b, n);
    }
    void on_mouse_up(const Point&, Mouse_ButtonID, int) override { log_.push_back(name_ + ":up"); }
    void on_mouse_wheel(const Point&, int s) override
    {
        log_.push_back(name_ + ":wheel " + std::to_string(s));
    }
    void on_mouse_drag(const Point& p) override
    {
        log_.push_back(name_ + ":drag");
        Widget::on_mouse_drag(p);
    }

private:
    // Refers to the vector given to the constructor; a callback may write to it at any time, so it
    // has to be there whenever events are sent.
    std::vector<std::string>& log_;
};

// A root frame 1024 x 768 with its hot spot at the bottom-left corner, so
// its position point is the scene origin.
class Routing_Test : public widget_test::Widget_Fixture {
protected:
    // The base fixture has already built the root and set manager_ by the time this body runs, so
    // the frame can register itself and become the root widget here.
    Routing_Test()
    {
        frame_ = new Probe("Frame", log_);
        frame_->set_hot(Point(0, 0));
        frame_->set_size(Size(1024, 768));
        manager_->set_root_widget(frame_);
    }

    // Adds a probe on top of its earlier siblings. x and y place its position point relative to
    // the parent's, and the hit area is centred on that point: 100, 100 with size 100 x 100 covers
    // 50 up to but not including 150 on both axes.
    Probe* child(Widget* parent, const std::string& name, float x, float y, float w, float h)
    {
        Probe* p = new Probe(name, log_);
        p->set_position(Point(x, y));
        p->set_size(Size(w, h));
        parent->insert_child(p);
        return p;
    }

    // These helpers call the handlers directly with scene coordinates, bypassing the input queue
    // and its conversion from window pixels. The click count is fixed at 1.
    void down(float x, float y) { manager_->handle_mouse_down(x, y, MOUSE_LEFT, 1); }
    void up(float x, float y) { manager_->handle_mouse_up(x, y, MOUSE_LEFT, 1); }
    void move(float x, float y) { manager_->handle_mouse_move(x, y); }
    Focus_Handler* handler() { return manager_->get_focus_handler(); }

    std::vector<std::string> log_;
    Probe* frame_ = nullptr;
};

TEST_F(Routing_Test, HitTestingTakesTheTopmostVisibleChildAndDescends)
{
    Probe* a = child(frame_, "A", 100, 100, 100, 100); // [50,150) x [50,150)
    Probe* b = child(frame_, "B", 140, 140, 100, 100); // [90,190) x [90,190), added later
    Probe* c = child(b, "C", 0, 0, 20, 20);            // [130,150) around B's position point
    Probe* hidden = child(frame_, "Hidden", 500, 500, 100, 100);
    // Hidden after insertion, so it remains a child of the frame and the hit test has to skip it.
    hidden->set_visible(false);

    const struct {
        float x, y;
        Widget* expected;
    } cases[] = {
        {60, 100, a},         // only A
        {120, 120, b},        // both: the later sibling wins
        {145, 145, c},        // inside B's child
        {50, 50, a},          // left and bottom edges are inside
        {150, 60, frame_},    // the right edge is outside
        {60, 150, frame_},    // and so is the top edge
        {520, 520, frame_},   // a hidden child is skipped
        {2000, 2000, frame_}, // outside everything: still the root
    };
    for (const auto& t : cases) {
        EXPECT_EQ(manager_->get_widget_at(static_cast<int>(t.x), static_cast<int>(t.y)), t.expected)
            << t.x << "," << t.y;
        // No mouse event is sent in this test, so it is the lookup itself that updates the widget
        // under the mouse.
        EXPECT_EQ(manager_->get_mouse_widget(), t.expected);
    }
    // A widget's own hit test does not visit grandchildren.
    EXPECT_EQ(frame_->get_widget_at(145, 145), b);
}

TEST_F(Routing_Test, PressOnAButtonAndReleaseOutside)
{
    Probe* button = child(frame_, "Button", 100, 100, 50, 50);
    // Moving first makes the button the widget under the mouse, which is why the later move away
    // logs an exit from it.
    move(100, 100);
    down(100, 100);
    // A press alone makes the widget the dragged one, whether or not it can be moved; it then
    // receives the mouse until the release.
    EXPECT_EQ(handler()->get_dragged_widget(), button);
    EXPECT_EQ(handler()->get_last_widget_pressed(), button);
    EXPECT_TRUE(button->is_focused());
    // Drops the enter, focus and press entries so that the comparison below covers just the move
    // and the release.
    log_.clear();
    move(400, 400);
    up(400, 400);
    // The release goes to the pressed widget, which can tell it happened
    // elsewhere: the last widget pressed is gone by then.
    EXPECT_EQ(log_, (std::vector<std::string>{"Button:exit", "Frame:enter", "Button:drag",
                                              "Button:up"}));
    EXPECT_EQ(handler()->get_last_widget_pressed(), nullptr);
    EXPECT_EQ(handler()->get_dragged_widget(), nullptr);

    // Press and release over it: the last widget pressed stays.
    down(100, 100);
    // The button covers 75 to 125 on both axes, so 101, 101 is still over it although the mouse
    // has shifted since the press.
    up(101, 101);
    EXPECT_EQ(handler()->get_last_widget_pressed(), button);
}

TEST_F(Routing_Test, ModalWindowWithChildAndGrandchild)
{
    Probe* m = child(frame_, "M", 300, 300, 200, 200);  // 200..400
    Probe* c = child(m, "C", 0, 0, 100, 100);           // 250..350
    child(c, "D", 0, 0, 20, 20);                         // 290..310
    Probe* other = child(frame_, "Other", 700, 300, 100, 100);
    // From here mouse events are limited to M and its descendants; the table below checks which of
    // them gets the event at each point.
    m->request_modal_focus();
    EXPECT_TRUE(m->has_modal_focus());
    // Modal focus counts for the whole subtree: C answers true because its ancestor M holds it.
    EXPECT_TRUE(c->has_modal_focus());
    EXPECT_FALSE(other->has_modal_focus());

    const struct {
        float x, y;
        const char* expected;
    } cases[] = {
        {300, 300, "D"}, // over the grandchild D: a descendant keeps it
        {260, 260, "C"}, // over the direct child: to it
        {700, 300, "M"}, // outside the modal window
        {210, 210, "M"}, // on the modal window itself
    };
    for (const auto& t : cases) {
        // Unlike get_widget_at, this lookup applies the modal rule. At 700, 300 plain hit testing
        // would find Other, but the source is M.
        Widget* source =
            manager_->get_mouse_event_source(static_cast<int>(t.x), static_cast<int>(t.y));
        EXPECT_EQ(source->get_name(), t.expected) << t.x << "," << t.y;
    }
    // A click outside lands on the modal window.
    log_.clear();
    down(700, 300);
    up(700, 300);
    // The press gives focus before it is delivered as a mouse down, so the focus entry comes
    // first.
    EXPECT_EQ(log_.front(), "M:got");
    EXPECT_NE(std::find(log_.begin(), log_.end(), "M:up"), log_.end());
    EXPECT_EQ(std::find(log_.begin(), log_.end(), "Other:up"), log_.end());

    // A second modal request by the same widget is fine; by another fails.
    EXPECT_NO_THROW(m->request_modal_focus());
    EXPECT_THROW(other->request_modal_focus(), ui_error);
    try {
        other->request_modal_focus();
    } catch (const ui_error& e) {
        EXPECT_STREQ(e.what(), "Another widget allready has modal focus.");
    }
    // One widget at a time can hold modal focus, so the request by Other succeeds only after M
    // lets go.
    m->release_modal_focus();
    EXPECT_NO_THROW(other->request_modal_focus());
}

TEST_F(Routing_Test, AButtonInAPanelOfAModalDialogIsClickable)
{
    Window* dialog = new Window("Dialog");
    dialog->set_position(Point(500, 400));
    dialog->set_size(Size(300, 200));
    frame_->insert_child(dialog);
    Window* panel = new Window("Dialog/Panel");
    // Neither the panel nor the button is given a position, so both sit on the dialog's position
    // point and a click at 500, 400 lands on the button, two levels below the modal widget.
    panel->set_size(Size(200, 100));
    dialog->insert_child(panel);
    Button* ok = new Button("Dialog/Panel/Ok");
    ok->set_size(Size(60, 20));
    panel->insert_child(ok);
    dialog->request_modal_focus();
    manager_->handle_mouse_move(500, 400);
    down(500, 400);
    up(500, 400);
    // The click is queued on release; it reaches the recorder during the draw.
    draw();
    ASSERT_EQ(recorder_.log.size(), 1u);
    EXPECT_EQ(recorder_.log[0].event, "click");
    EXPECT_EQ(recorder_.log[0].widget, "Dialog/Panel/Ok");
    EXPECT_EQ(manager_->get_mouse_event_source(500, 400), ok);
}

TEST_F(Routing_Test, ModalRequestDropsAFocusOutsideTheModalTree)
{
    Probe* m = child(frame_, "M", 300, 300, 200, 200);
    Probe* inside = child(m, "Inside", 0, 0, 50, 50);
    Probe* outside = child(frame_, "Outside", 800, 300, 50, 50);
    // Focus is taken before the modal request, which then has to remove it because Outside is not
    // below M.
    outside->request_focus();
    m->request_modal_focus();
    EXPECT_FALSE(outside->is_focused());
    EXPECT_EQ(log_.back(), "Outside:lost");
    m->release_modal_focus();
    // The opposite case: the focused widget lies inside the modal tree, so the same request leaves
    // its focus alone.
    inside->request_focus();
    m->request_modal_focus();
    EXPECT_TRUE(inside->is_focused());
}

TEST_F(Routing_Test, AClickBringsAWindowToTheTopAndAMovableOneIsDragged)
{
    Window* first = new Window("First");
    Window* second = new Window("Second");
    // Both windows start at the same place, so stacking is decided by insertion order alone:
    // Second is inserted last and is on top.
    for (Window* w : {first, second}) {
        w->set_position(Point(200, 200));
        w->set_size(Size(100, 100));
        frame_->insert_child(w);
    }
    ASSERT_EQ(frame_->get_child(1), second);
    first->set_position(Point(120, 200)); // x in [70,170); Second [150,250)
    down(160, 200);                        // over both: Second, on top, wins
    up(160, 200);
    EXPECT_EQ(frame_->get_child(1), second);
    down(100, 200); // only First
    // The last child is the topmost one, so coming to the top means moving to the end of the child
    // list.
    EXPECT_EQ(frame_->get_child(frame_->get_child_count() - 1), first);
    // Coming to the top keeps the focus the press gave it.
    EXPECT_TRUE(first->is_focused());
    // Windows are movable: the drag moves First by the mouse delta.
    move(130, 230);
    // Measured from the press at 100, 200, the moves add 30, 30 and then 10, -15. The total of 40,
    // 15 takes First from 120, 200 to 160, 215.
    move(140, 215);
    up(140, 215);
    EXPECT_FLOAT_EQ(first->get_position().x, 160);
    EXPECT_FLOAT_EQ(first->get_position().y, 215);
    // The focus handler still knows both windows after the reorder.
    EXPECT_EQ(handler()->get_widgets().size(), 3u);
}

TEST_F(Routing_Test, AWidgetThatIsNotMovableStaysWhereItIs)
{
    Probe* p = child(frame_, "Still", 200, 200, 100, 100);
    // The press is on the probe, so it does get the drag events; being not movable, it ignores
    // their delta.
    down(200, 200);
    move(260, 260);
    up(260, 260);
    EXPECT_FLOAT_EQ(p->get_position().x, 200);
    EXPECT_FALSE(p->is_dragging());
}

TEST_F(Routing_Test, NoRootMeansNoEventsButTheButtonMaskFollows)
{
    Probe* p = child(frame_, "P", 100, 100, 50, 50);
    // Taking the root away clears the focus handler through the whole tree, so P loses it as well
    // as the frame. The widgets themselves stay alive.
    manager_->set_root_widget(nullptr);
    EXPECT_EQ(p->get_focus_handler(), nullptr);
    EXPECT_EQ(frame_->get_focus_handler(), nullptr);
    EXPECT_EQ(manager_->get_widget_at(100, 100), nullptr);
    log_.clear();
    // The button state is updated before, and regardless of, any lookup of a target widget.
    manager_->handle_mouse_down(100, 100, MOUSE_RIGHT, 1);
    EXPECT_TRUE(manager_->is_right_button_down());
    manager_->handle_mouse_down(100, 100, MOUSE_MIDDLE, 1);
    EXPECT_TRUE(manager_->is_middle_button_down());
    move(110, 110);
    manager_->handle_mouse_wheel(110, 110, 2);
    manager_->handle_key_char('a');
    manager_->handle_mouse_up(100, 100, MOUSE_RIGHT, 1);
    EXPECT_FALSE(manager_->is_right_button_down());
    // Each button has its own state: releasing the right one leaves the middle one down.
    EXPECT_TRUE(manager_->is_middle_button_down());
    EXPECT_FALSE(manager_->is_left_button_down());
    EXPECT_TRUE(log_.empty());
    // Setting the frame again hands the focus handler back down to its descendants.
    manager_->set_root_widget(frame_);
    EXPECT_EQ(p->get_focus_handler(), manager_->get_focus_handler());
}

TEST_F(Routing_Test, KeysGoToTheFocusedWidgetOneByteSignExtended)
{
    Probe* p = child(frame_, "P", 100, 100, 50, 50);
    manager_->handle_key_char('a'); // nothing focused yet
    p->request_focus();
    log_.clear();
    // As a signed byte 200 becomes 200 - 256 = -56. In the next call 0x141 is cut to 0x41, which
    // is 65.
    manager_->handle_key_char(200);
    manager_->handle_key_char(0x141); // only the low byte counts
    manager_->handle_key_down(KEY_LEFT);
    EXPECT_EQ(log_, (std::vector<std::string>{"P:char -56", "P:char 65", "P:kdown 37"}));
    EXPECT_TRUE(manager_->is_key_down(KEY_LEFT));
    manager_->handle_key_up(KEY_LEFT);
    EXPECT_FALSE(manager_->is_key_down(KEY_LEFT));
    EXPECT_FALSE(manager_->is_key_down(static_cast<Key_Code>(255)));
    // A negative code has to answer false like any key that is not down.
    EXPECT_FALSE(manager_->is_key_down(static_cast<Key_Code>(-1)));

    // A focused widget that can no longer take keys loses the focus.
    p->set_focusable(false);
    EXPECT_FALSE(p->is_focused());
    p->set_focusable(true);
    p->request_focus();
    // The qualified call runs Node's version and skips the Widget one, which would drop the focus
    // at once. P therefore stays focused while hidden until the next key arrives.
    p->Node::set_visible(false); // hidden behind the widget's back
    log_.clear();
    manager_->handle_key_char('x');
    // The key finds a focused widget that cannot take it: the focus is dropped and the character
    // is not delivered, so no char entry follows.
    EXPECT_EQ(log_, (std::vector<std::string>{"P:lost"}));
    EXPECT_EQ(handler()->get_focused(), nullptr);
}

TEST_F(Routing_Test, FocusRulesAndErrors)
{
    Probe* a = child(frame_, "A", 100, 100, 50, 50);
    Probe* b = child(frame_, "B", 300, 100, 50, 50);
    a->request_focus();
    b->request_focus();
    // The old widget is told of its loss before the new one is told it has the focus.
    EXPECT_EQ(log_, (std::vector<std::string>{"A:got", "A:lost", "B:got"}));
    b->request_focus(); // already focused: nothing
    EXPECT_EQ(log_.size(), 3u);
    // Hiding a focused widget through Widget's own method takes its focus away immediately, with a
    // callback.
    b->set_visible(false);
    EXPECT_EQ(log_.back(), "B:lost");
    b->request_focus(); // hidden: not focusable, nothing happens
    EXPECT_EQ(handler()->get_focused(), nullptr);

    Probe* loose = new Probe("Loose", log_);
    // Without a handler there is nowhere to send a focus request, so each of the calls below must
    // throw instead of using a null pointer.
    loose->set_focus_handler(nullptr);
    const char* message = "No focushandler set (did you add the widget to the gui?).";
    // The three methods share one signature, which lets a single loop call them through member
    // pointers.
    for (auto call : {&Widget::request_focus, &Widget::request_modal_focus,
                      &Widget::release_modal_focus}) {
        try {
            (loose->*call)();
            // Reached only if the call did not throw; without it a missing exception would pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const ui_error& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    EXPECT_THROW(loose->has_modal_focus(), ui_error);
    try {
        // Asking the handler directly gets past the null check in the widget. The handler then
        // refuses because Loose is not in its list, with a different message.
        handler()->request_focus(loose);
        ADD_FAILURE() << "no error";
    } catch (const ui_error& e) {
        EXPECT_STREQ(e.what(), "Trying to focus a none existing widget.");
    }
}

TEST_F(Routing_Test, RegistryNamesAreUniqueAndLookupsFailClearly)
{
    Probe* a = child(frame_, "SettingWin/OkBtn", 0, 0, 1, 1);
    EXPECT_EQ(manager_->get_widget("SettingWin/OkBtn"), a);
    // Counted before the failed construction so that a half-made widget left in the list would
    // show up.
    const std::size_t listed = handler()->get_widgets().size();
    try {
        // The constructor throws, so no object results and there is nothing to delete. Undoing the
        // construction must not unregister the first widget, which owns the same name.
        new Probe("SettingWin/OkBtn", log_);
        ADD_FAILURE() << "no error";
    } catch (const scene_error& e) {
        EXPECT_STREQ(e.what(), "SettingWin/OkBtn widget already exists.");
    }
    EXPECT_EQ(manager_->get_widget("SettingWin/OkBtn"), a);
    EXPECT_EQ(handler()->get_widgets().size(), listed);
    try {
        manager_->get_widget("Nobody");
        ADD_FAILURE() << "no error";
    } catch (const scene_error& e) {
        EXPECT_STREQ(e.what(), "Nobody widget not found.");
    }
}

TEST_F(Routing_Test, RemovingChildrenTakesThemOutOfTheFocusList)
{
    Probe* a = child(frame_, "A", 100, 100, 50, 50);
    Probe* grandchild = child(a, "G", 0, 0, 10, 10);
    grandchild->request_focus();
    // Removal detaches the whole subtree: G, one level further down, loses its handler and its
    // focus together with A. A is not deleted, so it can be inserted again below.
    frame_->remove_child(a);
    EXPECT_EQ(a->get_focus_handler(), nullptr);
    EXPECT_EQ(grandchild->get_focus_handler(), nullptr);
    EXPECT_EQ(handler()->get_focused(), nullptr); // silently: no on_lost_focus
    EXPECT_EQ(log_, (std::vector<std::string>{"G:got"}));
    frame_->insert_child(a);
    EXPECT_EQ(grandchild->get_focus_handler(), manager_->get_focus_handler());
    frame_->remove_child(99); // past the end: nothing
    frame_->remove_all_children();
    EXPECT_EQ(a->get_parent(), nullptr);
    EXPECT_EQ(a->get_focus_handler(), nullptr);
    EXPECT_EQ(frame_->get_child_count(), 0);
}

TEST_F(Routing_Test, NotificationsWaitForTheNextDrawAndKeepTheirOrder)
{
    Probe* a = child(frame_, "A", 100, 100, 50, 50);
    // The last argument chooses the delivery: false queues the message for the next draw, true
    // calls the listeners at once.
    manager_->send_notify(a, "click", 1, 2, false);
    manager_->send_notify(a, "valuechanged", 3, -4, false);
    EXPECT_TRUE(recorder_.log.empty());
    draw();
    ASSERT_EQ(recorder_.log.size(), 2u);
    EXPECT_EQ(recorder_.log[0].event, "click");
    EXPECT_EQ(recorder_.log[1].event, "valuechanged");
    EXPECT_EQ(recorder_.log[1].lparam, -4);
    draw();
    // A draw empties the queue, so the second one has nothing left to deliver.
    EXPECT_EQ(recorder_.log.size(), 2u);

    // Immediate delivery, listeners added twice, removal of the first entry.
    manager_->add_widget_listener(&recorder_);
    manager_->send_notify(a, "now", 0, 0, true);
    // The recorder is now registered twice and gets the message twice: 2 + 2 = 4. Removing one
    // registration leaves one, so the next message makes 5.
    EXPECT_EQ(recorder_.log.size(), 4u);
    manager_->remove_widget_listener(&recorder_);
    manager_->send_notify(a, "now", 0, 0, true);
    EXPECT_EQ(recorder_.log.size(), 5u);
}

// A listener that raises a notification from inside the delivery.
struct Echo : widget_test::Recorder {
    Widget_Manager* manager = nullptr;
    void on_widget_message(Widget_Massage& m) override
    {
        Recorder::on_widget_message(m);
        // Queued, not immediate: every delivery causes another message, so handling them within
        // the same draw would go on without end.
        manager->send_notify(m.widget, "echo", 0, 0, false);
    }
};

TEST_F(Routing_Test, NotificationsRaisedDuringDeliveryWaitForTheFollowingDraw)
{
    Echo echo;
    echo.manager = manager_;
    // Leaves the echo as the sole listener.
    manager_->remove_widget_listener(&recorder_);
    manager_->add_widget_listener(&echo);
    manager_->send_notify(frame_, "click", 0, 0, false);
    draw();
    EXPECT_EQ(echo.log.size(), 1u);
    draw();
    EXPECT_EQ(echo.log.size(), 2u);
    // The echo is a local object and the manager outlives it, so it must be unregistered before
    // the test returns.
    manager_->remove_widget_listener(&echo);
}

// A listener that, on its first message, removes and deletes another one
// (as a dialog closing a sibling panel does), or removes itself.
struct Victim final : widget_test::Recorder {};

// Set victim before the first message. With delete_victim true it must be a Victim made with new,
// because it is cast to that type and deleted; when a remover is its own victim the flag must be
// false.
struct Remover : widget_test::Recorder {
    Widget_Manager* manager = nullptr;
    widget_test::Recorder* victim = nullptr;
    bool delete_victim = true;
    void on_widget_message(Widget_Massage& m) override
    {
        Recorder::on_widget_message(m);
        // A null victim means the work is done, so later messages are just recorded.
        if (!victim)
            return;
        // Unregistered before it is deleted, so the manager does not keep a pointer to a destroyed
        // listener.
        manager->remove_widget_listener(victim);
        if (delete_victim)
            delete static_cast<Victim*>(victim);
        victim = nullptr;
    }
};

TEST_F(Routing_Test, ListenersRemovedDuringDeliveryAreSkipped)
{
    manager_->remove_widget_listener(&recorder_);
    Remover remover;
    remover.manager = manager_;
    remover.victim = new Victim; // after the remover: not yet called
    widget_test::Recorder last;
    manager_->add_widget_listener(&remover);
    manager_->add_widget_listener(remover.victim);
    manager_->add_widget_listener(&last);
    // Covers both ways of delivery. The removal happens in the immediate pass; the queued pass
    // checks that the shortened list still works. The first draw has no message to deliver.
    for (bool immediate : {true, false}) {
        manager_->send_notify(frame_, "click", 0, 0, immediate);
        draw();
    }
    // The deleted listener was never called; the ones after it still were,
    // once per message.
    EXPECT_EQ(remover.log.size(), 2u);
    EXPECT_EQ(last.log.size(), 2u);

    // Removing oneself: called for this message, not for the next.
    manager_->remove_widget_listener(&remover);
    manager_->remove_widget_listener(&last);
    Remover self;
    self.manager = manager_;
    // The remover is its own victim, so the list loses the entry that is being called at that
    // moment.
    self.victim = &self;
    self.delete_victim = false;
    manager_->add_widget_listener(&self);
    manager_->add_widget_listener(&last);
    manager_->send_notify(frame_, "click", 0, 0, true);
    manager_->send_notify(frame_, "click", 0, 0, true);
    EXPECT_EQ(self.log.size(), 1u);
    // Two messages from the first part and two from this one: last is still reached even when the
    // listener ahead of it drops out during the call.
    EXPECT_EQ(last.log.size(), 4u);
    manager_->remove_widget_listener(&last);
}

TEST_F(Routing_Test, QueuedWindowEventsAreConvertedAndDispatchedInOrder)
{
    Button* button = new Button("Ok");
    button->set_position(Point(100, 100));
    button->set_size(Size(50, 50));
    frame_->insert_child(button);
    Input_Event probe;
    manager_->pop_input(probe);
    // Popping from an empty queue reports EVENT_NONE instead of waiting or failing.
    EXPECT_EQ(probe.type, EVENT_NONE);
    // mouse_event turns scene point 110, 90 into pixel 110, 678, since 768 - 90 = 678.
    // process_input converts it back, and the point lies within the button's 75 to 125.
    for (int type : {EVENT_MOUSE_MOVE, EVENT_LEFT_DOWN, EVENT_LEFT_UP})
        manager_->push_input(mouse_event(type, 110, 90));
    Input_Event unknown;
    // An event type the manager does not know must be ignored without disturbing the ones queued
    // before it.
    unknown.type = 99;
    manager_->push_input(unknown);
    manager_->process_input();
    EXPECT_TRUE(recorder_.log.empty());
    draw();
    ASSERT_EQ(recorder_.log.size(), 1u);
    EXPECT_EQ(recorder_.log[0].event, "click");
    EXPECT_EQ(recorder_.log[0].widget, "Ok");
    // The click carries the scene position, x in wparam and y in lparam, not the window pixel.
    EXPECT_EQ(recorder_.log[0].wparam, 110u);
    EXPECT_EQ(recorder_.log[0].lparam, 90);
    EXPECT_FALSE(manager_->is_left_button_down());
}

TEST_F(Routing_Test, ADestroyedWidgetLeavesNoReferenceBehind)
{
    Probe* a = child(frame_, "A", 100, 100, 50, 50);
    // The move, the press, the modal request and the notification together make A known as the
    // widget under the mouse, the focused, dragged and modal one, and the subject of a queued
    // message. Deleting it has to clear them all.
    move(100, 100);
    down(100, 100);
    a->request_modal_focus();
    manager_->send_notify(a, "click", 0, 0, false);
    delete a;
    EXPECT_EQ(manager_->find_widget("A"), nullptr);
    EXPECT_EQ(handler()->get_focused(), nullptr);
    EXPECT_EQ(handler()->get_modal_focused(), nullptr);
    EXPECT_EQ(handler()->get_dragged_widget(), nullptr);
    EXPECT_EQ(handler()->get_last_widget_with_mouse(), nullptr);
    EXPECT_EQ(manager_->get_mouse_widget(), nullptr);
    draw();
    // The queued message about A was discarded with it, so the listener is not handed a dead
    // widget.
    EXPECT_TRUE(recorder_.log.empty());
    // The release arrives after the pressed widget is gone and must cope with having no target.
    up(100, 100);
    // Deleting the root widget also resets the manager's root, so the move that follows finds no
    // tree and does nothing.
    delete frame_;
    EXPECT_EQ(manager_->get_root_widget(), nullptr);
    move(1, 1);
}

TEST_F(Routing_Test, ARenamedWidgetIsStillForgottenWhenDestroyed)
{
    Probe* a = child(frame_, "A", 100, 100, 50, 50);
    a->set_name("Renamed");
    delete a;
    EXPECT_EQ(manager_->find_widget("A"), nullptr);
    // The one left is the frame: neither the old nor the new name still holds an entry for the
    // destroyed widget.
    EXPECT_EQ(manager_->widget_count(), 1u);
}

TEST_F(Routing_Test, ACopyIsNotRegisteredAndSharesTheHandler)
{
    Probe* a = child(frame_, "A", 100, 100, 50, 50);
    a->set_text("hello");
    {
        // Copies just the Widget part of the probe. Its name is already taken by A, which is why a
        // copy must not register itself.
        Widget copy(*a);
        EXPECT_EQ(copy.get_text(), "hello");
        EXPECT_EQ(copy.get_focus_handler(), a->get_focus_handler());
        EXPECT_EQ(copy.get_parent(), nullptr);
        EXPECT_EQ(manager_->get_widget("A"), a);
    }
    // The copy has been destroyed by now; its destructor must not remove the entry that belongs to
    // the widget it was copied from.
    EXPECT_EQ(manager_->get_widget("A"), a);
}

TEST_F(Routing_Test, WindowRectAndScreenConversion)
{
    Probe* a = child(frame_, "A", 100, 100, 50, 40);
    // The rectangle starts at the position point, so it spans 100 to 150 across, whereas hit
    // testing centres the same width on that point and covers 75 to 125.
    const Rect r = a->get_window_rect();
    EXPECT_FLOAT_EQ(r.left, 100);
    EXPECT_FLOAT_EQ(r.right, 150);
    EXPECT_FLOAT_EQ(r.bottom, 140);
    // Sets position and size together: the corner becomes the position.
    a->set_window_rect(Rect(Point(10, 20), Size(30, 40)));
    EXPECT_FLOAT_EQ(a->get_position().x, 10);
    EXPECT_FLOAT_EQ(a->get_size().height, 40);
    // Half the scene size in each direction, so one pixel is two scene units. Pixel 256, 96
    // becomes x = 512 and, counted down from the top, y = 768 - 192 = 576.
    root_.config_options()->width = 512;
    root_.config_options()->height = 384;
    const Point p = manager_->pt_screen_to_scene(Point(256, 96));
    EXPECT_FLOAT_EQ(p.x, 512);
    EXPECT_FLOAT_EQ(p.y, 768 - 192);
}

TEST_F(Routing_Test, WheelGoesToTheWidgetUnderTheMouse)
{
    child(frame_, "A", 100, 100, 50, 50);
    log_.clear();
    manager_->push_input([] {
        Input_Event e = mouse_event(EVENT_MOUSE_WHEEL, 100, 100);
        e.wheel_delta = -3;
        return e;
    }());
    manager_->push_input(mouse_event(EVENT_LEFT_DOUBLE, 100, 100));
    manager_->process_input();
    // The wheel reaches A without focus or an earlier move. The double click arrives as an
    // ordinary mouse down with a click count of 2, after A has been given the focus.
    EXPECT_EQ(log_, (std::vector<std::string>{"A:wheel -3", "A:got", "A:down 0 2"}));
}

} // namespace
