// labels: text drawn by the two kinds of font. A TrueType font (found in the
// system's font folders) shows Chinese and Latin text on two lines; an image
// font, whose digits are cut from a picture, counts up every frame.
#include "Example_Window.h"

#include <KiveLabel.h>
#include <KiveTypes.h>

#include <string>

int main(int argc, char** argv)
{
    example::Example_Window window(argc, argv, "kive3: labels");
    // Fonts.font names TrueType faces by size, GoldInfo.font an image font.
    window.load({"thumpit/font/Fonts.font", "thumpit/font/GoldInfo.font"});

    kive::Label greeting("打地鼠 你好 世界\nHello from kive3", "msyhbd2", kive::Point(0.5f, 0.5f));
    greeting.set_position(kive::Point(320, 300));
    greeting.set_color(kive::Color(0xFFFFE060));

    kive::Label small("小号字体 simsun2, 14 px", "simsun2", kive::Point(0.5f, 0.5f));
    small.set_position(kive::Point(320, 220));

    kive::Label counter("0", "GoldInfo", kive::Point(0.5f, 0.5f));
    counter.set_position(kive::Point(320, 150));
    counter.set_scale(kive::Size(2.0f, 2.0f));

    for (kive::Label* l : {&greeting, &small, &counter})
        window.scene()->insert_child(l);

    unsigned long gold = 0;
    window.on_frame = [&](float) { counter.set_text("+" + std::to_string(gold += 137)); };
    return window.run();
}
