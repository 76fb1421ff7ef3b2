// Start-up of the in-process game for every test of this folder, and the
// helpers the tests drive it with.
#include "scene_fixture.h"

#include "../game_channel/fake_hall.h"
#include "../platform/private_runtime_dir.h"

#include "channel/ClientKernel.h"
#include "core/Game_Settings.h"
#include "scene/Obj_Monster.h"

#include "KiveFrameListener.h"
#include "KiveInput.h"
#include "KiveInputManager.h"
#include "KiveRenderWindow.h"
#include "KiveRoot.h"
#include "KiveSceneManager.h"
#include "KiveSprite.h"
#include "KiveSpriteResource.h"
#include "KiveTimer.h"
#include "KiveWidgetManager.h"
#include "KiveWindowEvent.h"

#include <SDL.h>

#include <chrono>
#include <memory>
#include <thread>

#include <unistd.h>

namespace scene_test {

namespace {

// Runs one real game inside the test process, connected to a fake hall, and gives the tests their
// means to drive and observe it. The game is started once before the first test and lives until
// the last, so Scene_Test::SetUp has to bring it back to a known state each time. Server records
// mostly skip the channel and go straight to the scene, while mouse and key events pass through
// the window's dispatch. What the game sends is read from the hall's received list after a message
// pump, and its events from a recorder that is filled when the event queue is processed.
class Frame_Counter : public kive::Frame_Listener {
public:
    bool frame_started(float, float) override { ++frames; return true; }
    bool frame_rendering(float, float) override { return true; }
    bool frame_ended(float, float) override { return true; }
    int frames = 0;
};

// Writes down every delivered event of the names the tests watch.
struct Event_Recorder : Event_Listener {
    void operator()(const Game_Event* event, unsigned) override { seen.push_back(event_text(event)); }
    std::vector<std::string> seen;
};

// Nothing but these names reaches the recorder. A test that waits for another event, or checks
// that it stays away, needs its name added here first.
constexpr const char* WATCHED_EVENTS[] = {
    "SHOW_SYSTEM_INFO", "GAMEMAIN_CHANGE_SCENE_ACT_END", "GAMEMAIN_HITMOLER_ERROR",
    "GAMEMAIN_SYSTEMMSG_BONUS", "UNIT_THUNDER", "UNIT_NAME",
};

void process_input();

class Game_Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        Private_Runtime_Dir::path();
        // The process id keeps test programs that run at the same time from using the same token;
        // the game gets the same token on its command line below.
        token_ = "scene-test-" + std::to_string(::getpid());
        hall_ = std::make_unique<hall_test::Fake_Hall>(token_);
        ASSERT_TRUE(hall_->ok());
        settings_ = std::make_unique<Game_Settings>();
        settings_->read_file(GAME_SETTINGS_FILE);
        events_ = std::make_unique<Event_Manager>();
        events_->initialise();
        for (const char* name : WATCHED_EVENTS)
            events_->add_listener(name, &recorder_, 0);

        app_ = std::make_unique<Game_App>(GAME_TITLE, GAME_CONFIG_FILE, "/RoomToken:" + token_);
        // The factory holds a plain pointer to the application, which is valid as long as app_
        // lives.
        app_->set_main_scene_factory([app = app_.get()] { return new Main_Scene(app->hosts()); });
        app_->initialise();
        app_->root()->add_frame_listener(&counter_);

        // Waits at least 20 seconds before giving up, without drawing frames; the ASSERT below
        // turns a loader that never finishes into a failure instead of a hang.
        for (int i = 0; i < 20000 && !app_->loader().finished(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(app_->loader().finished());
        for (int i = 0; i < 10 && app_->current_scene() != app_->main_scene(); ++i)
            frame();
        // Checked before the comparison: with no main scene and no current scene the two null
        // pointers would be equal, and both the loop above and the next line would be satisfied.
        ASSERT_NE(app_->main_scene(), nullptr);
        ASSERT_EQ(app_->current_scene(), app_->main_scene());

        // The hall seats the game's player on chair 1 of a table of four.
        ASSERT_NE(hall_->game(), 0u) << "the channel greeted the hall";
        hall_->send(2, 1, hall_test::Fake_Hall::server_info(7, 3, OWN_CHAIR, 4, 0, "Room"));
        for (int i = 0; i < 5 && app_->client_kernel()->own_chair() != OWN_CHAIR; ++i)
            frame();
        ASSERT_EQ(app_->client_kernel()->own_chair(), OWN_CHAIR);
    }

    // Takes things down in the reverse order of SetUp, so the application goes while the events,
    // settings and hall it was started with still exist.
    void TearDown() override
    {
        app_.reset();
        events_.reset();
        settings_.reset();
        hall_.reset();
    }

    void frame()
    {
        kive::Window_Event_Utilities::message_pump();
        const int target = counter_.frames + 1;
        // A call to render_one_frame() need not start a frame, so the loop repeats it until the
        // listener has counted one more. The limit of 100000 calls prevents a hang, but running
        // into it is not reported here.
        for (int spins = 0; counter_.frames < target && spins < 100000; ++spins)
            app_->root()->render_one_frame();
        process_input();
        kive::Window_Event_Utilities::message_pump();
    }

    std::string token_;
    std::unique_ptr<hall_test::Fake_Hall> hall_;
    std::unique_ptr<Game_Settings> settings_;
    std::unique_ptr<Event_Manager> events_;
    std::unique_ptr<Game_App> app_;
    Frame_Counter counter_;
    Event_Recorder recorder_;
};

Game_Environment* environment = nullptr;

// Runs while this file's globals are initialised, before main(), so the environment is known when
// the tests start. The game itself starts later, in SetUp. GoogleTest owns the object from then
// on, and the global pointer must not be deleted.
[[maybe_unused]] const auto registered = [] {
    environment = new Game_Environment;
    ::testing::AddGlobalTestEnvironment(environment);
    return true;
}();

template <class T>
void append(Bytes& to, const T& value)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&value);
    to.insert(to.end(), bytes, bytes + sizeof(T));
}

void process_input()
{
    if (kive::Input_Manager* input = kive::Input_Manager::singleton())
        input->process_input();
    if (kive::Widget_Manager* widgets = kive::Widget_Manager::singleton())
        widgets->process_input();
}

// A mouse event as the window system reports it, through the window
// procedure: the input manager and the widget manager both get it.
void push_mouse(Uint32 type, const kive::Point& scene_pos)
{
    const kive::Point screen = kive::Scene_Manager::singleton()->pt_scene_to_screen(scene_pos);
    const Uint32 window = kive::Window_Event_Utilities::render_window()->window_handle();
    SDL_Event event{};
    event.type = type;
    // SDL_Event is a union, so just the member that belongs to the type is filled. The casts cut
    // off any fraction of a pixel.
    if (type == SDL_MOUSEMOTION) {
        event.motion.windowID = window;
        event.motion.x = static_cast<Sint32>(screen.x);
        event.motion.y = static_cast<Sint32>(screen.y);
    } else {
        event.button.windowID = window;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.clicks = 1;
        event.button.x = static_cast<Sint32>(screen.x);
        event.button.y = static_cast<Sint32>(screen.y);
    }
    // Dispatched directly instead of through SDL's queue, and processed at once, so a press has
    // been handled before a release that follows it is made.
    kive::Window_Event_Utilities::dispatch(&event);
    process_input();
}

// press() and release() take no position and act here; move_mouse() is what sets it.
kive::Point last_mouse;

} // namespace

std::string event_text(const Game_Event* event)
{
    std::string text = event->definition ? event->definition->name : "?";
    for (const std::string& arg : event->args)
        text += " " + arg;
    return text;
}

Game_App& Scene_Test::app() { return *environment->app_; }
// The unchecked cast holds because the factory given to the application in the environment's SetUp
// makes a Main_Scene.
Main_Scene& Scene_Test::scene() { return *static_cast<Main_Scene*>(environment->app_->main_scene()); }

void Scene_Test::SetUp()
{
    ASSERT_NE(environment->app_, nullptr);
    Main_Scene& s = scene();
    if (s.is_auto_play())
        s.set_auto_play(false);
    for (int hole = 0; hole < MAX_HOLE; ++hole)
        mole_gone(OWN_CHAIR, hole);
    // Comes before the level and gold messages because its record names neither for any chair. It
    // leaves the scene ready, not playing; the frames below finish that change before the state is
    // checked. Sent messages and recorded events are cleared last, since the reset produces some
    // of its own.
    ASSERT_TRUE(game_scene(0));
    hammer_level(OWN_CHAIR, 0);
    gold_rage(OWN_CHAIR, 1000, 0);
    auto_play_duration(60000);
    move_mouse(kive::Point(900.0f, 700.0f));
    frames(2);
    ASSERT_EQ(s.state(), Main_Scene::STATE_PLAYING);
    clear_sent();
    environment->recorder_.seen.clear();
}

void Scene_Test::TearDown()
{
    // A test that stops between press and release would otherwise hand a held button to the next
    // one.
    release();
}

void Scene_Test::hall_packet(WORD main, WORD sub, const Bytes& payload)
{
    // Takes the way through the hall and the channel, unlike game_message(), which calls the scene
    // directly; the three frames give the packet time to arrive.
    environment->hall_->send(main, sub, payload);
    frames(3);
}

bool Scene_Test::game_message(WORD sub, const Bytes& record)
{
    CMD_Command command{MDM_GAME, sub};
    return scene().on_socket_message(&command, record.empty() ? nullptr : record.data(),
                                     static_cast<WORD>(record.size()));
}

bool Scene_Test::mole_up(WORD chair, int hole, std::uint32_t kind)
{
    CMD_S_MoleUp up{};
    up.wChairID = chair;
    up.nHole = hole;
    up.dwMoleKind = kind;
    return game_message(SUB_S_MOLE_UP, up);
}

bool Scene_Test::mole_gone(WORD chair, int hole)
{
    CMD_S_MoleGone gone{};
    gone.wChairID = chair;
    gone.nHole = hole;
    return game_message(SUB_S_MOLE_GONE, gone);
}

bool Scene_Test::gold_rage(WORD chair, std::uint32_t gold, std::int32_t rage)
{
    CMD_S_GoldRage report{};
    report.wChairID = chair;
    report.dwGold = gold;
    report.nRage = rage;
    return game_message(SUB_S_GOLD_RAGE, report);
}

bool Scene_Test::hammer_level(WORD chair, std::uint8_t level)
{
    CMD_S_HammerLevel report{};
    report.wChairID = chair;
    report.cbLevel = level;
    return game_message(SUB_S_HAMMER_LEVEL, report);
}

bool Scene_Test::auto_play_duration(std::uint32_t ms)
{
    CMD_S_AutoPlay duration{ms};
    return game_message(SUB_S_AUTO_PLAY, duration);
}

bool Scene_Test::thunder_result(WORD chair, int count)
{
    CMD_S_StrikeResult result{};
    result.wChairID = chair;
    result.nKind = STRIKE_KIND_THUNDER;
    result.cbCount = static_cast<std::uint8_t>(count);
    // Fills holes 0 to count - 1 with 10 gold each: a count of 3 gives holes 0, 1 and 2. The count
    // is not checked, so it must fit into Entries.
    for (int i = 0; i < count; ++i) {
        result.Entries[i].nHole = i;
        result.Entries[i].nGold = 10;
    }
    return game_message(SUB_S_STRIKE_RESULT, result);
}

bool Scene_Test::game_scene(std::uint8_t act, std::uint32_t duration, BYTE status)
{
    CMD_S_GameScene record{};
    record.cbAct = act;
    record.dwAutoPlayDuration = duration;
    for (int chair = 0; chair < GAME_PLAYER; ++chair) {
        record.cbHammerLevel[chair] = HAMMER_LEVEL_NONE;
        record.lGold[chair] = SEAT_GOLD_NONE;
    }
    const Bytes bytes = game_codec::encode(record);
    return scene().on_game_scene(status, 0, bytes.data(), static_cast<WORD>(bytes.size()));
}

// Advances this one mole in steps of half a millisecond, at most 10 seconds in all, without
// drawing a frame, so the rest of the scene stands still. A negative height means the full height
// of the picture. The small steps stop it close to the wanted height, at or just above it.
void Scene_Test::rise(int hole, float height)
{
    kive::Sprite* mole = scene().hole(hole).mole();
    ASSERT_NE(mole, nullptr);
    const float target = height < 0.0f ? mole->get_texture_size().height : height;
    for (int step = 0; step < 20000 && mole->get_size().height < target; ++step)
        mole->update(0.0f, 0.0005f);
    ASSERT_GE(mole->get_size().height, target);
}

void Scene_Test::frames(int n)
{
    for (int i = 0; i < n; ++i)
        environment->frame();
}

std::uint32_t Scene_Test::now_ms()
{
    return kive::Time_Manager::singleton()->current_time();
}

void Scene_Test::move_mouse(const kive::Point& scene_pos)
{
    last_mouse = scene_pos;
    push_mouse(SDL_MOUSEMOTION, scene_pos);
    frames(1);
}

// Runs no frame, and neither does release(): a test that wants to see the effect drawn asks for
// frames itself. move_mouse() does run one, so the scene knows the position before the press.
void Scene_Test::press()
{
    push_mouse(SDL_MOUSEBUTTONDOWN, last_mouse);
}

void Scene_Test::release()
{
    push_mouse(SDL_MOUSEBUTTONUP, last_mouse);
}

void Scene_Test::click_at(const kive::Point& scene_pos)
{
    move_mouse(scene_pos);
    press();
    release();
}

void Scene_Test::press_key(int sdl_key)
{
    const Uint32 window = kive::Window_Event_Utilities::render_window()->window_handle();
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event event{};
        event.type = type;
        event.key.windowID = window;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = sdl_key;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(sdl_key);
        kive::Window_Event_Utilities::dispatch(&event);
        process_input();
    }
    frames(1);
}

std::vector<Sent_Strike> Scene_Test::sent_strikes()
{
    kive::Window_Event_Utilities::message_pump();
    std::vector<Sent_Strike> out;
    for (const hall_test::Packet& packet : environment->hall_->received) {
        const Bytes data = packet.data();
        if (packet.ids() != "1/1" || data.size() < 4)
            continue;
        CMD_Command command;
        std::memcpy(&command, data.data(), sizeof command);
        if (command.wMainCmdID != MDM_GAME || command.wSubCmdID != SUB_C_STRIKE)
            continue;
        CMD_C_Strike strike;
        Sent_Strike sent;
        // A strike that cannot be decoded is still added, with its fields as Sent_Strike starts
        // them, so the number of entries stays the number of strikes sent.
        if (game_codec::decode(data.data() + 4, data.size() - 4, strike) == game_codec::Refusal::none) {
            sent.kind = strike.nKind;
            sent.count = strike.cbCount;
            sent.holes.assign(strike.nHoles, strike.nHoles + strike.cbCount);
        }
        out.push_back(sent);
    }
    return out;
}

std::vector<WORD> Scene_Test::sent_game_messages()
{
    kive::Window_Event_Utilities::message_pump();
    std::vector<WORD> out;
    for (const hall_test::Packet& packet : environment->hall_->received) {
        const Bytes data = packet.data();
        CMD_Command command{};
        if (packet.ids() != "1/1" || data.size() < sizeof command)
            continue;
        std::memcpy(&command, data.data(), sizeof command);
        if (command.wMainCmdID == MDM_GAME)
            out.push_back(command.wSubCmdID);
    }
    return out;
}

std::vector<Bytes> Scene_Test::sent_records(WORD sub)
{
    kive::Window_Event_Utilities::message_pump();
    std::vector<Bytes> out;
    for (const hall_test::Packet& packet : environment->hall_->received) {
        const Bytes data = packet.data();
        CMD_Command command{};
        if (packet.ids() != "1/1" || data.size() < sizeof command)
            continue;
        std::memcpy(&command, data.data(), sizeof command);
        // The record is what follows the command header; a message without a record gives an empty
        // entry.
        if (command.wMainCmdID == MDM_GAME && command.wSubCmdID == sub)
            out.emplace_back(data.begin() + sizeof command, data.end());
    }
    return out;
}

void Scene_Test::clear_sent()
{
    // Pumped first, so messages already on their way are thrown out too and do not turn up in the
    // next reading.
    kive::Window_Event_Utilities::message_pump();
    environment->hall_->received.clear();
}

const std::vector<std::string>& Scene_Test::events()
{
    // Returns the live list, not a copy: it grows with later deliveries, so a test that compares
    // before and after has to keep the size.
    Event_Manager::singleton()->process();
    return environment->recorder_.seen;
}

bool Scene_Test::saw_event_starting(const std::string& prefix)
{
    for (const std::string& text : events())
        if (text.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

kive::Point Scene_Test::mole_foot(int hole) const
{
    // Depends on the act now showing, so a position taken before an act change may be wrong after
    // it.
    return scene().scene_map().mole_position(scene().act_index(), hole);
}

bool Scene_Test::shows(const kive::Sprite* sprite, const std::string& resource)
{
    auto* manager = kive::Sprite_Resource_Manager::singleton();
    auto* picture = dynamic_cast<kive::Sprite_Resource*>(manager->get_resource(resource));
    if (!sprite || !picture)
        return false;
    // Pictures can share one texture, so the position inside it is compared as well. A missing
    // sprite or an unknown resource name counts as not shown.
    return sprite->get_texture() == picture->get_texture() &&
           sprite->get_texture_pos().x == picture->get_texture_pos().x &&
           sprite->get_texture_pos().y == picture->get_texture_pos().y;
}

} // namespace scene_test
