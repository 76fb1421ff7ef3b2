// The game's process on Linux: posix_spawn into its own process group,
// waitpid without blocking, SIGTERM and then SIGKILL.
#include "seat/Game_Process.h"

#include <signal.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

// Runs one child game on POSIX and answers the hall's questions about signals, CPU time and
// folders. Signal handlers only bump counters, which the hall reads by polling, so no real work
// happens in signal context. A spawned game is known by its process id alone: start sets it, stop
// signals it, and ended clears it once the exit has been collected. The hall has to keep calling
// ended after a stop, since stop does not wait.
extern char** environ;

namespace hall {

namespace {

// Written by handlers that can cut in between two instructions, hence volatile and sig_atomic_t.
volatile sig_atomic_t stop_count = 0;
volatile sig_atomic_t report_count = 0;

void on_stop_signal(int) { stop_count = stop_count + 1; }
void on_report_signal(int) { report_count = report_count + 1; }

// Folds a wait status into one number: exit(3) gives 3, a game ended by SIGKILL (9) gives 137, and
// any other status counts as 1.
int exit_code_of(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

} // namespace

void install_report_requests()
{
    struct sigaction action = {};
    action.sa_handler = on_report_signal;
    sigemptyset(&action.sa_mask);
    // Restarts many interrupted system calls, so asking for the counters need not surface as EINTR
    // in the hall's I/O.
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
}

int report_requests() { return report_count; }

double process_cpu_seconds()
{
    rusage usage;
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    // Seconds and microseconds are summed apart, so a carry needs no care: 1 s 700000 us user plus
    // 0 s 500000 us system gives 1 + 1.2 = 2.2.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void install_stop_requests()
{
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // Writing to a connection the peer has closed now fails with EPIPE instead of ending the hall.
    signal(SIGPIPE, SIG_IGN);
}

int stop_requests() { return stop_count; }

std::string program_folder()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    // readlink adds no terminator; the one byte held back from its size leaves room for it.
    path[n] = 0;
    std::string p = path;
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

std::string parent_folder(const std::string& dir)
{
    const std::size_t slash = dir.rfind('/');
    // "/opt/hall" gives "/opt"; "/opt" and a name without a slash both give "/".
    return slash == std::string::npos || slash == 0 ? "/" : dir.substr(0, slash);
}

bool folder_exists(const std::string& folder)
{
    struct stat info;
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string user_data_folder(const std::string& name)
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string base = xdg && *xdg ? xdg : home && *home ? std::string(home) + "/.local/share" : "";
    if (base.empty())
        return {};
    const std::string folder = base + "/" + name;
    // Makes each missing level from the top down, starting at 1 to skip the leading slash. mkdir
    // results are ignored because existing levels fail too; the final folder check decides.
    for (std::size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1))
        ::mkdir(folder.substr(0, at).c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    return folder_exists(folder) ? folder : std::string();
}

const char* game_program_name() { return "thumpit"; }

std::string player_data_base()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative value is passed over in favour of HOME.
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.local/share" : std::string();
}

Game_Process::~Game_Process() = default;

bool Game_Process::start(const std::string& program, const std::string& stage, const std::string& token)
{
    // Moves the hall itself, not just the game: the child inherits this folder, and relative
    // paths, program included, resolve against it from here on.
    if (::chdir(stage.c_str()) != 0) {
        std::fprintf(stderr, "thumpit-hall: cannot enter %s\n", stage.c_str());
        return false;
    }
    const std::string arg = "/RoomToken:" + token;
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(arg.c_str()), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Group 0 means a new group whose id is the child's own pid.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    // An ignored signal stays ignored across exec, so without this reset the game would inherit
    // the hall's ignored SIGPIPE.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // The group and signal set above take effect only when their flags are set.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        // posix_spawn returns its error number, so the text comes from rc and not from errno.
        std::fprintf(stderr, "thumpit-hall: cannot start %s: %s\n", program.c_str(), std::strerror(rc));
        return false;
    }
    id_ = pid;
    return true;
}

bool Game_Process::ended(int& code)
{
    if (id_ <= 0)
        return false;
    int status = 0;
    // Zero means still running and -1 an error; both read as not ended.
    if (::waitpid(id_, &status, WNOHANG) != id_)
        return false;
    code = exit_code_of(status);
    // Once reaped, the pid may go to another process; clearing it keeps stop from signalling a
    // stranger. It also means the exit is reported once, and later calls return false.
    id_ = -1;
    return true;
}

void Game_Process::stop(bool force)
{
    if (id_ > 0)
        ::kill(id_, force ? SIGKILL : SIGTERM);
}

} // namespace hall
