// Fuzzes the .ui builder: any bytes as a widget file, built under a real root
// with a few sprite definitions and a font to name. Only the engine's errors
// may come out; whatever was built must be consistent, drawable, and free
// cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "KiveError.h"
#include "KiveFocusHandler.h"
#include "KiveFont.h"
#include "KiveFontManager.h"
#include "KiveRoot.h"
#include "KiveSpriteResource.h"
#include "KiveUIBuilder.h"
#include "KiveWidget.h"
#include "KiveWidgetManager.h"

namespace {

kive::Root* root = nullptr;
std::string ui_path;

void define_names()
{
    auto* sprites = kive::Sprite_Resource_Manager::singleton();
    for (const char* name : {"Panel", "Button", "Thumb"})
        sprites->create_resource(name, 0);
    auto* font = static_cast<kive::Image_Font*>(
        kive::Font_Manager::singleton()->create_resource("Font", kive::Font_Manager::image_font));
    font->set_cell_size(kive::Point(8, 12));
    for (unsigned short c = 32; c < 127; ++c)
        font->add_letter(c, kive::Point(0, 0), kive::Point(8, 12));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    root = new kive::Root("./fuzz-Kive.cfg");
    root->set_encrypt_resource(false);
    define_names();
    const char* tmp = std::getenv("TMPDIR");
    ui_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-ui-" +
              std::to_string(::getpid()) + ".ui";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (std::FILE* f = std::fopen(ui_path.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }

    kive::Widget_Manager& manager = *kive::Widget_Manager::singleton();
    try {
        kive::UI_Builder builder(ui_path);
    } catch (const kive::base_error&) {
    }

    // Every built widget is registered under its own name; walk each tree
    // from its top, route a little input through it and draw it.
    kive::Widget* top = nullptr;
    for (kive::Widget* w : manager.get_focus_handler()->get_widgets()) {
        if (manager.find_widget(w->get_name()) != w)
            std::abort();
        if (!top && !w->get_parent())
            top = w;
    }
    if (top) {
        manager.set_root_widget(top);
        manager.handle_mouse_move(512, 384);
        manager.handle_mouse_down(512, 384, kive::MOUSE_LEFT, 1);
        manager.handle_key_char('a');
        manager.handle_key_char(0xE4);
        manager.handle_key_down(kive::KEY_LEFT);
        manager.handle_key_char(8);
        manager.handle_mouse_move(600, 300);
        manager.handle_mouse_up(600, 300, kive::MOUSE_LEFT, 1);
        manager.update(0.0f, 0.0f);
        manager.draw();
        manager.set_root_widget(nullptr);
    }

    manager.destroy_all_widgets();
    if (manager.widget_count() != 0 || !manager.get_focus_handler()->get_widgets().empty())
        std::abort();
    return 0;
}
