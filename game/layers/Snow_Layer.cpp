// Snow_Layer: 500 snow flakes drifting down the scene, simulated in whole
// pixels once per frame and drawn through one reused sprite cut from the
// weather sheet.
#include "layers/Snow_Layer.h"

#include "layers/Weather_Sheet.h"

#include <cstdlib>

namespace {

constexpr int calm_wind = 10;

} // namespace

void Snow_Layer::start(int wind)
{
    for (Snow_Flake& f : flakes_) {
        f.blink_period = std::rand() % 100 + 100;
        f.blink_counter = 0;
        f.visible = true;
        f.x = std::rand() % weather_sheet::field_width;
        f.y = std::rand() % weather_sheet::field_height;
        f.column = std::rand() % 10;
        f.row = std::rand() % 2;
        f.sway_limit = std::rand() % 60 + 40;
        f.sway_step = std::rand() % 2 + 1;
        f.sway = 0;
    }
    begin(wind);
}

void Snow_Layer::step(Snow_Flake& f, int wind)
{
    if (++f.blink_counter > f.blink_period) {
        f.blink_counter = 0;
        f.visible = !f.visible;
    }
    const int x0 = f.x;
    const int y0 = f.y;
    // A limit below 1 would divide by zero; the scatter never makes one.
    const int limit = f.sway_limit > 0 ? f.sway_limit : 1;
    const int sway = std::abs(f.sway);

    // Fast at the ends of the sway, by its column in the middle.
    f.y += 2 * sway / limit + (f.column / 3) * (limit - sway) / limit;
    if (wind < 5 || wind > 15)
        f.y += 1;
    if (f.y == y0)
        f.y += 1;

    f.x += f.sway_step - sway * f.sway_step / limit;
    f.sway += f.sway_step;
    f.x += wind - calm_wind;
    if (f.x == x0)
        f.x += std::rand() % 3 - 1;
    if (f.sway > limit || f.sway < -limit)
        f.sway_step = -f.sway_step;

    if (f.y > f.column * weather_sheet::field_height / 10 + 10) {
        f.y = 0;
        f.x = std::rand() % weather_sheet::field_width;
    }
    if (f.x > weather_sheet::field_width)
        f.x = 0;
    if (f.x < 0)
        f.x = weather_sheet::field_width;
}

void Snow_Layer::update(float time, float delta)
{
    Layer::update(time, delta);
    if (!running_)
        return;
    for (Snow_Flake& f : flakes_)
        step(f, wind_);
}

void Snow_Layer::draw()
{
    Layer::draw();
    if (!begin_drawing(0.0f))
        return;
    const int cell = weather_sheet::cell;
    for (const Snow_Flake& f : flakes_)
        if (f.visible)
            draw_cell(f.column * cell, f.row == 1 ? cell : 0, f.x, f.y);
}
