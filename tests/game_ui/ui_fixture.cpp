// The game's user interface on a real offscreen window with the game's data:
// the engine root on the staged Kive.cfg with the common and game resources
// loaded, the event manager, and the UI handler built from the staged Main.ui.
#include "ui_fixture.h"

#include "app/Game_App.h"
#include "app/Game_Loader.h"

#include "KiveInputManager.h"
#include "KiveRenderWindow.h"
#include "KiveResourceLoad.h"
#include "KiveSound.h"
#include "KiveWidget.h"
#include "KiveWidgetManager.h"
#include "KiveWindowEvent.h"
#include "RenderModules/KiveRenderSystemGl.h"

#include <SDL.h>

namespace ui_test {

namespace {

// Scene y grows upwards and window rows grow downwards, so this height converts between them: y
// 100 is row 668.
constexpr float scene_height = 768.0f;

} // namespace

// Keeps a copy of each message in the order sent and reports success, so the caller goes on as if
// it had left.
bool Recording_Kernel::send_socket_data(WORD main, WORD sub, const void* data, WORD size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    sent.push_back(Sent{main, sub, std::vector<unsigned char>(bytes, bytes + size)});
    return true;
}

void Ui_Fixture::SetUp()
{
    root_ = std::make_unique<kive::Root>(GAME_CONFIG_FILE);
    root_->set_encrypt_resource(false);
    root_->restore_config();
    // Frames take their time from clock_, which moves only when pass() adds to it, so timed
    // behaviour does not depend on the machine's speed.
    root_->set_frame_clock(&clock_);
    kive::Render_Window* window = root_->initialise("ui test");
    ASSERT_NE(window, nullptr);
    root_->set_fps(0);
    window_id_ = window->window_handle();

    ASSERT_TRUE(load_pack_list(COMMON_PACK_LIST, &resources_));
    ASSERT_TRUE(load_pack_list(GAME_PACK_LIST, &resources_));
    kive::Resource_Load::singleton()->load_all_resource();
    kive::Resource_Load::singleton()->check_all_loaded();

    ASSERT_TRUE(events_.initialise());
    ui_ = std::make_unique<UI_Handler>();
    ui_->set_host(&host_);
    // Without build_ui_ the handler exists and has its host, but it is neither initialised nor
    // listening to the widgets, and the queued input is not drained here.
    if (!build_ui_)
        return;
    ASSERT_TRUE(ui_->initialise());
    kive::Widget_Manager::singleton()->add_widget_listener(ui_.get());

    // Whatever the driver queued while the window was made.
    kive::Window_Event_Utilities::message_pump();
    kive::Input_Manager::singleton()->process_input();
    kive::Widget_Manager::singleton()->process_input();
}

// Runs even when an assertion in SetUp failed, hence the checks for a missing widget manager or
// root. The order matters: widgets go before the resources they point at, and the root goes last.
void Ui_Fixture::TearDown()
{
    if (kive::Widget_Manager* widgets = kive::Widget_Manager::singleton()) {
        // The manager holds a plain pointer to the handler, so it has to be taken out before ui_
        // is destroyed.
        widgets->remove_widget_listener(ui_.get());
        widgets->set_root_widget(nullptr);
        // The widgets' sprites point at the resources destroyed below.
        widgets->destroy_all_widgets();
    }
    ui_.reset();
    if (root_) {
        // The managers leave their resources to their owner.
        kive::Resource_Load::singleton()->destroy_all_resource();
        // The sound and music managers are reached through the root, so they are emptied while it
        // still exists.
        root_->sound_manager()->destroy_all_resource();
        root_->music_manager()->destroy_all_resource();
    }
    root_.reset();
}

// One turn of the loop. Events queued beforehand are pumped first, but the widgets process them
// only after the frame is drawn, so their effect on the picture shows in the next pass.
void Ui_Fixture::pass(std::uint32_t ms)
{
    kive::Window_Event_Utilities::message_pump();
    clock_.now += ms;
    root_->render_one_frame();
    kive::Input_Manager::singleton()->process_input();
    kive::Widget_Manager::singleton()->process_input();
}

void Ui_Fixture::passes(int n, std::uint32_t ms)
{
    for (int i = 0; i < n; ++i)
        pass(ms);
}

// Only queues the motion; nothing reacts until a pass() pumps it. Fractions of a pixel are cut
// off.
void Ui_Fixture::move_to(const kive::Point& pt)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window_id_;
    e.motion.x = static_cast<int>(pt.x);
    e.motion.y = static_cast<int>(scene_height - pt.y);
    // SDL_PushEvent returns 0 for a filtered event and a negative value for an error, so only 1
    // means it was queued.
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

namespace {

// A failed assertion here leaves only this helper; the caller carries on, with the test marked as
// failed.
void push_button(unsigned window, Uint32 type, const kive::Point& pt)
{
    SDL_Event e{};
    e.type = type;
    e.button.windowID = window;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = static_cast<int>(pt.x);
    e.button.y = static_cast<int>(scene_height - pt.y);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

} // namespace

void Ui_Fixture::press(const kive::Point& pt)
{
    push_button(window_id_, SDL_MOUSEBUTTONDOWN, pt);
}

void Ui_Fixture::release(const kive::Point& pt)
{
    push_button(window_id_, SDL_MOUSEBUTTONUP, pt);
}

// The move gets a pass of its own so that the pointer is already on the widget when the button
// goes down. With the two at the end, a click takes four passes of the clock.
void Ui_Fixture::click(const kive::Point& pt)
{
    move_to(pt);
    pass();
    press(pt);
    pass();
    release(pt);
    // The release is handled after this pass's frame; the click it raises is
    // delivered when the next frame draws the widgets.
    passes(2);
}

void Ui_Fixture::click(const std::string& widget_name)
{
    click(centre(widget_name));
}

kive::Widget* Ui_Fixture::widget(const std::string& name) const
{
    return kive::Widget_Manager::singleton()->get_widget(name);
}

// The widget is used unchecked, here and in the other queries by name, so the name must exist.
bool Ui_Fixture::visible(const std::string& name) const
{
    return widget(name)->is_visible();
}

std::string Ui_Fixture::text(const std::string& name) const
{
    return widget(name)->get_text();
}

// A widget's position is that of its hot spot, given as a fraction of its size: at x 500, with hot
// 0.5 and width 200, the left edge is 400. The result is in scene coordinates, so top is the
// smaller y, the lower edge on the screen.
kive::Rect Ui_Fixture::area_of(const std::string& name) const
{
    kive::Widget* w = widget(name);
    kive::Point at;
    w->get_absolute_position(at);
    const kive::Size& size = w->get_size();
    const kive::Point& hot = w->get_hot();
    return kive::Rect(kive::Point(at.x - hot.x * size.width, at.y - hot.y * size.height), size);
}

kive::Point Ui_Fixture::centre(const std::string& name) const
{
    const kive::Rect r = area_of(name);
    return kive::Point(r.left + r.get_width() / 2, r.top + r.get_height() / 2);
}

// The last child is drawn over its siblings. This compares within one parent only and says nothing
// of widgets elsewhere in the tree.
bool Ui_Fixture::on_top(const std::string& name) const
{
    kive::Widget* w = widget(name);
    kive::Node* parent = w->get_parent();
    return parent && parent->get_child_count() > 0 &&
           parent->get_child(parent->get_child_count() - 1) == w;
}

// Draws the widgets alone, without advancing the clock or handling input, and returns an empty
// vector if the scene cannot begin.
std::vector<std::uint32_t> Ui_Fixture::draw_and_read(const kive::Rect& area)
{
    auto* rs = dynamic_cast<kive::Render_System_Gl*>(root_->render_system());
    EXPECT_NE(rs, nullptr);
    if (!rs || !rs->begin_scene())
        return {};
    rs->clear(0xFF000000u);
    kive::Widget_Manager::singleton()->draw();
    const int x = static_cast<int>(area.left);
    // The first window row is that of the area's upper edge: top 100 and height 50 give 768 - 100
    // - 50 = 618.
    const int y = static_cast<int>(scene_height - area.top - area.get_height());
    std::vector<std::uint32_t> pixels =
        rs->read_pixels(x, y, static_cast<int>(area.get_width()), static_cast<int>(area.get_height()));
    rs->end_scene();
    return pixels;
}

} // namespace ui_test
