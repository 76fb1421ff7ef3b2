// Rain_Layer: 500 rain drops falling over the scene, simulated in whole pixels
// once per frame and drawn through one reused sprite cut from the weather
// sheet.
#include "layers/Rain_Layer.h"

#include "layers/Weather_Sheet.h"

#include <cstdlib>

namespace {

constexpr int calm_wind = 10;
constexpr int sheet_row = 2; // rain drops lie in the third row of cells

} // namespace

void Rain_Layer::start(int wind)
{
    for (Rain_Drop& d : drops_) {
        d.blink_period = std::rand() % 100;
        d.blink_counter = 0;
        d.visible = true;
        d.x = std::rand() % weather_sheet::field_width;
        d.y = std::rand() % weather_sheet::field_height;
        const int b = std::rand() % 10;
        d.column = b + 10;
        d.speed = b + 10;
    }
    begin(wind);
}

void Rain_Layer::step(Rain_Drop& d, int wind)
{
    if (++d.blink_counter > d.blink_period) {
        d.blink_counter = 0;
        d.visible = !d.visible;
    }
    d.y += d.speed;
    d.speed += 1;
    // Each column falls to its own depth: column 10 only 40 pixels, column 19
    // most of the field.
    if ((d.column - 10) * weather_sheet::field_height / 10 + 40 < d.y) {
        d.y = 0;
        d.x = std::rand() % weather_sheet::field_width;
        d.speed = d.column;
    }
    d.x += wind - calm_wind;
    if (d.x > weather_sheet::field_width)
        d.x = 0;
    if (d.x < 0)
        d.x = weather_sheet::field_width;
}

float Rain_Layer::rotation_for_wind(int wind)
{
    if (wind <= 4)
        return -0.5f;
    if (wind <= 9)
        return -0.2f;
    if (wind == 10)
        return 0.0f;
    if (wind <= 14)
        return 0.2f;
    return 0.5f;
}

void Rain_Layer::update(float time, float delta)
{
    Layer::update(time, delta);
    if (!running_)
        return;
    for (Rain_Drop& d : drops_)
        step(d, wind_);
}

void Rain_Layer::draw()
{
    Layer::draw();
    if (!begin_drawing(rotation_for_wind(wind_)))
        return;
    const int cell = weather_sheet::cell;
    for (const Rain_Drop& d : drops_)
        if (d.visible)
            draw_cell(d.column * cell - 100, sheet_row * cell, d.x, d.y);
}
