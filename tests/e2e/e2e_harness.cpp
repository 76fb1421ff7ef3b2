// E2e_Harness: drives the real hall and game on the X display the test runs
// under: starts thumpit-hall (which starts the game), follows its packet log,
// finds the game's window, clicks with xdotool and takes screenshots.
#include "e2e_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {

namespace {

// Uses the steady clock, so a change of the system time cannot stretch or cut a timeout.
double since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The environment for the hall and the game: the real X display (the test
// runner asks for SDL's offscreen driver, which the game must not use
// here) and a silent audio device.
std::vector<std::string> game_environment()
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        // Both names are dropped here and appended once below, so an inherited value cannot stand
        // beside the new one. rfind at position 0 tests for a prefix.
        if (v.rfind("SDL_VIDEODRIVER=", 0) == 0 || v.rfind("SDL_AUDIODRIVER=", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("SDL_VIDEODRIVER=x11");
    env.push_back("SDL_AUDIODRIVER=dummy");
    return env;
}

} // namespace

std::string artifacts_dir()
{
    // The result of mkdir is ignored because the folder exists from the second call on. It creates
    // one level, so the parent must already exist.
    const std::string dir = E2E_ARTIFACTS_DIR;
    ::mkdir(dir.c_str(), 0755);
    return dir;
}

Hall_Run::Hall_Run(const std::string& name) : name_(name)
{
    log_ = artifacts_dir() + "/" + name + "-hall.log";
    // The process id keeps test processes running side by side apart, and the name keeps the runs
    // inside one process apart.
    token_ = "e2e-" + std::to_string(::getpid()) + "-" + name;
}

Hall_Run::~Hall_Run()
{
    // An object that was never started, or whose hall was already waited for, has nothing to end.
    // Otherwise SIGINT leaves 10 seconds for an orderly end before SIGKILL, and the last waitpid
    // collects the killed child.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGINT);
        if (wait_exit(10) < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
}

// Removes the old log before spawning, since a run of the same name reuses the path and the waits
// would match its lines.
bool Hall_Run::start(const std::vector<std::string>& extra)
{
    std::vector<std::string> argv = {std::string(STAGE_DIR) + "/bin/thumpit-hall", "--log", log_, "--token", token_};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // These pointers borrow the strings in argv, so argv must not change until the spawn has
    // returned. The same holds for envp and env.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::vector<std::string> env = game_environment();
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    ::unlink(log_.c_str());
    // posix_spawn returns 0 or an error number, and takes the path as given without searching
    // PATH.
    return posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), envp.data()) == 0;
}

std::vector<std::string> log_lines(const std::string& path)
{
    std::vector<std::string> out;
    std::istringstream in(read_file(path));
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

std::vector<std::string> Hall_Run::lines() const { return log_lines(log_); }

int Hall_Run::wait_line(const std::string& text, int from, double seconds)
{
    return wait_log_line(log_, text, from, seconds);
}

int wait_log_line(const std::string& path, const std::string& text, int from, double seconds)
{
    const auto start = std::chrono::steady_clock::now();
    // The log is read at least once, so a timeout of 0 asks whether the line is there now.
    do {
        const auto all = log_lines(path);
        // The search includes `from` itself: after a hit at 12, passing 12 finds the same line
        // again and 13 looks past it. A negative `from` counts as 0.
        for (std::size_t i = from < 0 ? 0 : static_cast<std::size_t>(from); i < all.size(); ++i)
            if (all[i].find(text) != std::string::npos)
                return static_cast<int>(i);
        sleep_ms(50);
    } while (since(start) < seconds);
    return -1;
}

bool Hall_Run::find_window(double seconds)
{
    const auto start = std::chrono::steady_clock::now();
    do {
        std::string ids = run_command({"xdotool", "search", "--name", "^Bonkaroo"});
        std::istringstream in(ids);
        // Several windows may match; the first id listed is taken.
        if (in >> window_)
            return true;
        sleep_ms(200);
    } while (since(start) < seconds);
    return false;
}

std::string Hall_Run::window_title() const
{
    std::string title = run_command({"xdotool", "getwindowname", window_});
    while (!title.empty() && (title.back() == '\n' || title.back() == '\r'))
        title.pop_back();
    return title;
}

void Hall_Run::focus_window() { run_command({"xdotool", "windowfocus", "--sync", window_}); }

bool Hall_Run::click_scene(int x, int y)
{
    // Scene y runs up from the bottom; the window's y runs down.
    const std::string wx = std::to_string(x);
    // For example, scene y 753 becomes window y 768 - 753 = 15, near the top edge.
    const std::string wy = std::to_string(Scene_Height - y);
    int code = 0;
    run_command({"xdotool", "mousemove", "--window", window_, wx, wy}, &code);
    // Stops before the press, so a failed move does not click wherever the pointer happens to be.
    if (code != 0)
        return false;
    sleep_ms(150); // let a frame or two see the pointer there
    run_command({"xdotool", "mousedown", "1"}, &code);
    sleep_ms(80);
    run_command({"xdotool", "mouseup", "1"}, &code);
    return code == 0;
}

bool Hall_Run::screenshot(const std::string& label)
{
    int code = 0;
    // Before a window is found the whole screen is captured.
    const std::string which = window_.empty() ? std::string("root") : window_;
    run_command({"import", "-window", which, artifacts_dir() + "/" + name_ + "-" + label + ".png"}, &code);
    return code == 0;
}

int Hall_Run::wait_exit(double seconds)
{
    // waitpid with -1 would collect any child of the test, such as a server it forked.
    if (pid_ <= 0)
        return -1;
    const auto start = std::chrono::steady_clock::now();
    do {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            // A death by signal is reported the way a shell does it: SIGKILL, 9, gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        sleep_ms(50);
    } while (since(start) < seconds);
    return -1;
}

void Hall_Run::interrupt()
{
    // kill with -1 would signal every process the user may signal, and a collected pid may already
    // belong to another process.
    if (pid_ > 0 && !reaped_)
        ::kill(pid_, SIGINT);
}

} // namespace e2e
