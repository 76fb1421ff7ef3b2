// sprites_actions: sprites named in a definition file, driven by actions:
// a mole that walks to and fro with eased moves, one that plays its
// key-frame animation, and a hammer that fades and swings forever.
#include "Example_Window.h"

#include <KiveActionAnimation.h>
#include <KiveActionComposite.h>
#include <KiveActionEase.h>
#include <KiveActionInterval.h>
#include <KiveSprite.h>

int main(int argc, char** argv)
{
    example::Example_Window window(argc, argv, "kive3: sprites and actions");
    window.load({"thumpit/gfx/Moles.sprite", "thumpit/gfx/Hammers.sprite"});

    // Nodes never own their children: the example keeps them.
    kive::Sprite walker("Mole2_0");
    walker.set_position(kive::Point(160, 300));
    walker.run_action(new kive::Action_Repeat_Forever(new kive::Action_Sequence(
        new kive::Action_Ease_In(new kive::Action_Move_By(1.2f, kive::Point(320, 0)), 2.0f),
        new kive::Action_Ease_In(new kive::Action_Move_By(1.2f, kive::Point(-320, 0)), 2.0f), nullptr)));

    kive::Sprite blinker("Mole0_0");
    blinker.set_position(kive::Point(200, 130));
    blinker.set_scale(kive::Size(1.5f, 1.5f));
    blinker.run_action(new kive::Action_Repeat_Forever(new kive::Action_Animation("Mole0", false)));

    kive::Sprite hammer("Hammer3_0");
    hammer.set_position(kive::Point(460, 140));
    hammer.run_action(new kive::Action_Repeat_Forever(new kive::Action_Sequence(
        new kive::Action_Rorate_By(0.4f, 40.0f), new kive::Action_Rorate_By(0.4f, -40.0f),
        new kive::Action_Fade_Out(0.5f), new kive::Action_Fade_In(0.5f), nullptr)));

    for (kive::Sprite* s : {&walker, &blinker, &hammer})
        window.scene()->insert_child(s);
    return window.run();
}
