// Scene_Back_Layer: the scenery picture of the current act, and the wipe
// from one act's picture to the next. During the wipe the cloud of the
// Cloud_Layer sweeps from right to left and the new picture is shown to the
// right of a line 354 pixels right of the cloud; when the cloud has crossed
// the screen the new act is in place, the weather is rolled again and the
// server is told that the transition has ended (message 202).
#pragma once

#include "layers/Layer_Sound.h"

#include "KiveFunction.h"
#include "KiveLayer.h"
#include "KiveTypes.h"

#include <cstdint>
#include <functional>

class CClientKernel;
class Cloud_Layer;

namespace kive {
class Sprite;
}

class Scene_Back_Layer : public kive::Layer {
public:
    using Weather_Roller = std::function<void()>;

    // The cloud's flight and the picture geometry.
    static const kive::Point cloud_end_position; // (-703, 5)
    static constexpr float wipe_time = 0.9f;
    static constexpr float cloud_lead = 354.0f;  // the line's distance right of the cloud
    static constexpr float picture_left = 5.0f;
    static constexpr float picture_right = 1019.0f;
    static constexpr float picture_height = 704.0f;

    Scene_Back_Layer();
    ~Scene_Back_Layer() override;

    bool initialise() override;
    // Stops a running wipe, takes the children out and deletes both pictures.
    void cleanup() override;
    void update(float time, float delta) override;
    // The old picture, the new one right of the cloud's line while the wipe
    // runs, then the children.
    void draw() override;

    // Shows the act at once; a running wipe ends without its end steps.
    void set_act(std::uint8_t act);
    // Starts the wipe to the act.
    void change_act(std::uint8_t act);

    // The wipe's end: shows the act, rolls the weather, sends message 202.
    // Run by the cloud's action; always true.
    bool wipe_end(kive::Node* node, unsigned data);

    // The cloud layer whose sprite performs the wipe; by default the
    // Cloud_Layer among this layer's siblings.
    void set_cloud_layer(Cloud_Layer* cloud) { cloud_layer_ = cloud; }
    // Run at the wipe's end; by default the roll_weather of the main scene
    // the layer belongs to.
    void set_weather_roller(Weather_Roller roller) { weather_roller_ = std::move(roller); }
    // The channel message 202 goes through; none without it.
    void set_client_kernel(CClientKernel* kernel) { kernel_ = kernel; }
    // Plays the wipe's sound; by default the engine's sound manager.
    void set_sound_player(Layer_Sound_Player player) { sound_player_ = std::move(player); }

    std::uint8_t act() const { return act_; }
    bool is_wiping() const { return wipe_; }
    kive::Sprite* back_sprite() const { return back_; }
    kive::Sprite* front_sprite() const { return front_; }

private:
    kive::Sprite* cloud_sprite() const;
    void delete_pictures();
    void stop_cloud();

    std::uint8_t act_ = 0;
    bool wipe_ = false;
    kive::Sprite* back_ = nullptr;  // owned, drawn by the layer itself
    kive::Sprite* front_ = nullptr; // owned, drawn by the layer itself

    kive::mem_fn2_t<Scene_Back_Layer, bool, kive::Node*, unsigned> wipe_end_fn_;
    Cloud_Layer* cloud_layer_ = nullptr;
    Layer_Sound_Player sound_player_;
    Weather_Roller weather_roller_;
    CClientKernel* kernel_ = nullptr;
};
