// The player's side of the main scene: the hammer following the mouse, auto
// play's seek-swing-lift cycle, strikes with the level hammer (hit area,
// gold check, hit points) and the thunder strike.
#include "scene/Main_Scene.h"

#include "CMD_Game_Codec.h"
#include "ui/Event_Manager.h"
#include "core/Game_Files.h"
#include "core/Game_Settings.h"
#include "layers/Hammer_Layer.h"

#include "KiveActionAnimation.h"
#include "KiveActionComposite.h"
#include "KiveActionInstant.h"
#include "KiveActionInterval.h"
#include "KiveMouseCursor.h"
#include "KiveSprite.h"
#include "KiveRoot.h"
#include "KiveTimer.h"

#include <cstdio>

namespace {

// The lowest 30 units of a mole, next to the hole, cannot be struck, and a
// mole must have risen more than that.
constexpr float STRIKE_LOWER_BAND = 30.0f;
// The hit area lies to the lower left of the hammer's centre.
constexpr float HIT_AREA_WIDTH = 40.0f;
constexpr float HIT_AREA_HEIGHT = 30.0f;

bool at_least_half_risen(const Obj_Monster& hole)
{
    return hole.mole() && hole.current_height() >= hole.texture_height() / 2.0f;
}

} // namespace

double Main_Scene::now_ms()
{
    kive::Root* root = kive::Root::singleton();
    return root ? static_cast<double>(root->clock_ms()) : static_cast<double>(kive::process_clock_ms());
}

void Main_Scene::play_sound(const char* name)
{
    host_->play_sound(name);
}

void Main_Scene::set_hammer_resource(const char* format, int level)
{
    if (!hammer_)
        return;
    char name[32];
    std::snprintf(name, sizeof name, format, level);
    hammer_->set_resource(name);
}

void Main_Scene::select_software_cursor()
{
    if (kive::Mouse_Cursor* cursor = kive::Mouse_Cursor::singleton()) {
        cursor->set_cursor(GAME_CURSOR);
        cursor->show();
    }
}

// ---- auto play ---------------------------------------------------------------

void Main_Scene::stop_auto_timers()
{
    seek_timer_.cleanup();
    swing_timer_.cleanup();
    lift_timer_.cleanup();
}

int Main_Scene::find_auto_target() const
{
    for (int i = 0; i < MAX_HOLE; ++i)
        if (holes_[i].active() && at_least_half_risen(holes_[i]))
            return i;
    return -1;
}

// Moves the hammer over the lowest half-risen mole and gets ready to swing,
// or looks again in a second.
void Main_Scene::seek_target(double now)
{
    const int target = find_auto_target();
    if (target < 0 || !hammer_) {
        seek_timer_.begin_timer(AUTO_IDLE_MS, now);
        return;
    }
    hammer_->run_action(new kive::Action_Move_To(AUTO_MOVE_SECONDS, strike_aim(target)));
    swing_timer_.begin_timer(AUTO_SWING_MS, now);
}

kive::Point Main_Scene::strike_aim(int hole) const
{
    const kive::Sprite* mole = holes_[hole].mole();
    if (!mole)
        return scene_map_.mole_position(act_, hole);
    const kive::Point& at = mole->get_position();
    return kive::Point(at.x, at.y + mole->get_texture_size().height / 1.2f);
}

void Main_Scene::auto_play_tick(double now)
{
    kive::Mouse_Cursor* cursor = kive::Mouse_Cursor::singleton();
    // A watcher has no hammer of his own; the pointer serves the windows.
    if (watching_) {
        if (cursor)
            cursor->show();
        return;
    }
    if (!auto_play_) {
        if (!hammer_)
            return;
        const kive::Point at = cursor ? cursor->get_position() : hammer_->get_position();
        if (mouse_over_widget()) {
            if (cursor)
                cursor->show();
            hammer_->set_position(at);
            return;
        }
        if (cursor)
            cursor->hide();
        hammer_->set_visible(true);
        hammer_->set_position(at);
        return;
    }

    if (seek_timer_.counting_timer(now)) {
        stop_auto_timers();
        if (cursor)
            cursor->show();
        seek_target(now);
    }
    if (swing_timer_.counting_timer(now)) {
        stop_auto_timers();
        if (hammer_) {
            hammer_->remove_all_action();
            strike(hammer_->get_position());
        }
        lift_timer_.begin_timer(AUTO_LIFT_MS, now);
    }
    if (lift_timer_.counting_timer(now)) {
        stop_auto_timers();
        if (hammer_)
            lift(hammer_->get_position());
        seek_timer_.begin_timer(AUTO_SEEK_AGAIN_MS, now);
    }
}

// ---- strikes -----------------------------------------------------------------

void Main_Scene::strike(const kive::Point& pos)
{
    if (state_ == STATE_THUNDER_CHARGING || state_ == STATE_THUNDER_RELEASED)
        return;
    if (auto_play_)
        select_software_cursor();
    if (state_ == STATE_THUNDER_READY) {
        thunder_strike(pos);
        return;
    }
    // Without a hammer (level 255, or any level without a price) nothing
    // is struck: a strike is never free.
    if (!hammer_ || hammer_level_ >= MAX_HAMMER_LEVEL)
        return;
    set_hammer_resource("Hammer%d_1", hammer_level_);
    hammer_->set_visible(true);

    const kive::Point& at = hammer_->get_position();
    const kive::Rect hit_area(kive::Point(at.x - HIT_AREA_WIDTH, at.y - HIT_AREA_HEIGHT),
                              kive::Size(HIT_AREA_WIDTH, HIT_AREA_HEIGHT));
    Obj_Monster* struck = nullptr;
    for (Obj_Monster& hole : holes_) {
        if (!hole.active() || !hole.mole() || hole.hit_points() <= 0)
            continue;
        if (hole.current_height() <= STRIKE_LOWER_BAND)
            continue;
        kive::Rect box;
        hole.mole()->get_bounding_box(box);
        box.top += STRIKE_LOWER_BAND;
        if (!(box.intersection_rect(hit_area) == kive::Rect())) {
            struck = &hole;
            break;
        }
    }
    if (!struck) {
        play_sound("NoHitMice");
        return;
    }

    const Game_Settings* settings = Game_Settings::singleton();
    const std::int64_t cost = settings ? settings->hammer_cost(hammer_level_) : 0;
    if (gold_ < cost) {
        // Only the flag: the timers run out by themselves; the button shows
        // at once that auto play stopped.
        if (auto_play_)
            host_->auto_play_changed(false);
        auto_play_ = false;
        if (Event_Manager* events = Event_Manager::singleton())
            events->fire(GAMEMAIN_HITMOLER_ERROR);
        return;
    }
    const std::int32_t left = struck->hit_points() - HAMMER_DAMAGE;
    if (left > 0)
        struck->hit();
    struck->set_hit_points(left);
    if (left > 0)
        return;
    const int index = struck->index();
    send_strike(STRIKE_KIND_HAMMER, &index, 1);
    struck->knock_out();
    struck->set_active(false);
}

// The thunder spends the whole rage at once: a press that finds no risen
// mole would waste it, so it only swings the hammer and the thunder stays
// armed for the next press.
void Main_Scene::thunder_strike(const kive::Point& pos)
{
    set_hammer_resource("HammerThor_1", 0);
    int risen[MAX_HOLE];
    int count = 0;
    for (const Obj_Monster& hole : holes_)
        if (hole.active() && hole.hit_points() > 0 && at_least_half_risen(hole))
            risen[count++] = hole.index();
    if (count == 0) {
        play_sound("NoHitMice");
        return;
    }
    for (int i = 0; i < count; ++i) {
        holes_[risen[i]].set_hit_points(0);
        holes_[risen[i]].set_active(false);
    }
    send_strike(STRIKE_KIND_THUNDER, risen, count);

    show_thunder_effect(pos);
    scenery_place(kive::Point(0.0f, 0.0f));
    shake_angle_ = 0.0f;
    state_ = STATE_THUNDER_RELEASED;
    result_wait_timer_.begin_timer(THUNDER_RESULT_WAIT_MS, now_ms());
}

// The thunder hammer's strike at a place, the player's own or a watched one.
void Main_Scene::show_thunder_effect(const kive::Point& at)
{
    if (hammer_layer_) {
        kive::Sprite* effect = hammer_layer_->effect();
        effect->set_position(at);
        effect->set_hot(kive::Point(0.6f, 0.25f));
        effect->remove_all_action();
        effect->run_action(new kive::Action_Sequence(new kive::Action_Show,
                                                     new kive::Action_Animation("PropHammerEffect5", false),
                                                     new kive::Action_Hide, nullptr));
    }
    play_sound("UseGodHam");
}

void Main_Scene::show_watched_strike(const CMD_S_StrikeResult& result)
{
    const bool thunder = result.nKind == STRIKE_KIND_THUNDER;
    const int count = thunder ? result.cbCount : 1;
    if (count <= 0 || !hammer_)
        return;
    for (int i = 0; i < count && i < MAX_HOLE; ++i) {
        if (result.Entries[i].nHole < 0 || result.Entries[i].nHole >= MAX_HOLE)
            return;
        Obj_Monster& hole = holes_[result.Entries[i].nHole];
        if (hole.mole() && hole.hit_points() > 0) {
            hole.set_hit_points(0);
            hole.knock_out();
            hole.set_active(false);
        }
    }
    const tagStrikeEntry& first = result.Entries[0];
    const std::uint8_t level = first.cbHammerLevel < MAX_HAMMER_LEVEL ? first.cbHammerLevel : hammer_level_;
    const kive::Point at = strike_aim(first.nHole);
    if (thunder) {
        set_hammer_resource("HammerThor_1", 0);
        show_thunder_effect(at);
        shake_angle_ = 0.0f;
    } else if (level < MAX_HAMMER_LEVEL) {
        set_hammer_resource("Hammer%d_1", level);
    }
    // The hammer comes down where he struck and is gone again after the
    // swing a player's own strike takes.
    hammer_->remove_all_action();
    hammer_->set_position(at);
    hammer_->set_visible(true);
    hammer_->run_action(new kive::Action_Sequence(new kive::Action_Delay((AUTO_SWING_MS + AUTO_LIFT_MS) / 1000.0f),
                                                  new kive::Action_Hide, nullptr));
}

void Main_Scene::send_strike(std::int32_t kind, const int* holes, int count)
{
    CMD_C_Strike record{};
    record.nKind = kind;
    record.cbCount = static_cast<std::uint8_t>(count);
    for (int i = 0; i < count && i < MAX_HOLE; ++i)
        record.nHoles[i] = holes[i];
    const std::vector<std::uint8_t> bytes = game_codec::encode(record);
    if (CClientKernel* kernel = client_kernel())
        kernel->send_socket_data(MDM_GAME, SUB_C_STRIKE, bytes.data(), static_cast<WORD>(bytes.size()));
}

void Main_Scene::lift(const kive::Point&)
{
    if (state_ == STATE_THUNDER_CHARGING || state_ == STATE_THUNDER_RELEASED)
        return;
    if (auto_play_)
        select_software_cursor();
    if (state_ == STATE_THUNDER_READY) {
        set_hammer_resource("HammerThor_0", 0);
        return;
    }
    if (hammer_ && hammer_level_ < MAX_HAMMER_LEVEL) {
        set_hammer_resource("Hammer%d_0", hammer_level_);
        hammer_->set_visible(true);
    }
}
