// The whole game in this process: one Game_App on the offscreen driver with
// the staged data, its main scene created by the real factory, and a fake
// hall that gave the game chair 1 and records every packet the game sends.
// Each test starts from a fresh game scene (state 2, act 0, no moles, gold
// 1000, hammer level 0, auto play off).
#pragma once

#include <gtest/gtest.h>

#include "CMD_Game.h"
#include "CMD_Game_Codec.h"
#include "ui/Event_Manager.h"
#include "app/Game_App.h"
#include "scene/Main_Scene.h"

#include "KiveTypes.h"

#include <string>
#include <vector>

namespace scene_test {

using Bytes = std::vector<unsigned char>;

constexpr WORD OWN_CHAIR = 1;
constexpr WORD OTHER_CHAIR = 2;

// A strike record the game sent to the server.
struct Sent_Strike {
    std::int32_t kind = -1;
    int count = -1;
    std::vector<int> holes;
};

// One delivered game event: its name and arguments joined by spaces.
std::string event_text(const Game_Event* event);

class Scene_Test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static Game_App& app();
    static Main_Scene& scene();

    // Server messages through the sink, as the channel hands them over.
    bool game_message(WORD sub, const Bytes& record);
    template <class Record>
    bool game_message(WORD sub, const Record& record)
    {
        return game_message(sub, game_codec::encode(record));
    }
    bool mole_up(WORD chair, int hole, std::uint32_t kind);
    bool mole_gone(WORD chair, int hole);
    bool gold_rage(WORD chair, std::uint32_t gold, std::int32_t rage);
    bool hammer_level(WORD chair, std::uint8_t level);
    bool auto_play_duration(std::uint32_t ms);
    bool thunder_result(WORD chair, int count);
    bool game_scene(std::uint8_t act, std::uint32_t duration = 0, BYTE status = 0);

    // Steps only this hole's mole until its visible height reaches at
    // least `height` (texture pixels); the full height by default.
    void rise(int hole, float height = -1.0f);

    // Real engine frames (messages pumped, input handled, events delivered).
    void frames(int n);
    // Frames until the condition holds or the time runs out; the
    // milliseconds it took.
    template <class Condition>
    std::uint32_t frames_until(Condition condition, std::uint32_t limit_ms = 6000)
    {
        const std::uint32_t start = now_ms();
        while (!condition() && now_ms() - start < limit_ms)
            frames(1);
        return now_ms() - start;
    }
    static std::uint32_t now_ms();

    // Real mouse input at a scene position: a move, a frame (the hammer
    // follows the mouse), then the press and the release.
    void move_mouse(const kive::Point& scene_pos);
    void press();
    void release();
    void click_at(const kive::Point& scene_pos);
    // A real key press and release (an SDL key code), then a frame.
    void press_key(int sdl_key);

    // A packet from the fake hall (main, sub, payload), then a few frames.
    void hall_packet(WORD main, WORD sub, const Bytes& payload);

    // Strike records sent since the test started (or since the last clear).
    std::vector<Sent_Strike> sent_strikes();
    // Sub commands of every game message (main 100) sent since then.
    std::vector<WORD> sent_game_messages();
    // The records of one game message (main 100, that sub) sent since then.
    std::vector<Bytes> sent_records(WORD sub);
    void clear_sent();
    // Game events delivered since the test started.
    const std::vector<std::string>& events();
    bool saw_event_starting(const std::string& prefix);

    // Where hole h's mole stands in the current act.
    kive::Point mole_foot(int hole) const;
    // Whether the sprite shows the picture of that sprite resource.
    static bool shows(const kive::Sprite* sprite, const std::string& resource);
};

} // namespace scene_test
