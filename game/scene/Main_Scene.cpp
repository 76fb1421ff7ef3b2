// Main_Scene: the scene the player sees for the whole game after loading.
#include "scene/Main_Scene.h"

#include "CMD_Game_Codec.h"
#include "ui/Event_Manager.h"
#include "channel/GbkText.h"
#include "layers/Hammer_Layer.h"
#include "scene/Mole_Layer.h"

#include "core/Game_Logger.h"

#include "KiveInputManager.h"
#include "KiveMouseCursor.h"
#include "KiveSprite.h"
#include "KiveSpriteResource.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The texts' files, shared with the hall's lobby window.
constexpr const char* STRINGS_FOLDER = "./thumpit/Lobby";

// The hall's nickname (GBK, at most 32 bytes) as the screen text the seat
// panel shows.
std::string nickname(const tagUserData& user)
{
    return gbk_to_utf8(user.szNickName, sizeof user.szNickName);
}

} // namespace

void Main_Scene::Host::play_sound(const std::string&) {}
void Main_Scene::Host::play_music(const std::string&) {}
void Main_Scene::Host::stop_music() {}
void Main_Scene::Host::quit() {}
CClientKernel* Main_Scene::Host::client_kernel() { return nullptr; }
void Main_Scene::Host::hammer_chosen(std::uint8_t) {}
void Main_Scene::Host::hammer_requested(int) {}
void Main_Scene::Host::auto_play_changed(bool) {}

Main_Scene::Main_Scene(Host* host) : host_(host ? host : &default_host_)
{
    create_layers();
    number_holes();
}

Main_Scene::~Main_Scene()
{
    if (kive::Input_Manager* input = kive::Input_Manager::singleton())
        input->remove_input_listener(this);
    remove_all_holes();
    delete hammer_;
    hammer_ = nullptr;
    remove_all_children();
    delete_layers();
}

void Main_Scene::number_holes()
{
    hole_stage_.map = &scene_map_;
    hole_stage_.act = act_;
    hole_stage_.mole_parent = mole_layer_;
    hole_stage_.effect_parent = star_parent();
    hole_stage_.play_sound = [host = host_](const std::string& name) { host->play_sound(name); };
    for (int i = 0; i < MAX_HOLE; ++i)
        holes_[i].set_index(i, &hole_stage_);
}

void Main_Scene::set_act_index(std::int32_t act)
{
    act_ = act;
    hole_stage_.act = act;
}

Obj_Monster& Main_Scene::hole(int index)
{
    if (index < 0)
        index = 0;
    if (index >= MAX_HOLE)
        index = MAX_HOLE - 1;
    return holes_[index];
}

bool Main_Scene::initialise()
{
    kive::Scene::initialise();
    scene_map_.read_file(SCENE_MAP_FILE);
    set_language(
        kive::locale_language(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LANG"), {"en", "zh"}, "zh"));
    if (kive::Mouse_Cursor* cursor = kive::Mouse_Cursor::singleton())
        cursor->hide();

    initialise_back_layers();
    delete hammer_;
    hammer_ = new kive::Sprite("Hammer0_0");
    hammer_->set_position(kive::Point(HAMMER_START_X, HAMMER_START_Y));
    if (hammer_layer_)
        hammer_layer_->insert_child(hammer_, -1);
    initialise_front_layers();
    link_channel(client_kernel());

    scenery_set_act(act_);
    state_ = STATE_READY;
    roll_weather();
    host_->hammer_chosen(hammer_level_);

    if (kive::Input_Manager* input = kive::Input_Manager::singleton())
        input->add_input_listener(this);
    return true;
}

void Main_Scene::cleanup()
{
    cleanup_layers();
    remove_all_children();
    if (kive::Input_Manager* input = kive::Input_Manager::singleton())
        input->remove_input_listener(this);
    state_ = STATE_NONE;
    set_act_index(0);
    auto_play_ = false;
    rage_ = 0;
    hammer_level_ = 0;
    gold_ = 0;
    remove_all_holes();
    number_holes();
    // The hammer is made again by the next initialise.
    delete hammer_;
    hammer_ = nullptr;
    stop_auto_timers();
    auto_play_timer_.cleanup();
    thunder_timer_.cleanup();
    result_wait_timer_.cleanup();
    shake_angle_ = SHAKE_IDLE;
    kive::Scene::cleanup();
}

void Main_Scene::remove_all_holes()
{
    for (Obj_Monster& hole : holes_)
        hole.remove();
}

void Main_Scene::update(float time, float delta)
{
    kive::Scene::update(time, delta);
    // The timers run on the wide clock: a float of the frame time loses
    // milliseconds after days.
    const double now = now_ms();

    switch (state_) {
    case STATE_READY:
        state_ = STATE_PLAYING;
        break;
    case STATE_PLAYING:
    case STATE_THUNDER_READY:
        auto_play_tick(now);
        if (auto_play_timer_.counting_timer(now)) {
            set_auto_play(false);
            auto_play_timer_.cleanup();
        }
        [[fallthrough]];
    case STATE_THUNDER_CHARGING:
        if (thunder_timer_.counting_timer(now)) {
            if (hammer_)
                hammer_->set_visible(true);
            state_ = STATE_THUNDER_READY;
            thunder_timer_.cleanup();
        }
        break;
    case STATE_THUNDER_RELEASED:
        // A result lost or refused on the way must not lock the player out.
        if (result_wait_timer_.counting_timer(now)) {
            result_wait_timer_.cleanup();
            state_ = STATE_PLAYING;
            log_debug("no thunder result within %d ms: playing on", static_cast<int>(THUNDER_RESULT_WAIT_MS));
        }
        break;
    default:
        break;
    }

    // The scenery circles after a thunder strike, one step per frame.
    shake_angle_ += SHAKE_STEP;
    if (shake_angle_ < SHAKE_END)
        scenery_place(kive::Point(SHAKE_RADIUS * std::cos(shake_angle_), SHAKE_RADIUS * std::sin(shake_angle_)));
    else
        scenery_place(kive::Point(0.0f, 0.0f));

    update_tooltip();
}

void Main_Scene::draw()
{
    kive::Scene::draw();
}

// ---- hammer level, auto play, weather ----------------------------------------

void Main_Scene::set_hammer_level(std::uint8_t level)
{
    hammer_level_ = level;
    host_->hammer_chosen(level);
    // No picture exists for other levels; the hammer keeps the one it has.
    if (hammer_ && level < MAX_HAMMER_LEVEL)
        set_hammer_resource("Hammer%d_0", level);
}

void Main_Scene::set_auto_play(bool on)
{
    // A watcher has nothing to play with: the button stays off.
    if (on && watching_) {
        host_->auto_play_changed(false);
        return;
    }
    auto_play_ = on;
    const double now = now_ms();
    if (on) {
        stop_auto_timers();
        if (hammer_)
            hammer_->remove_all_action();
        seek_target(now);
        auto_play_timer_.begin_timer(static_cast<double>(auto_play_duration_), now);
    } else {
        stop_auto_timers();
        auto_play_timer_.cleanup();
        if (hammer_)
            hammer_->remove_all_action();
    }
    auto_play_notice(on);
    host_->auto_play_changed(on);
}

void Main_Scene::roll_weather()
{
    int r = std::rand() % 100;
    int weather = r < 30 ? WEATHER_SNOW : (r < 60 ? WEATHER_RAIN : WEATHER_CLEAR);
    stop_weathers();
    // On a winter act's snow field the rain of a rain roll falls as snow.
    if (weather == WEATHER_RAIN && scene_map_.snow_roll(act_) == Scene_Map::Snow_Roll::snow)
        weather = WEATHER_SNOW;
    if (weather == WEATHER_RAIN) {
        start_rain(std::rand() % 10 + 10);
    } else if (weather == WEATHER_SNOW) {
        // Snow falls where the act's picture is a winter one, a beach gets
        // rain instead; the scene map tells which act is which.
        const Scene_Map::Snow_Roll roll = scene_map_.snow_roll(act_);
        if (roll == Scene_Map::Snow_Roll::snow) {
            start_snow(std::rand() % 10 + 10);
        } else if (roll == Scene_Map::Snow_Roll::rain) {
            weather = WEATHER_RAIN;
            start_rain(std::rand() % 10 + 10);
        } else {
            r = std::rand() % 100;
            weather = r < 30 ? WEATHER_RAIN : WEATHER_CLEAR;
            if (weather == WEATHER_RAIN)
                start_rain(std::rand() % 10 + 10);
        }
    }
    weather_ = weather;

    if (weather == WEATHER_CLEAR)
        host_->play_music("SceneBack" + std::to_string(act_));
    else
        host_->play_music(weather == WEATHER_RAIN ? "Rain" : "Snow");
    if (Event_Manager* events = Event_Manager::singleton())
        events->fire(GAMEMAIN_CHANGE_SCENE_ACT_END, static_cast<int>(act_), weather);
}

// ---- input -------------------------------------------------------------------

void Main_Scene::key_char(int) {}
// The digits 1 to 6 (on the main keys or the keypad) are the tool bar's
// hammer buttons, as their badges show.
void Main_Scene::key_down(kive::Key_Code key)
{
    if (watching_)
        return;
    const int code = static_cast<int>(key);
    for (int base : {static_cast<int>(kive::KEY_0), static_cast<int>(kive::KEY_NUMPAD0)})
        if (code >= base + 1 && code <= base + MAX_HAMMER_LEVEL) {
            host_->hammer_requested(code - base - 1);
            return;
        }
}
void Main_Scene::key_up(kive::Key_Code) {}
void Main_Scene::mouse_move(const kive::Point&) {}
void Main_Scene::mouse_wheel(const kive::Point&, int) {}
void Main_Scene::user_input(unsigned) {}

// A press on a window or a button is for that widget alone: it neither
// strikes the mole behind it nor spends gold. The release lifts a hammer
// that went down, wherever it happens, so the hammer is never left down.
void Main_Scene::mouse_down(const kive::Point& pt, kive::Mouse_ButtonID, int)
{
    hammer_pressed_ = false;
    if (auto_play_ || watching_ || widget_at(pt))
        return;
    hammer_pressed_ = true;
    strike(pt);
}

void Main_Scene::mouse_up(const kive::Point& pt, kive::Mouse_ButtonID, int)
{
    if (auto_play_ || watching_)
        return;
    const bool pressed = hammer_pressed_;
    hammer_pressed_ = false;
    if (pressed || !widget_at(pt))
        lift(pt);
}

// ---- hall channel ------------------------------------------------------------

void Main_Scene::on_reset() { update_watch_view(); }

void Main_Scene::on_close(int)
{
    host_->quit();
}

bool Main_Scene::on_socket_message(const CMD_Command* command, const void* data, WORD data_size)
{
    if (!command)
        return false;
    if (command->wMainCmdID == MDM_GAME)
        return on_game_message(command->wSubCmdID, data, data_size);
    if (command->wMainCmdID == MDM_GAME_FRAME)
        return on_frame_message(command->wSubCmdID, data, data_size);
    // A command this game does not know: the player is told its number in
    // the game's own system-info box, and the log keeps it. A blocking box
    // would stop the frame loop and the hall's packets with it.
    const std::string text = std::to_string(command->wMainCmdID);
    log_debug("unknown main command %s from the server (sub %u, %u bytes)", text.c_str(),
              static_cast<unsigned>(command->wSubCmdID), static_cast<unsigned>(data_size));
    if (Event_Manager* events = Event_Manager::singleton())
        events->fire(SHOW_SYSTEM_INFO, text.c_str(), 0);
    return false;
}

bool Main_Scene::on_frame_message(WORD, const void*, WORD)
{
    return false;
}

bool Main_Scene::on_ipc_packet(const IPC_Header*, const void*, WORD, Window_Handle)
{
    return false;
}

bool Main_Scene::on_game_scene(BYTE game_status, BYTE, const void* data, WORD data_size)
{
    if (game_status != 0 && game_status != 100)
        return false;
    CMD_S_GameScene scene;
    int bad_levels = 0;
    if (game_codec::decode_keeping_good_seats(data, data_size, scene, bad_levels) != game_codec::Refusal::none)
        return false;
    // Such a seat keeps the hammer it shows; the rest of the record holds.
    if (bad_levels > 0)
        log_debug("game scene: %d seats with a hammer level outside the tables skipped", bad_levels);

    set_act_index(scene.cbAct);
    auto_play_duration_ = scene.dwAutoPlayDuration;
    CClientKernel* kernel = client_kernel();
    for (WORD chair = 0; chair < GAME_PLAYER; ++chair) {
        if (scene.cbHammerLevel[chair] != HAMMER_LEVEL_NONE)
            seat_hammer(chair, scene.cbHammerLevel[chair]);
        if (scene.lGold[chair] != SEAT_GOLD_NONE)
            seat_gold(chair, scene.lGold[chair]);
        const tagUserData* user = kernel ? kernel->user_by_chair(chair) : nullptr;
        seat_name(chair, user ? nickname(*user) : std::string());
    }
    scenery_set_act(act_);
    roll_weather();
    state_ = STATE_READY;
    update_watch_view();
    return true;
}

// The watched player changed whether he may be watched: the banner says so.
void Main_Scene::on_lookon_changed(int, const void*, WORD) { update_watch_view(); }

bool Main_Scene::watching() const
{
    CClientKernel* kernel = client_kernel();
    return kernel && kernel->is_lookon() && kernel->own_user() != nullptr;
}

std::string Main_Scene::watch_banner_text() const
{
    if (!watching())
        return std::string();
    CClientKernel* kernel = client_kernel();
    const tagUserData* player = kernel->user_by_chair(kernel->own_chair());
    std::string text = texts_.format("watching", {player ? nickname(*player) : std::string()});
    if (!kernel->allow_lookon())
        text += " " + texts_.text("watching_refused");
    return text;
}

void Main_Scene::set_language(const std::string& language)
{
    std::string error;
    if (!texts_.load(STRINGS_FOLDER, language, error))
        log_debug("%s", error.c_str());
    if (watching_)
        update_watch_view();
}

void Main_Scene::update_watch_view()
{
    const bool now_watching = watching();
    const WORD chair = own_chair();
    if (now_watching && !watching_) {
        // The watcher's own hammer and auto play go; the pointer stays so
        // that the windows and buttons can still be used.
        if (auto_play_)
            set_auto_play(false);
        stop_auto_timers();
        thunder_timer_.cleanup();
        result_wait_timer_.cleanup();
        state_ = STATE_PLAYING;
        if (hammer_) {
            hammer_->remove_all_action();
            hammer_->set_visible(false);
        }
        if (kive::Mouse_Cursor* cursor = kive::Mouse_Cursor::singleton())
            cursor->show();
    } else if (!now_watching && watching_ && hammer_) {
        hammer_->set_visible(true);
    }
    // Another chair's moles are not in this one's holes. (A switch of chairs
    // comes as a new record replacing the old one, so the view may leave
    // watching for a moment in between: the chair watched last is kept.)
    if (now_watching && chair != watched_chair_) {
        remove_all_holes();
        watched_chair_ = chair;
    }
    watching_ = now_watching;
    watch_banner(watch_banner_text());
}

void Main_Scene::on_user_enter(tagUserData* user, WORD chair, BYTE lookon)
{
    update_watch_view();
    if (lookon || !user || chair >= GAME_PLAYER)
        return;
    seat_name(chair, nickname(*user));
    seat_hammer(chair, 0);
    seat_gold(chair, user->lScore);
    seat_mole_icon(chair, true);
    // The player's own record: his name in the head window as well, in the
    // hall's GBK, which the head window's length rule counts.
    CClientKernel* kernel = client_kernel();
    if (kernel && user == kernel->own_user())
        if (Event_Manager* events = Event_Manager::singleton())
            events->fire(UNIT_NAME, std::to_string(chair).c_str(),
                         std::string(user->szNickName, strnlen(user->szNickName, sizeof user->szNickName)).c_str());
}

void Main_Scene::on_user_leave(tagUserData*, WORD chair, BYTE lookon)
{
    update_watch_view();
    if (lookon || chair >= GAME_PLAYER)
        return;
    seat_hammer(chair, HAMMER_LEVEL_NONE);
    seat_gold(chair, SEAT_GOLD_NONE);
    seat_name(chair, std::string());
    seat_mole_icon(chair, false);
}

void Main_Scene::on_user_score(tagUserData*, WORD, BYTE) {}
void Main_Scene::on_user_status(tagUserData*, WORD, BYTE) {}

// The hall sends GBK; the events carry the UTF-8 the screen shows.
void Main_Scene::on_system_message(const char* text)
{
    if (Event_Manager* events = Event_Manager::singleton())
        events->fire(GAMEMAIN_SYSTEMMSG_BONUS, gbk_to_utf8(text ? text : "").c_str());
}

// ---- shared helpers ----------------------------------------------------------

void Main_Scene::log_debug(const char* format, ...)
{
    Game_Logger* log = Game_Logger::singleton();
    if (!log)
        return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log->WriteDebugLogger("%s", text);
}

CClientKernel* Main_Scene::client_kernel() const
{
    return host_->client_kernel();
}

WORD Main_Scene::own_chair() const
{
    CClientKernel* kernel = client_kernel();
    return kernel ? kernel->own_chair() : static_cast<WORD>(0xFFFF);
}

