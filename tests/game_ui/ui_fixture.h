// The game's user interface on a real offscreen window with the game's data:
// the engine root on the staged Kive.cfg with the common and game resources
// loaded, the event manager, and the UI handler built from the staged
// Main.ui. Input goes in as SDL events through the window, one frame loop
// pass at a time on a clock the test moves forward.
#pragma once

#include "channel/ClientKernel.h"
#include "ui/Event_Manager.h"
#include "ui/UI_Handler.h"

#include "KiveRoot.h"
#include "KiveTypes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kive {
class Resource;
class Widget;
}

namespace ui_test {

// The frame loop's clock, moved only by the test (and by the loop's own
// short waits).
class Test_Clock : public kive::Frame_Clock {
public:
    std::uint32_t milli_seconds() override { return now; }
    std::uint32_t uptime() override { return now; }
    void sleep(std::uint32_t ms) override { now += ms; }
    std::uint32_t now = 1000;
};

// A channel without a hall that keeps what the game sends.
class Recording_Kernel : public CClientKernel {
public:
    struct Sent {
        WORD main;
        WORD sub;
        std::vector<unsigned char> data;
    };
    bool send_socket_data(WORD main, WORD sub, const void* data, WORD size) override;
    std::vector<Sent> sent;
};

// Stands in for the application: records what the handler asks of it.
class Test_Host : public UI_Handler::Host {
public:
    void quit() override { calls.push_back("quit"); }
    void window_closed() override { calls.push_back("window_closed"); }
    void toggle_maximise() override { calls.push_back("toggle_maximise"); }
    void minimise() override { calls.push_back("minimise"); }
    CClientKernel* client_kernel() override { return &kernel; }
    bool is_auto_play() override { return auto_play; }
    void set_auto_play(bool on) override
    {
        auto_play = on;
        calls.push_back(on ? "auto_play on" : "auto_play off");
    }
    bool open_page(const std::string& url) override
    {
        calls.push_back("open " + url);
        return pages_open;
    }

    std::vector<std::string> calls;
    bool auto_play = false;
    bool pages_open = true;  // false: no browser could be started
    Recording_Kernel kernel;
};

class Ui_Fixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // One pass of the frame loop: window messages, then (the clock moved on
    // by ms) one frame, then the queued input.
    void pass(std::uint32_t ms = 40);
    void passes(int n, std::uint32_t ms = 40);
    // Delivers the game events fired so far, as the application does once a
    // frame.
    void process_events() { events_.process(); }

    // Mouse input at scene points (y up), through the window.
    void move_to(const kive::Point& pt);
    void press(const kive::Point& pt);
    void release(const kive::Point& pt);
    // Move, press and release at the point, then the passes that handle the
    // input and deliver the notifications.
    void click(const kive::Point& pt);
    void click(const std::string& widget_name);

    kive::Widget* widget(const std::string& name) const;
    bool visible(const std::string& name) const;
    std::string text(const std::string& name) const;
    // The centre of a widget's rectangle in scene units.
    kive::Point centre(const std::string& name) const;
    // The widget is the last child of its parent (drawn over its siblings).
    bool on_top(const std::string& name) const;

    // Back-buffer pixels of the widget tree drawn on black, in a scene
    // rectangle given by its corner and size.
    std::vector<std::uint32_t> draw_and_read(const kive::Rect& area);
    kive::Rect area_of(const std::string& name) const;

    Test_Clock clock_;
    std::unique_ptr<kive::Root> root_;
    std::vector<kive::Resource*> resources_;
    Event_Manager events_;
    Test_Host host_;
    std::unique_ptr<UI_Handler> ui_;
    unsigned window_id_ = 0;
    // Cleared by tests that build the window themselves.
    bool build_ui_ = true;
};

} // namespace ui_test
