// music: a music track that fades in, plays, fades out and gives way to the
// next one. A fade moves the volume one step each time its owner calls the
// music manager's update, here once a frame.
#include "Example_Window.h"

#include <KiveLabel.h>
#include <KiveResource.h>
#include <KiveSound.h>
#include <KiveSoundSdl.h>

#include <string>

int main(int argc, char** argv)
{
    example::Example_Window window(argc, argv, "kive3: music with fades");
    window.load({"thumpit/music/Music.music", "thumpit/font/Fonts.font"});

    auto* manager = static_cast<kive::Sdl_Music_Manager*>(kive::Root::singleton()->music_manager());
    const char* tracks[] = {"SceneBack0", "SceneBack1", "Rain"};
    int current = 0;
    auto track = [&](int i) { return static_cast<kive::Music*>(manager->get_resource(tracks[i])); };
    auto start = [&](kive::Music* music) { // from silence to full in 50 frames
        music->set_volume(0.0f);
        music->play_music(0, true);
        music->fade_in(0, 0.02, true);
    };
    start(track(current));

    kive::Label title("", "msyhbd2", kive::Point(0.5f, 0.5f));
    title.set_position(kive::Point(320, 240));
    window.scene()->insert_child(&title);

    float playing = 0.0f;
    window.on_frame = [&](float delta) {
        manager->update();
        kive::Music* music = track(current);
        title.set_text(std::string("Music: ") + tracks[current] + "  volume " +
                       std::to_string(static_cast<int>(music->get_volume() * 100)) + "%");
        if ((playing += delta) > 4.0f) { // after a while: fade out, next track in
            music->fade_out(true, 0.04);
            current = (current + 1) % 3;
            start(track(current));
            playing = 0.0f;
        }
    };
    return window.run();
}
