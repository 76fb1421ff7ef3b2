// widgets: a widget tree built from a .ui file (widgets/data/hello.ui),
// skinned with the game's pictures, and a listener that plays a sound and
// counts when the OK button is clicked.
#include "Example_Window.h"

#include <KiveSound.h>
#include <KiveUIBuilder.h>
#include <KiveWidget.h>
#include <KiveWidgetManager.h>

#include <string>

// Every widget reports what happened to the manager's listeners by name.
class Hello_Listener : public kive::Widget_Listener {
public:
    void on_widget_message(kive::Widget_Massage& message) override
    {
        if (message.event != "click" || message.widget->get_name() != "Hello/OkBtn")
            return;
        if (kive::Sound* sound = kive::Root::singleton()->sound_manager()->sound_instance("ButtonClick"))
            sound->play(false, true); // released when it has played
        kive::Widget_Manager::singleton()->get_widget("Hello/Text")
            ->set_text("Clicked " + std::to_string(++clicks_) + " time(s)");
    }

private:
    int clicks_ = 0;
};

int main(int argc, char** argv)
{
    example::Example_Window window(argc, argv, "kive3: widgets");
    window.load({"thumpit/gfx/UI.sprite", "thumpit/gfx/UIWindows.sprite", "thumpit/font/Fonts.font",
                 "thumpit/sound/Sound.sound"});

    kive::Widget_Manager* widgets = kive::Widget_Manager::singleton();
    { kive::UI_Builder build(EXAMPLE_UI_FILE); } // registers every widget by name
    widgets->set_root_widget(widgets->get_widget("Hello"));

    Hello_Listener listener;
    widgets->add_widget_listener(&listener);
    const int code = window.run();
    widgets->remove_widget_listener(&listener);
    return code;
}
