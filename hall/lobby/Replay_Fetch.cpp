/*
 * Drives one exchange with the server at a time through a state value: first a list of recorded
 * games, then the pieces of one chosen from it. Requests go out through the send callback, and the
 * answers come back through on_record, which fills the list or appends to a buffer in memory. An
 * empty piece ends the transfer; the buffer is then parsed as a replay and only afterwards written
 * to disk. A change counter grows with each step, so a caller can tell when to look again.
 */
#include "lobby/Replay_Fetch.h"

#include "replay/Replay_File.h"
#include "wire/Hall_Text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace hall {

namespace {

// The length stops at the first zero or at the field's end, so a name that fills its field needs
// no terminator.
std::string gbk_text(const char* field, std::size_t size)
{
    return gbk_to_utf8(std::string(field, strnlen(field, size)));
}

// Writes the whole file as a new one, owner only; an old download of the
// same game is replaced by renaming the new one over it.
bool write_file(const std::string& path, const std::string& bytes, std::string& error)
{
    // A leftover part file has to go first, because the exclusive create below fails on an
    // existing name.
    const std::string part = path + ".part";
#ifdef _WIN32
    ::_unlink(part.c_str());
    const int fd = ::_open(part.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    ::unlink(part.c_str());
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
#endif
    if (fd < 0) {
        error = part + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    // A write may take fewer bytes than asked, so each round goes on from what is already done.
    while (done < bytes.size()) {
#ifdef _WIN32
        const int n = ::_write(fd, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
#else
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
#endif
        if (n <= 0) {
            // The error text is taken before the close and unlink, which may change errno.
            error = part + ": " + std::strerror(errno);
#ifdef _WIN32
            ::_close(fd);
            ::_unlink(part.c_str());
#else
            ::close(fd);
            ::unlink(part.c_str());
#endif
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
#ifdef _WIN32
    ::_close(fd);
    ::_unlink(path.c_str());
#else
    ::close(fd);
#endif
    // Windows refuses to rename onto an existing file, hence the unlink before it there; elsewhere
    // the rename replaces the old file in one step.
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

Replay_Fetch::Replay_Fetch(Send send, std::string folder) : send_(std::move(send)), folder_(std::move(folder)) {}

// Ignored during a download: leaving that state would make on_record drop the remaining pieces.
void Replay_Fetch::ask_list(int count)
{
    if (state_ == State::downloading)
        return;
    const Lobby_Replays_Ask ask{static_cast<WORD>(count)};
    send_(SUB_L_REPLAYS_ASK, &ask, sizeof ask);
    state_ = State::listing;
    ++changes_;
}

// Looks the id up afresh on each call. The pointer leads into the list, so the next list record
// invalidates it; null when the id is not listed.
const Replay_Game_View* Replay_Fetch::game() const
{
    for (const Replay_Game_View& g : games_)
        if (g.id == id_)
            return &g;
    return nullptr;
}

bool Replay_Fetch::download(std::uint32_t id)
{
    if (state_ == State::downloading || state_ == State::listing)
        return false;
    bool listed = false;
    for (const Replay_Game_View& g : games_)
        listed = listed || g.id == id;
    if (!listed)
        return false;
    id_ = id;
    // Zero means the size is not known yet; the first piece sets it.
    total_ = 0;
    bytes_.clear();
    file_.clear();
    why_.clear();
    const Lobby_Replay_Get get{id};
    send_(SUB_L_REPLAY_GET, &get, sizeof get);
    state_ = State::downloading;
    ++changes_;
    return true;
}

// Drops the partial bytes but keeps the list, so download can be called again straight away.
void Replay_Fetch::fail(const std::string& why)
{
    why_ = why;
    bytes_.clear();
    state_ = State::failed;
    ++changes_;
}

bool Replay_Fetch::on_record(WORD sub, const void* data, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (sub == SUB_A_REFUSE) {
        if (size != sizeof(Acc_Refuse))
            return false;
        Acc_Refuse r;
        std::memcpy(&r, data, sizeof r);
        r.szText[sizeof r.szText - 1] = 0;
        // The store failure counts only while an answer is awaited; any other refusal is accepted
        // without touching the state.
        const bool ours = (r.nReason >= ACC_NO_REPLAY && r.nReason <= ACC_REPLAY_BUSY) ||
                          ((state_ == State::listing || state_ == State::downloading) && r.nReason == ACC_STORE_FAILED);
        if (ours && (state_ == State::listing || state_ == State::downloading))
            fail(r.szText);
        return true;
    }
    if (sub == SUB_L_REPLAYS) {
        Lobby_Replays head;
        if (size < sizeof head)
            return false;
        std::memcpy(&head, p, sizeof head);
        // The count is capped first, then the size must match it exactly, so the loop below cannot
        // read past the record.
        if (head.wCount > Lobby_Replays_Max || size != sizeof head + head.wCount * sizeof(Lobby_Replay))
            return false;
        games_.clear();
        for (int i = 0; i < head.wCount; ++i) {
            Lobby_Replay e;
            std::memcpy(&e, p + sizeof head + i * sizeof e, sizeof e);
            Replay_Game_View g;
            g.id = e.dwReplayID;
            g.table = e.wTableID;
            g.start = e.lStart;
            g.length_ms = e.dwLengthMs;
            // Out-of-range chairs and kinds fall back to 0, which keeps the chair usable as an
            // index.
            g.chair = e.cbChair < TABLE_CHAIRS ? e.cbChair : 0;
            for (int c = 0; c < TABLE_CHAIRS; ++c) {
                g.kinds[c] = e.cbKinds[c] <= 3 ? e.cbKinds[c] : 0;
                g.names[c] = gbk_text(e.szNames[c], sizeof e.szNames[c]);
            }
            games_.push_back(std::move(g));
        }
        // A list that comes in another state still replaces the games but leaves that state alone.
        if (state_ == State::listing)
            state_ = State::listed;
        ++changes_;
        return true;
    }
    if (sub != SUB_L_REPLAY_DATA)
        return true;
    Lobby_Replay_Data head;
    if (size < sizeof head)
        return false;
    std::memcpy(&head, p, sizeof head);
    if (size != sizeof head + head.wSize || head.wSize > Lobby_Replay_Chunk)
        return false;
    if (state_ != State::downloading || head.dwReplayID != id_)
        return true; // a download given up meanwhile
    // Each piece must start where the buffer ends and repeat the same total. With a total of 250,
    // pieces of 100, 100 and 50 come at offsets 0, 100 and 200, then the empty one at 250.
    if (head.dwTotal > Lobby_Replay_Max_Bytes || head.dwOffset != bytes_.size() ||
        (total_ != 0 && head.dwTotal != total_) || head.dwOffset + head.wSize > head.dwTotal) {
        fail("the server sent the game's file out of order; try again");
        return true;
    }
    total_ = head.dwTotal;
    bytes_.append(reinterpret_cast<const char*>(p + sizeof head), head.wSize);
    ++changes_;
    if (head.wSize == 0) {
        if (bytes_.size() != total_)
            fail("the server ended the game's file early; try again");
        else
            finish();
    }
    return true;
}

void Replay_Fetch::finish()
{
    Replay replay;
    std::string error;
    // Parsing serves only as a check here; its result is discarded, and damaged bytes never reach
    // the folder.
    if (!parse_replay(bytes_, replay, error)) {
        fail("the game's file is damaged: " + error);
        return;
    }
    // The name is built from the numeric id alone, so id 42 gives replay-42.replay.
    const std::string path = folder_ + "/replay-" + std::to_string(id_) + ".replay";
    if (!write_file(path, bytes_, error)) {
        fail("the game's file cannot be kept: " + error);
        return;
    }
    bytes_.clear();
    file_ = path;
    state_ = State::done;
    ++changes_;
}

} // namespace hall
