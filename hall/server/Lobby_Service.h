// Lobby_Service: the server's side of the accounts and lobby records (main
// id 2). It knows, per connection, who the player is (an account, a guest,
// or nobody yet), hands identifications to the player directory and answers
// when the directory has, pushes the table list to the halls that watch it
// (only the tables that changed, at most every 250 ms), and answers the
// ranking. It lists a player's own recorded games and hands him their
// files, a piece each time his output has drained, so a download never
// fills the connection's queue nor holds a round. Seating itself stays the server's: the lobby asks it through
// Lobby_Host, so the server's chairs have one owner.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "accounts/Player_Directory.h"
#include "server/Replay_Serve.h"
#include "wire/Hall_Wire.h"

namespace hall {

class Lobby_Host
{
public:
    virtual ~Lobby_Host() = default;
    virtual void lobby_send(unsigned id, WORD sub, const void* data, std::size_t size) = 0;
    // Seats the connection (table < 0: the first free chair). An
    // Account_Refusal; ACC_OK once it sits.
    virtual int lobby_sit(unsigned id, int table, int chair) = 0;
    virtual void lobby_stand(unsigned id) = 0;
    virtual int lobby_tables() const = 0;
    virtual void lobby_describe(int table, Lobby_Table& out) const = 0;
    // An account's chair held since its connection dropped: the connection
    // takes it over (true) or there is none.
    virtual bool lobby_held(const Player& player, WORD& table, WORD& chair) const = 0;
    // Bytes waiting to go out on the connection (what a download waits for).
    virtual std::size_t lobby_queued(unsigned id) const = 0;
};

class Lobby_Service
{
public:
    static constexpr std::uint64_t Push_Every_Ms = 250;
    static constexpr int Top_Count = 100;
    // A download sends while its connection has less than this waiting,
    // and a round reads at most Download_Round_Bytes for all of them.
    static constexpr std::size_t Download_Window = 64 * 1024;
    static constexpr std::size_t Download_Round_Bytes = 512 * 1024;

    // directory may be null: guests only, under the name they claim.
    Lobby_Service(Lobby_Host& host, Player_Directory* directory, unsigned connections);

    void opened(unsigned id, const std::string& address);
    void closed(unsigned id);
    // One main-id-2 record of a connection; false closes it.
    bool on_frame(unsigned id, WORD sub, const void* data, WORD size, std::uint64_t now);
    // Answers of the directory and the table pushes.
    void tick(std::uint64_t now);
    void table_changed(int table);

    // Who the connection is; null when nobody yet.
    const Player* identity(unsigned id) const;
    // Makes the connection a guest (a join without a login).
    const Player& make_guest(unsigned id);
    bool identified(unsigned id) const;
    // Without a directory: the connection is the name its join claims.
    void claim_name(unsigned id, const std::string& name_gbk);
    // Logged in or logging in: in the lobby, not a stranger who never joins.
    bool busy(unsigned id) const;
    Player_Directory* directory() { return directory_; }
    void set_directory(Player_Directory* directory) { directory_ = directory; }
    // The server's replay folder: the only place a download is read from
    // (empty: no replays are handed out).
    void set_replay_folder(const std::string& folder) { replay_folder_ = folder; }
    unsigned downloads() const { return static_cast<unsigned>(downloading_.size()); }

private:
    struct Member
    {
        bool open = false;
        bool asking = false;
        bool identified = false;
        bool watching = false;
        std::uint32_t generation = 0;
        std::string address;
        Player player;
        bool listing = false;  // a replay list asked of the directory
        bool fetching = false; // a replay looked up before its download
        DWORD replay_id = 0;
        std::unique_ptr<Replay_Source> download;
    };

    void refuse(unsigned id, int reason, const std::string& text);
    void welcome(unsigned id);
    void send_tables(unsigned id, const std::vector<int>& tables);
    void send_top(unsigned id);
    void ask(unsigned id, Identify_Request request, std::uint64_t now);
    bool replay_record(unsigned id, WORD sub, const void* data, WORD size);
    void ask_replays(unsigned id, Replay_Request request);
    void replay_answered(unsigned id, Replay_Answer& answer);
    void send_replays(unsigned id, const std::vector<Replay_Entry>& games);
    void start_download(unsigned id, const Replay_Entry& game);
    void pump_downloads();
    void end_download(unsigned id);

    Lobby_Host& host_;
    Player_Directory* directory_;
    std::vector<Member> members_;
    std::vector<bool> dirty_;
    bool any_dirty_ = false;
    unsigned watchers_ = 0;
    std::uint64_t pushed_at_ = 0;
    std::uint32_t next_guest_ = 1;
    std::vector<Identify_Answer> answers_;
    std::vector<Replay_Answer> replay_answers_;
    std::string replay_folder_;
    std::vector<unsigned> downloading_;
};

} // namespace hall
