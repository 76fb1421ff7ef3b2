// Example_Window: the frame every windowed example shares. It enters the
// folder that holds the game's data (the examples borrow the installed game's
// pictures, fonts and sounds), creates the engine root and a 640 x 480 window,
// and runs the frame loop until the window is closed. For tests it can stop
// after a number of frames, then draw one more frame by hand and read it back
// before it is shown (--frames N --snapshot FILE.ppm). --version names the
// engine it runs on.
#pragma once

#include <KiveFrameListener.h>
#include <KiveRenderSystem.h>
#include <KiveRenderWindow.h>
#include <KiveResourceLoad.h>
#include <KiveRoot.h>
#include <KiveScene.h>
#include <KiveSceneManager.h>
#include <KiveVersion.h>
#include <KiveWidgetManager.h>
#include <KiveWindowEvent.h>

#include <GL/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#ifndef EXAMPLE_DATA_DIR
#define EXAMPLE_DATA_DIR "/usr/share"
#endif

namespace example {

class Example_Window : public kive::Frame_Listener, public kive::Window_Event_Listener {
public:
    static constexpr int width = 640;
    static constexpr int height = 480;

    // Options: --data DIR (the folder holding thumpit/), --frames N,
    // --snapshot FILE, --version. Exits with a message when the engine
    // cannot start.
    Example_Window(int argc, char** argv, const std::string& title)
    {
        if (argc == 2 && std::string(argv[1]) == "--version") {
            const std::string name = argv[0];
            std::printf("%s: kive3 %s (commit %s)\n", name.substr(name.rfind('/') + 1).c_str(), kive::version(),
                        kive::build_commit());
            std::exit(0);
        }
        std::string data = EXAMPLE_DATA_DIR;
        for (int i = 1; i + 1 < argc; i += 2) {
            const std::string arg = argv[i];
            if (arg == "--data")
                data = argv[i + 1];
            else if (arg == "--frames")
                frames_ = std::atoi(argv[i + 1]);
            else if (arg == "--snapshot")
                snapshot_ = argv[i + 1];
        }
        char here[4096];
        if (!snapshot_.empty() && snapshot_[0] != '/' && ::getcwd(here, sizeof here))
            snapshot_ = std::string(here) + "/" + snapshot_;
        // Definition files name their pictures as "thumpit/gfx/...".
        if (::chdir(data.c_str()) != 0) {
            std::fprintf(stderr, "%s: no game data in %s (use --data DIR)\n", argv[0], data.c_str());
            std::exit(2);
        }
        // No settings file: the options are set here and never written back.
        root_ = new kive::Root("example.cfg");
        kive::Config_Option* options = root_->config_options();
        options->width = options->geometry_width = width;
        options->height = options->geometry_height = height;
        options->sound_enable = options->music_enable = true;
        options->texture_filter = true;
        root_->initialise(title)->center_window();
        root_->render_window()->set_visible(true);
        root_->add_frame_listener(this);
        kive::Window_Event_Utilities::add_event_listener(this);
        scene_ = std::make_unique<kive::Scene>();
        kive::Scene_Manager::singleton()->push_scene(scene_.get());
    }

    // The example's nodes go first (declared after this window); the scene
    // outlives the root, which never owns nodes.
    ~Example_Window()
    {
        kive::Window_Event_Utilities::remove_event_listener(this);
        delete root_;
    }

    // Reads definition files (".sprite", ".font", ".sound", ".music") and
    // loads what they define, textures included.
    void load(std::initializer_list<const char*> scripts)
    {
        kive::Resource_Load* loader = kive::Resource_Load::singleton();
        std::vector<kive::Resource*> created;
        for (const char* script : scripts)
            loader->load_script(script, &created);
        loader->load_all_resource();
        loader->check_all_loaded();
    }

    // The scene the example fills; scene coordinates have y up.
    kive::Scene* scene() const { return scene_.get(); }
    // Called once per frame with the seconds since the last one.
    std::function<void(float)> on_frame;

    // The frame loop; then the snapshot when one was asked for. The exit
    // code is non-zero when the snapshot came out blank.
    int run()
    {
        root_->start_rendering();
        return snapshot_.empty() ? 0 : write_snapshot();
    }

    bool frame_started(float, float delta) override
    {
        if (on_frame)
            on_frame(delta);
        return running_;
    }
    bool frame_rendering(float, float) override { return running_; }
    bool frame_ended(float, float) override
    {
        if (frames_ > 0 && ++drawn_ >= frames_)
            running_ = false;
        return running_;
    }

    void window_moved(kive::Render_Window*) override {}
    void window_focus_change(kive::Render_Window*) override {}
    void window_resized(kive::Render_Window*) override {}
    void window_closed(kive::Render_Window*) override { running_ = false; }
    void window_event(kive::Input_Event) override {}

private:
    int write_snapshot()
    {
        kive::Render_System* rs = root_->render_system();
        if (!rs->begin_scene())
            return 3;
        rs->clear(0);
        kive::Scene_Manager::singleton()->draw_scene(0.0f, 0.0f);
        kive::Widget_Manager::singleton()->draw();
        rs->reset_viewport(); // hands the batched quads to GL
        std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        rs->end_scene();

        long lit = 0;
        for (std::size_t i = 0; i < rgb.size(); i += 3)
            lit += (rgb[i] | rgb[i + 1] | rgb[i + 2]) != 0;
        FILE* out = std::fopen(snapshot_.c_str(), "wb");
        if (!out)
            return 3;
        std::fprintf(out, "P6\n%d %d\n255\n", width, height);
        for (int row = height - 1; row >= 0; --row) // GL rows run bottom up
            std::fwrite(&rgb[static_cast<std::size_t>(row) * width * 3], 1, width * 3, out);
        std::fclose(out);
        std::printf("snapshot %s: %ld of %d pixels drawn\n", snapshot_.c_str(), lit, width * height);
        return lit > 0 ? 0 : 4;
    }

    kive::Root* root_ = nullptr;
    std::unique_ptr<kive::Scene> scene_;
    bool running_ = true;
    int frames_ = 0;
    int drawn_ = 0;
    std::string snapshot_;
};

} // namespace example
