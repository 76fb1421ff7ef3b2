// Game_Process: what the hall program needs from the desktop to run the
// game beside it: the game's process (started in the stage folder with the
// room token, watched without blocking, asked to end and, if it will not,
// ended), the hall's own folder, the user's data folder, and the stop requests from the terminal
// (Ctrl-C and polite kills, or the console's Ctrl-C and close on Windows).
#pragma once

#include <string>

namespace hall {

// Counts stop requests from now on.
void install_stop_requests();
int stop_requests();
// Requests for the server's counters (SIGUSR1; none on Windows): a count
// that grows with every request.
void install_report_requests();
int report_requests();
// This process's user and system CPU seconds so far.
double process_cpu_seconds();

// The folder of the running program, and the folder above a folder.
std::string program_folder();
std::string parent_folder(const std::string& folder);
bool folder_exists(const std::string& folder);
// The user's own data folder for name ($XDG_DATA_HOME/name, or
// ~/.local/share/name; %APPDATA%\name on Windows), made (owner only) if
// missing; empty when it cannot be.
std::string user_data_folder(const std::string& name);

// The game program's file name beside the hall ("thumpit", "thumpit.exe").
const char* game_program_name();

// The folder that holds the player's own files of every program:
// %LOCALAPPDATA% on Windows; $XDG_DATA_HOME when absolute, else
// ~/.local/share, elsewhere. Empty when there is none.
std::string player_data_base();

class Game_Process
{
public:
    Game_Process() = default;
    ~Game_Process();
    Game_Process(const Game_Process&) = delete;
    Game_Process& operator=(const Game_Process&) = delete;

    // Enters the stage folder and starts the program with "/RoomToken:"
    // followed by the token. The game gets its own process group (its own
    // console group on Windows), so a Ctrl-C reaches only the hall, which
    // then ends the game the hall's way.
    bool start(const std::string& program, const std::string& stage, const std::string& token);

    bool started() const { return id_ > 0; }
    int id() const { return id_; }

    // True once the game has ended; `code` is its exit status (128 + the
    // signal for a game a signal ended).
    bool ended(int& code);

    // Asks the game to end (SIGTERM; WM_CLOSE to its windows on Windows), or
    // ends it at once when `force` is set.
    void stop(bool force);

private:
    int id_ = -1;
    void* handle_ = nullptr; // the process handle on Windows
};

} // namespace hall
