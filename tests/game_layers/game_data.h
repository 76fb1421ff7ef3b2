// The game's real data tree loaded into a real engine on the offscreen
// driver, a hall channel whose sends and local chair the tests control, and
// a few helpers to step layers through time.
#pragma once

#include "channel/ClientKernel.h"
#include "core/Game_Settings.h"

#include "KiveRoot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kive {
class Node;
class Resource;
class Render_System_Gl;
}

// Answers the local chair it is given and records what the game sends.
class Recording_Kernel : public CClientKernel {
public:
    struct Sent {
        WORD main;
        WORD sub;
        std::vector<std::uint8_t> data;
    };

    WORD own_chair() const override { return chair; }
    bool is_lookon() const override { return lookon; }
    bool send_socket_data(WORD main, WORD sub, const void* data, WORD size) override;

    WORD chair = INVALID_CHAIR;
    bool lookon = false; // a watcher of chair
    std::vector<Sent> sent;
};

class Game_Data : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // update(time, delta) in frames of `delta` seconds until `seconds` more
    // have passed.
    void run_for(kive::Node& node, float seconds, float delta = 0.05f);

    kive::Render_System_Gl* render() const { return render_; }

    std::unique_ptr<kive::Root> root_;
    std::unique_ptr<Game_Settings> settings_;
    kive::Render_System_Gl* render_ = nullptr;
    std::vector<kive::Resource*> created_;
    float now_ = 0.0f;
};

// Scene y (up) to the row of a read-back frame (rows top down).
inline std::size_t pixel_index(int x, int scene_y, int width = 1024, int height = 768)
{
    return static_cast<std::size_t>(height - 1 - scene_y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
}
