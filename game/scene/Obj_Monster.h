// Obj_Monster: one hole of the local player and the mole in it. The server
// says when a mole of which kind is up (the main scene calls raise and
// remove); the hole builds the mole, the front edge of the hole and the
// hit-star effect, keeps the mole rising and sinking while it is up, and
// plays the strike animations. Kinds below 3 take one strike, others two.
// The hole is given a Hole_Stage by the scene that owns it: where it draws,
// for which act, and how it plays its sound.
#pragma once

#include "core/Game_Settings.h"

#include "KiveFunction.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kive {
class Node;
class Sprite;
}

class Scene_Map;

// What the holes of one scene share; the scene keeps it up to date when the
// act changes. Null members leave that part out (no position, no parent,
// no sound).
struct Hole_Stage {
    const Scene_Map* map = nullptr;
    int act = 0;
    kive::Node* mole_parent = nullptr;    // the mole and the front edge of its hole
    kive::Node* effect_parent = nullptr;  // the hit stars
    std::function<void(const std::string& name)> play_sound;
};

class Obj_Monster {
public:
    Obj_Monster() = default;
    ~Obj_Monster();

    Obj_Monster(const Obj_Monster&) = delete;
    Obj_Monster& operator=(const Obj_Monster&) = delete;

    // The hole's number (0..8) and the stage it draws on (not owned; it must
    // outlive the hole's sprites).
    void set_index(int index, const Hole_Stage* stage);

    // Builds the three sprites and starts the rise-and-sink loop; true.
    bool raise();
    // Takes the three sprites out of their layers and destroys them; kind,
    // hit points and active stay as they are. Nothing for an empty hole.
    void remove();
    // The strike animation of a mole that survives.
    void hit();
    // The strike animation of a finished mole; it ends inactive.
    void knock_out();
    // The server took the mole away: it cannot be struck any more and sinks
    // from where it stands into its hole (a full height in the time of a
    // rise), where its sprites stay until the next remove. A finished mole
    // goes on with its own knock-out; one that never came up is removed.
    void lower();
    // The mole is going down for good (lowered or knocked out).
    bool leaving() const { return leaving_; }

    int index() const { return index_; }
    std::uint32_t kind() const { return kind_; }
    void set_kind(std::uint32_t kind) { kind_ = kind; }
    std::int32_t hit_points() const { return hit_points_; }
    void set_hit_points(std::int32_t points) { hit_points_ = points; }
    bool active() const { return active_; }
    void set_active(bool active) { active_ = active; }

    kive::Sprite* mole() const { return mole_; }
    kive::Sprite* effect() const { return effect_; }
    kive::Sprite* front() const { return front_; }

    // The mole's texture height (its full height when risen), 0 without one.
    float texture_height() const;
    // Current height of the visible part, 0 without a mole.
    float current_height() const;

private:
    // Run at the end of the knock-out animation.
    bool on_knocked_out(kive::Node* node, unsigned data);
    std::string mole_name(const char* format) const;
    void play_hit_sound() const;

    int index_ = 0;
    std::uint32_t kind_ = 0;
    std::int32_t hit_points_ = 0;
    bool active_ = false;
    bool leaving_ = false;
    kive::Sprite* mole_ = nullptr;    // owned, a child of the mole layer
    kive::Sprite* effect_ = nullptr;  // owned, a child of the star layer
    kive::Sprite* front_ = nullptr;   // owned, a child of the mole layer
    const Hole_Stage* stage_ = nullptr;
    kive::mem_fn2_t<Obj_Monster, bool, kive::Node*, unsigned> knocked_out_fn_{this, &Obj_Monster::on_knocked_out};
};
