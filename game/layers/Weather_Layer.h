// Weather_Layer: what rain and snow share. Both keep their particles in plain
// arrays, move them once per frame while running and draw every visible one
// through a single reused sprite cut from the weather sheet, so a weather
// allocates nothing per frame.
#pragma once

#include "KiveLayer.h"
#include "KiveSpriteResource.h"

namespace kive {
class Sprite;
}

class Weather_Layer : public kive::Layer {
public:
    Weather_Layer();
    ~Weather_Layer() override;

    // Creates the particle sprite and points the sheet at its texture.
    bool initialise() override;
    // Takes the children out and deletes the particle sprite; the sheet stays.
    void cleanup() override;

    void stop() { running_ = false; }
    bool is_running() const { return running_; }
    int wind() const { return wind_; }

protected:
    // Starts the weather in the wind (10 is calm).
    void begin(int wind);
    // Sets the sprite's scale and lean for a round of draw_cell calls;
    // false when there is nothing to draw.
    bool begin_drawing(float rotation);
    // Draws one particle: the sheet cell at (cell_x, cell_y) pixels of the
    // sheet, at x pixels from the left and y pixels fallen from the top.
    void draw_cell(int cell_x, int cell_y, int x, int y);

    kive::Sprite* sprite_ = nullptr; // owned, not a child
    kive::Sprite_Resource sheet_;
    bool running_ = false;
    int wind_ = 10;
};
