// E2e_Harness: drives the real hall and game on the X display the test runs
// under: starts thumpit-hall (which starts the game), follows its packet log,
// finds the game's window, clicks with xdotool and takes screenshots.
#pragma once

#include <sys/types.h>

#include "process_util.h"

#include <chrono>
#include <string>
#include <vector>

namespace e2e {

// Scene size of the game's window (the logical drawing area).
constexpr int Scene_Width = 1024;
constexpr int Scene_Height = 768;

class Hall_Run
{
public:
    explicit Hall_Run(const std::string& name);
    ~Hall_Run(); // ends whatever still runs

    // Starts bin/thumpit-hall in the stage with these extra arguments and a
    // packet log of its own.
    bool start(const std::vector<std::string>& args);

    // Waits for a log line containing `text` after position `from` (a line
    // index); returns its index, or -1 after the timeout.
    int wait_line(const std::string& text, int from = 0, double seconds = 30);
    std::vector<std::string> lines() const;

    // The game's window, found by its caption prefix.
    bool find_window(double seconds = 20);
    std::string window_title() const;
    // Gives the window the keyboard, as a window manager does for a window
    // the player clicks (a game without it ignores the mouse).
    void focus_window();
    // Moves the pointer to a scene point (y up) and presses and releases the left button.
    bool click_scene(int x, int y);
    bool screenshot(const std::string& label);

    // Waits for the hall to end; its exit code, or -1 after the timeout.
    int wait_exit(double seconds);
    void interrupt(); // Ctrl-C at the hall
    pid_t pid() const { return pid_; }
    const std::string& log_path() const { return log_; }
    const std::string& token() const { return token_; }

private:
    std::string name_;
    std::string log_;
    std::string token_;
    std::string window_;
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// The lines of a log file, and the wait for one containing `text` after
// line `from`: its index, or -1 after the timeout.
std::vector<std::string> log_lines(const std::string& path);
int wait_log_line(const std::string& path, const std::string& text, int from = 0, double seconds = 30);

// Where screenshots and logs of the runs go (created on first use).
std::string artifacts_dir();

} // namespace e2e
