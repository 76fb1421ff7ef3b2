// The game server's messages (main command 100) as the main scene handles
// them. Every record is decoded by the shared codec, which checks the size
// before a field is read and refuses chairs, holes and acts outside the
// tables; a refused message changes nothing.
#include "scene/Main_Scene.h"

#include "CMD_Game_Codec.h"
#include "ui/Event_Manager.h"
#include "layers/Hammer_Layer.h"

#include "KiveSprite.h"

#include <cstdint>
#include <cstdio>

namespace {

// The record in out may be read only after true comes back; each handler returns false at once
// otherwise, before it touches the scene.
template <class Record>
bool decoded(const void* data, WORD size, Record& out)
{
    return game_codec::decode(data, size, out) == game_codec::Refusal::none;
}

} // namespace

// A sum outside the 32-bit range is pinned to the nearer end instead of wrapping: 3,000,000,000 is
// shown as 2,147,483,647, not as a negative reward.
std::int32_t Main_Scene::clamp_reward(std::int64_t gold)
{
    if (gold > INT32_MAX)
        return INT32_MAX;
    if (gold < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(gold);
}

bool Main_Scene::on_game_message(WORD sub_command, const void* data, WORD size)
{
    switch (sub_command) {
    case SUB_S_MOLE_UP: return on_mole_up(data, size);
    case SUB_S_MOLE_GONE: return on_mole_gone(data, size);
    case SUB_S_ACT_CHANGE: return on_act_change(data, size);
    case SUB_S_STRIKE_RESULT: return on_strike_result(data, size);
    case SUB_S_ERROR: return on_error_code(data, size);
    case SUB_S_GOLD_RAGE: return on_gold_rage(data, size);
    case SUB_S_AUTO_PLAY: return on_auto_play_duration(data, size);
    case SUB_S_HAMMER_LEVEL: return on_hammer_level(data, size);
    // An unknown sub command counts as handled; false is kept for a known message whose record was
    // refused.
    default: return true;
    }
}

bool Main_Scene::on_mole_up(const void* data, WORD size)
{
    CMD_S_MoleUp up;
    if (!decoded(data, size, up))
        return false;
    // Another chair's mole is a valid message but changes nothing here, since the scene holds only
    // one chair's nine holes.
    if (up.wChairID == own_chair()) {
        Obj_Monster& hole = holes_[up.nHole];
        // The hole is cleared before it takes the new kind, so a mole still in it does not carry
        // over into the new rise. The decoder's range check is what lets nHole index holes_
        // directly.
        hole.remove();
        hole.set_kind(up.dwMoleKind);
        hole.raise();
    }
    return true;
}

bool Main_Scene::on_mole_gone(const void* data, WORD size)
{
    CMD_S_MoleGone gone;
    if (!decoded(data, size, gone))
        return false;
    // The mole sinks out of sight rather than vanish; a finished one ends
    // its knock-out.
    if (gone.wChairID == own_chair())
        holes_[gone.nHole].lower();
    return true;
}

bool Main_Scene::on_act_change(const void* data, WORD size)
{
    CMD_S_ActChange change;
    if (!decoded(data, size, change))
        return false;
    remove_all_holes();
    // Must come before the scenery call, which is passed act_ and would otherwise change to the
    // old act.
    set_act_index(change.cbAct);
    scenery_change_act(act_);
    // The next music comes from roll_weather, which the scenery layer holds as a callback.
    host_->stop_music();
    return true;
}

bool Main_Scene::on_strike_result(const void* data, WORD size)
{
    CMD_S_StrikeResult result;
    int dropped = 0;
    if (game_codec::decode_keeping_good_entries(data, size, result, dropped) != game_codec::Refusal::none)
        return false;
    if (dropped > 0)
        log_debug("strike result for chair %u: %d entries outside the tables skipped",
                  static_cast<unsigned>(result.wChairID), dropped);
    if (watching_ && result.wChairID == own_chair())
        show_watched_strike(result);
    if (result.nKind == STRIKE_KIND_THUNDER) {
        // Ends the wait begun by thunder_strike, even when the result has no entries. Until then
        // strike and lift ignore the button; the timer is cleared so that it cannot run out after
        // the answer has come.
        if (result.wChairID == own_chair()) {
            state_ = STATE_PLAYING;
            result_wait_timer_.cleanup();
        }
        // Nine entries of any 32-bit reward still add up exactly.
        std::int64_t sum = 0;
        // Each hole shows its own reward while the seat panel shows one total: entries of 200 and
        // 300 give two hole rewards and a panel reward of 500, labelled with the first entry's
        // hole, mole and hammer.
        for (int i = 0; i < result.cbCount; ++i) {
            hole_reward(result.wChairID, result.Entries[i]);
            sum += result.Entries[i].nGold;
        }
        // A thunder result without entries has no reward to show.
        if (result.cbCount > 0)
            panel_reward(result.wChairID, clamp_reward(sum), result.Entries[0]);
    } else {
        hole_reward(result.wChairID, result.Entries[0]);
        panel_reward(result.wChairID, result.Entries[0].nGold, result.Entries[0]);
    }
    return true;
}

bool Main_Scene::on_error_code(const void* data, WORD size)
{
    CMD_S_Error error;
    if (!decoded(data, size, error))
        return false;
    Event_Manager* events = Event_Manager::singleton();
    // Codes of zero and above, and the silent one, are accepted without telling the player.
    if (!events || error.nErrorCode >= 0 || error.nErrorCode == GAME_ERROR_SILENT)
        return true;
    if (error.nErrorCode == GAME_ERROR_HAMMER) {
        // The same event strike fires when the gold does not cover the hammer's cost.
        events->fire(GAMEMAIN_HITMOLER_ERROR);
    } else {
        // As UTF-8 the longest text, with an eleven-character number, takes 34 bytes with its
        // terminator.
        char text[64];
        std::snprintf(text, sizeof text, "操作失败! error = %d", static_cast<int>(error.nErrorCode));
        events->fire(SHOW_SYSTEM_INFO, text, 0);
    }
    return true;
}

bool Main_Scene::on_gold_rage(const void* data, WORD size)
{
    CMD_S_GoldRage report;
    if (!decoded(data, size, report))
        return false;
    // Every chair's panel follows its gold; the fields below belong to the own chair alone, and
    // strike checks gold_ against the hammer's cost.
    seat_gold(report.wChairID, report.dwGold);
    if (report.wChairID != own_chair())
        return true;
    gold_ = report.dwGold;
    rage_ = report.nRage;
    // The watched player's thunder is shown when he strikes with it; a
    // watcher has none to charge.
    if (rage_ >= RAGE_FULL && state_ == STATE_PLAYING && !watching_) {
        // Leaving STATE_PLAYING keeps a further full-rage report from restarting the charge, and
        // makes strike and lift ignore the button meanwhile.
        state_ = STATE_THUNDER_CHARGING;
        play_thunder_banner();
        if (hammer_) {
            set_hammer_resource("HammerThor_1", 0);
            hammer_->set_visible(false);
        }
        thunder_timer_.begin_timer(THUNDER_CHARGE_MS, now_ms());
    }
    // Fired for each report on the own chair, full or not, so the display also follows rage as it
    // falls.
    if (Event_Manager* events = Event_Manager::singleton())
        events->fire(UNIT_THUNDER, static_cast<int>(rage_));
    return true;
}

bool Main_Scene::on_auto_play_duration(const void* data, WORD size)
{
    CMD_S_AutoPlay duration;
    if (!decoded(data, size, duration))
        return false;
    // Only stored for auto_play_duration to return; auto play is neither started nor stopped here.
    auto_play_duration_ = duration.dwDuration;
    return true;
}

bool Main_Scene::on_hammer_level(const void* data, WORD size)
{
    CMD_S_HammerLevel level;
    if (!decoded(data, size, level))
        return false;
    // The own level decides what strike may do, and 255 leaves the player without a hammer; the
    // seat panel is told for every chair, the own one included.
    if (level.wChairID == own_chair())
        set_hammer_level(level.cbLevel);
    seat_hammer(level.wChairID, level.cbLevel);
    return true;
}
