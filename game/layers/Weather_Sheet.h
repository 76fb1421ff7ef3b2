// Weather_Sheet: the picture both weathers cut their particles from, a sheet
// of 10 x 10 pixel cells in columns of 10 pixels (rows 0 and 1 snow flakes,
// row 2 rain drops), and the field the particles live in.
#pragma once

#include "KiveSpriteResource.h"

namespace weather_sheet {

// The render system's registered texture of the sheet; the game's resource
// scripts load it.
inline constexpr const char* texture_name = "thumpit/gfx/Weather.png";
inline constexpr const char* resource_name = "WeatherRes";
inline constexpr int cell = 10;
inline constexpr int field_width = 1024;
inline constexpr int field_height = 738;
inline constexpr float particle_scale = 1.8f;

// Points the resource at the sheet's texture; without one (the scripts did
// not load it) the resource stays empty and the weather draws nothing.
void attach_texture(kive::Sprite_Resource& sheet);

} // namespace weather_sheet
