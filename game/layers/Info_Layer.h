// Info_Layer: the seat panels at the top of the main scene. One panel per
// chair shows the player's nickname, gold, hammer and the last mole he
// finished (the local player's own face until his first), a light and a
// "me" tag on the local player's own seat, each seat's place at the table by
// gold, and a blinking invitation on empty seats. The layer also animates the rewards (floating gold numbers,
// coins flying from the struck hole to the local panel, with a grading sound)
// and the short auto-play notices. Every temporary node is destroyed in the
// layer's update of the frame after its animation has ended, never inside an
// action callback.
#pragma once

#include "CMD_Game.h"
#include "layers/Layer_Sound.h"

#include "KiveActionInterval.h"
#include "KiveFunction.h"
#include "KiveLayer.h"
#include "KiveTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CClientKernel;

namespace kive {
class Label;
class Sprite;
}

class Info_Layer : public kive::Layer {
public:
    // Where the mole of a hole stands in the act shown (the main scene's
    // scene map row for its act_index).
    using Mole_Position_Source = std::function<kive::Point(int hole)>;
    // Plays a grading sound once.
    using Sound_Player = Layer_Sound_Player;

    // Coins of one reward are capped: the server's gold is not bounded, a
    // sprite per coin is.
    static constexpr int max_reward_coins = 50;

    Info_Layer();
    ~Info_Layer() override;

    bool initialise() override;
    // Destroys every panel element and temporary node.
    void cleanup() override;
    // Destroys the temporary nodes whose animation ended in an earlier
    // frame, then steps the children.
    void update(float time, float delta) override;
    void draw() override;

    // Chairs outside 0..3 are refused by all operations below.
    // The name is UTF-8 (the main scene converts the hall's GBK records).
    // An empty name marks a free seat: its invitation
    // blinks with a 2 s period. A name stops the blinking and lights the seat
    // when it is the local player's.
    void set_seat_name(std::uint16_t chair_id, const std::string& name);
    // All bits set (SEAT_GOLD_NONE) clears the gold text.
    void set_seat_gold(std::uint16_t chair_id, std::int64_t gold);
    // HAMMER_LEVEL_NONE hides the hammer icon; levels above 5 are refused.
    void set_seat_hammer(std::uint16_t chair_id, std::uint8_t level);
    // The local player's icon shows his own face until he finishes a mole.
    void show_mole_icon(std::uint16_t chair_id, bool shown);

    // The reward at the struck hole: a floating "+gold", the grading sound and
    // the coins flying to the local panel. Only for the local chair.
    void show_hole_reward(std::uint16_t chair_id, std::int32_t gold, std::int32_t hole,
                          std::int32_t kind, std::uint8_t level);
    // The reward at a chair's panel: a floating "+gold" over its mole icon,
    // which then shows the finished mole's kind.
    void show_panel_reward(std::uint16_t chair_id, std::int32_t gold, std::int32_t hole,
                           std::int32_t kind, std::uint8_t level);
    void show_auto_play_notice(bool on);
    // The watcher's banner at the top of the picture; empty hides it.
    void set_watch_banner(const std::string& text);
    kive::Label* watch_banner() const { return watch_banner_; }

    // The removal callback run by an Action_Func at the end of a temporary
    // node's animation: queues the node for the next update.
    bool queue_removal(kive::Node* node, unsigned data);

    // The hall channel asked for the local chair; without one no chair is
    // the local one.
    void set_client_kernel(CClientKernel* kernel) { kernel_ = kernel; }
    // Where rewards start; (0, 0) without a source.
    void set_mole_position_source(Mole_Position_Source source) { mole_positions_ = std::move(source); }
    // By default the engine's sound manager (no loop, released when done).
    void set_sound_player(Sound_Player player) { sound_player_ = std::move(player); }

    // The panel elements (null before initialise or for a chair outside 0..3).
    kive::Sprite* background() const { return background_; }
    kive::Sprite* hammer_icon(int chair) const;
    kive::Sprite* mole_icon(int chair) const;
    kive::Sprite* seat_light(int chair) const;
    kive::Sprite* invitation(int chair) const;
    kive::Label* name_label(int chair) const;
    kive::Label* gold_label(int chair) const;
    // The seat's place by gold (1..4, equal gold the same place), shown on
    // every seat with gold; the tag on the local player's seat.
    kive::Sprite* rank_mark(int chair) const;
    kive::Sprite* own_mark(int chair) const;
    // The place rank_mark shows, 0 for a seat without gold.
    int seat_rank(int chair) const;
    const kive::Bezier_Config& coin_path(int hole) const;
    std::size_t pending_removals() const { return removal_queue_.size(); }

    // Panel x of the coins' end point for a chair.
    static float coin_target_x(int chair);

private:
    static bool valid_chair(std::uint16_t chair_id);
    std::uint16_t local_chair() const;
    // The game shows a watched chair, not the player's own.
    bool watching() const;
    kive::Point reward_origin(int hole) const;
    void play_grading_sound(const std::string& name);
    // A "+gold" label at from, floating to from + (0, 40) over 0.7 s.
    void float_gold_number(const kive::Point& from, std::int32_t gold, kive::Label*& slot, float rise,
                           const kive::Point& hot);
    // The upper edge of the panels' background, and the gold numbers' height.
    float panel_top() const;
    float number_height() const;
    void fly_coin(const kive::Point& from, int hole, float delay, const char* animation);
    void destroy_children();
    void fit_name(kive::Label* label, const std::string& name);
    // Places by gold and the local player's tag, after any seat changed.
    void update_seat_marks();

    kive::Sprite* background_ = nullptr;
    kive::Label* watch_banner_ = nullptr;
    kive::Sprite* watch_band_ = nullptr; // under the banner
    kive::Sprite* hammer_icons_[GAME_PLAYER] = {};
    kive::Sprite* mole_icons_[GAME_PLAYER] = {};
    kive::Sprite* seat_lights_[GAME_PLAYER] = {};
    kive::Sprite* invitations_[GAME_PLAYER] = {};
    kive::Label* name_labels_[GAME_PLAYER] = {};
    kive::Label* gold_labels_[GAME_PLAYER] = {};
    kive::Sprite* rank_marks_[GAME_PLAYER] = {};
    kive::Sprite* own_marks_[GAME_PLAYER] = {};
    std::int64_t seat_golds_[GAME_PLAYER] = {SEAT_GOLD_NONE, SEAT_GOLD_NONE, SEAT_GOLD_NONE, SEAT_GOLD_NONE};
    bool seat_named_[GAME_PLAYER] = {};
    bool icon_shows_mole_[GAME_PLAYER] = {};
    std::vector<kive::Node*> removal_queue_;
    // The number floating over each panel and each hole, null when none.
    kive::Label* panel_numbers_[GAME_PLAYER] = {};
    kive::Label* hole_numbers_[MAX_HOLE] = {};
    kive::Bezier_Config coin_paths_[MAX_HOLE];

    kive::mem_fn2_t<Info_Layer, bool, kive::Node*, unsigned> removal_fn_;
    CClientKernel* kernel_ = nullptr;
    Mole_Position_Source mole_positions_;
    Sound_Player sound_player_;
};
