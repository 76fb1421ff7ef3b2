// Weather_Sheet: the picture both weathers cut their particles from, a sheet of
// 10 x 10 pixel cells in columns of 10 pixels (rows 0 and 1 snow flakes, row 2
// rain drops), and the field the particles live in.
#include "layers/Weather_Sheet.h"

#include "KiveCheck.h"
#include "KiveError.h"
#include "KiveRenderSystem.h"
#include "KiveRoot.h"

namespace weather_sheet {

void attach_texture(kive::Sprite_Resource& sheet)
{
    sheet.set_texture(nullptr);
    kive::Root* root = kive::Root::singleton();
    kive::Render_System* render = root ? root->render_system() : nullptr;
    if (!render)
        return;
    try {
        sheet.set_texture(render->get_texture(texture_name));
    } catch (const kive::render_error&) {
        kive::report_check("the weather sheet texture is loaded", "WeatherLayer");
    }
}

} // namespace weather_sheet
