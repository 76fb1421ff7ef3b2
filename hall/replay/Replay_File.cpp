// Replay_File: writing and reading the record stream of a replay (see the
// header for the format). Records: a kind byte, then for inputs the time
// as a signed delta from the record before (for kinds that carry one),
// chair, a, b, and for messages the command and the payload, for seats
// and system texts the text.
#include "replay/Replay_File.h"

#include "replay/Replay_Dictionary.h"
#include "replay/Replay_Run.h"

#include "server/Table_Bytes.h"

#include <zstd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace hall {

namespace {

const char magic[8] = {'T', 'H', 'U', 'M', 'P', 'R', 'P', 'L'};
// Format 2 keeps no act states (a reader makes them again by re-running the
// inputs), checkpoints every 15 s and compresses with the built-in
// dictionary; format 1 files are read as they are.
const std::uint8_t format_version = 2;
const std::uint8_t first_format = 1;
const std::size_t head_size = sizeof magic + 1;

// Record kinds past the inputs' own (1 .. Table_Input::last).
const std::uint8_t rec_start = 0x40;      // table, wall clock, table time, state
const std::uint8_t rec_checkpoint = 0x41; // time delta, messages, digest
const std::uint8_t rec_end = 0x42;        // like a checkpoint, and the last record
const std::uint8_t rec_state = 0x43;      // the table's state at a new act

// A replay of a day's table fits many times over; past these a file is
// not one of ours.
const std::uint64_t max_file_bytes = 256ull << 20;
const std::uint64_t max_record_bytes = 1024ull << 20;
const std::size_t max_text = 4096;

// The writer's compressor (see the writer for why).
const int compression_level = 12;
const unsigned window_log = 15;
const unsigned hash_log = 14;
const unsigned chain_log = 15;

// What each kind of input carries, beyond its kind.
enum Field : unsigned { f_time = 1, f_chair = 2, f_a = 4, f_b = 8, f_command = 16, f_text = 32 };

unsigned fields_of(Table_Input::Kind k)
{
    switch (k) {
    case Table_Input::seat: return f_time | f_chair | f_text;
    case Table_Input::leave: return f_chair;
    case Table_Input::message: return f_time | f_chair | f_command | f_text;
    case Table_Input::tick: return f_time;
    case Table_Input::raise_mole: return f_time | f_chair | f_a | f_b;
    case Table_Input::drop_mole: return f_chair | f_a;
    case Table_Input::change_act: return f_time | f_a;
    case Table_Input::set_rage:
    case Table_Input::set_gold: return f_chair | f_a;
    case Table_Input::auto_play: return f_chair;
    case Table_Input::system_text: return f_chair | f_text;
    case Table_Input::set_moles:
    case Table_Input::set_act_period:
    case Table_Input::set_auto_play_ms: return f_a;
    case Table_Input::seat_with_gold: return f_time | f_chair | f_a | f_text;
    case Table_Input::hold: return f_chair;
    case Table_Input::resume: return f_time | f_chair;
    case Table_Input::restore_gold: return f_chair | f_a;
    }
    return 0;
}

void write_input(Byte_Writer& w, const Table_Input& in, std::uint64_t& last_now)
{
    const unsigned f = fields_of(in.kind);
    w.u8(in.kind);
    if (f & f_time) {
        w.svar(static_cast<std::int64_t>(in.now - last_now));
        last_now = in.now;
    }
    if (f & f_chair)
        w.svar(in.chair);
    if (f & f_a)
        w.svar(in.a);
    if (f & f_b)
        w.svar(in.b);
    if (f & f_command) {
        w.var(in.main);
        w.var(in.sub);
    }
    if (f & f_text) {
        // Records are mostly zeros at their end (a strike names one hole
        // of nine): the length, then the bytes up to the last non-zero.
        std::size_t used = in.text.size();
        while (used > 0 && in.text[used - 1] == 0)
            --used;
        w.var(in.text.size());
        w.text(in.text.substr(0, used));
    }
}

void write_check(Byte_Writer& w, std::uint8_t kind, std::uint64_t now, std::uint64_t& last_now,
                 const Message_Digest& digest)
{
    w.u8(kind);
    w.svar(static_cast<std::int64_t>(now - last_now));
    last_now = now;
    w.var(digest.count());
    w.var(digest.value());
}

void close_fd(int fd)
{
#ifdef _WIN32
    ::_close(fd);
#else
    ::close(fd);
#endif
}

std::string at(const char* what, std::size_t offset)
{
    return std::string(what) + " at byte " + std::to_string(offset);
}

} // namespace

// --- reading -------------------------------------------------------------

bool parse_replay(const std::string& bytes, Replay& out, std::string& error)
{
    out = Replay();
    if (bytes.size() < head_size || std::memcmp(bytes.data(), magic, sizeof magic) != 0) {
        error = "not a replay file";
        return false;
    }
    const std::uint8_t format = static_cast<std::uint8_t>(bytes[sizeof magic]);
    if (format < first_format || format > format_version) {
        error = "replay format " + std::to_string(static_cast<unsigned>(format)) + " is not known here";
        return false;
    }

    // Decompress the whole stream, a step at a time so that a fault is
    // placed in the file.
    std::string records;
    std::unique_ptr<ZSTD_DStream, std::size_t (*)(ZSTD_DStream*)> ds(ZSTD_createDStream(), ZSTD_freeDStream);
    if (!ds) {
        error = "out of memory";
        return false;
    }
    ZSTD_DCtx_setParameter(ds.get(), ZSTD_d_windowLogMax, 27);
    if (format >= 2 && ZSTD_isError(ZSTD_DCtx_loadDictionary(ds.get(), replay_dictionary, replay_dictionary_size))) {
        error = "out of memory";
        return false;
    }
    ZSTD_inBuffer in{bytes.data() + head_size, bytes.size() - head_size, 0};
    char chunk[65536];
    std::size_t remaining = 1; // 0 once the stream's frame is whole, checksum and all
    bool full = false;         // the last step filled its output: more may be held back
    while (in.pos < in.size || full) {
        ZSTD_outBuffer o{chunk, sizeof chunk, 0};
        const std::size_t before = in.pos;
        remaining = ZSTD_decompressStream(ds.get(), &o, &in);
        if (ZSTD_isError(remaining)) {
            error = at((std::string("damaged compressed data (") + ZSTD_getErrorName(remaining) + ")").c_str(),
                       head_size + before);
            return false;
        }
        full = o.pos == o.size;
        records.append(chunk, o.pos);
        if (records.size() > max_record_bytes) {
            error = "record stream larger than " + std::to_string(max_record_bytes >> 20) + " MiB";
            return false;
        }
        if (remaining == 0 && in.pos < in.size) {
            error = at("data after the end of the record stream", head_size + in.pos);
            return false;
        }
        if (!full && in.pos == before && o.pos == 0)
            break; // no progress: the input ends inside a block
    }
    if (remaining != 0) {
        error = at("cut short: the record stream ends early", bytes.size());
        return false;
    }

    Byte_Reader r(records.data(), records.size());
    std::uint64_t last_now = 0;
    bool started = false;
    bool ended = false;
    while (!r.at_end()) {
        const std::size_t offset = r.offset();
        if (ended) {
            error = at("records after the closing checkpoint", offset);
            return false;
        }
        const std::uint8_t kind = r.u8();
        if (!started && kind != rec_start) {
            error = at("the record stream does not begin with the table's state", offset);
            return false;
        }
        if (kind == rec_start) {
            if (started) {
                error = at("a second start record", offset);
                return false;
            }
            started = true;
            out.table = static_cast<int>(r.var());
            out.started_unix_ms = r.var();
            out.start_now = r.var();
            out.state = r.text(1u << 20);
            last_now = out.start_now;
        } else if (kind == rec_checkpoint || kind == rec_end) {
            Replay_Event e;
            e.kind = Replay_Event::checkpoint;
            last_now += static_cast<std::uint64_t>(r.svar());
            e.check.now = last_now;
            e.check.messages = r.var();
            e.check.digest = r.var();
            if (kind == rec_end) {
                ended = true;
                out.end_now = last_now;
            }
            out.events.push_back(e);
        } else if (kind == rec_state && format == 1) {
            Replay_Event e;
            e.kind = Replay_Event::act_state;
            e.state = r.text(1u << 20);
            out.events.push_back(std::move(e));
        } else if (kind >= 1 && kind <= Table_Input::last) {
            Replay_Event e;
            Table_Input& in = e.in;
            in.kind = static_cast<Table_Input::Kind>(kind);
            const unsigned f = fields_of(in.kind);
            if (f & f_time)
                last_now += static_cast<std::uint64_t>(r.svar());
            in.now = last_now;
            if (f & f_chair)
                in.chair = static_cast<int>(r.svar());
            if (f & f_a)
                in.a = static_cast<std::int32_t>(r.svar());
            if (f & f_b)
                in.b = static_cast<std::int32_t>(r.svar());
            if (f & f_command) {
                in.main = static_cast<WORD>(r.var());
                in.sub = static_cast<WORD>(r.var());
            }
            if (f & f_text) {
                const std::uint64_t size = r.var();
                in.text = r.text(max_text);
                if (size > max_text || size < in.text.size())
                    r.fail();
                else
                    in.text.resize(static_cast<std::size_t>(size), '\0');
            }
            if (in.chair < -1 || in.chair >= GAME_PLAYER)
                r.fail();
            out.events.push_back(std::move(e));
        } else {
            error = at(("unknown record kind " + std::to_string(kind)).c_str(), offset);
            return false;
        }
        if (!r.ok()) {
            error = at("damaged record", offset);
            return false;
        }
    }
    if (!started) {
        error = "empty replay";
        return false;
    }
    if (!ended) {
        error = at("cut short: no closing checkpoint", bytes.size());
        return false;
    }
    return format == 1 || restore_act_states(out, error);
}

bool read_replay(const std::string& path, Replay& out, std::string& error)
{
#ifdef _WIN32
    const int fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
    // Never blocks on a FIFO; anything but a regular file is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
#endif
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat info;
    std::string bytes;
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok)
        error = std::strerror(errno);
    else if (!S_ISREG(info.st_mode)) {
        ok = false;
        error = "not a regular file";
    } else if (static_cast<std::uint64_t>(info.st_size) > max_file_bytes) {
        ok = false;
        error = "larger than " + std::to_string(max_file_bytes >> 20) + " MiB";
    } else {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = 0;
        while (ok && got < bytes.size()) {
#ifdef _WIN32
            const int n = ::_read(fd, &bytes[got], static_cast<unsigned>(bytes.size() - got));
#else
            const ssize_t n = ::read(fd, &bytes[got], bytes.size() - got);
#endif
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = false;
                error = n == 0 ? "file shrank while read" : std::strerror(errno);
            } else {
                got += static_cast<std::size_t>(n);
            }
        }
    }
    close_fd(fd);
    return ok && parse_replay(bytes, out, error);
}

// --- writing -------------------------------------------------------------

struct Replay_Writer::Compressor
{
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    ~Compressor() { ZSTD_freeCCtx(cctx); }
};

Replay_Writer::Replay_Writer(const std::string& path, int table, const std::string& state, std::uint64_t now,
                             std::FILE* log)
    : path_(path), log_(log), zstd_(std::make_unique<Compressor>()), last_now_(now), last_checkpoint_(now)
{
#ifdef _WIN32
    fd_ = ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
#endif
    if (fd_ < 0) {
        fail("cannot create the replay file");
        return;
    }
    if (!zstd_->cctx) {
        fail("out of memory");
        return;
    }
    // The stream is small and repetitive: a middle level is near the
    // smallest files and keeps a server round cheap.
    ZSTD_CCtx_setParameter(zstd_->cctx, ZSTD_c_compressionLevel, compression_level);
    // A server records hundreds of tables at once: a 32 KiB window (minutes
    // of records) and match tables to fit keep each compressor under 1 MiB
    // with the dictionary loaded (the level's own tables would take 50 MiB
    // a table), and the records repeat within seconds, so the files hardly
    // grow for it.
    ZSTD_CCtx_setParameter(zstd_->cctx, ZSTD_c_windowLog, window_log);
    ZSTD_CCtx_setParameter(zstd_->cctx, ZSTD_c_hashLog, hash_log);
    ZSTD_CCtx_setParameter(zstd_->cctx, ZSTD_c_chainLog, chain_log);
    ZSTD_CCtx_setParameter(zstd_->cctx, ZSTD_c_checksumFlag, 1);
    if (ZSTD_isError(ZSTD_CCtx_loadDictionary(zstd_->cctx, replay_dictionary, replay_dictionary_size))) {
        fail("out of memory");
        return;
    }
    std::string head(magic, sizeof magic);
    head.push_back(static_cast<char>(format_version));
    if (::write(fd_, head.data(), static_cast<unsigned>(head.size())) != static_cast<long>(head.size())) {
        fail("cannot write the replay file");
        return;
    }
    written_ += head.size();
    Byte_Writer w(pending_);
    w.u8(rec_start);
    w.var(static_cast<std::uint64_t>(table));
    w.var(static_cast<std::uint64_t>(std::time(nullptr)) * 1000u);
    w.var(now);
    w.text(state);
    flush(false);
}

Replay_Writer::~Replay_Writer()
{
    if (fd_ >= 0)
        finish(last_now_);
}

void Replay_Writer::fail(const char* what)
{
    if (log_) {
        std::fprintf(log_, "thumpit-hall: replay %s: %s (%s); this game is not recorded further\n", path_.c_str(),
                     what, std::strerror(errno));
        std::fflush(log_);
    }
    if (fd_ >= 0)
        close_fd(fd_);
    fd_ = -1;
}

void Replay_Writer::flush(bool end)
{
    if (fd_ < 0)
        return;
    ZSTD_inBuffer in{pending_.data(), pending_.size(), 0};
    char chunk[16384];
    for (;;) {
        ZSTD_outBuffer o{chunk, sizeof chunk, 0};
        const std::size_t left = ZSTD_compressStream2(zstd_->cctx, &o, &in, end ? ZSTD_e_end : ZSTD_e_flush);
        if (ZSTD_isError(left)) {
            fail("cannot compress");
            return;
        }
        std::size_t done = 0;
        while (done < o.pos) {
            const auto n = ::write(fd_, chunk + done, static_cast<unsigned>(o.pos - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                fail("cannot write the replay file");
                return;
            }
            done += static_cast<std::size_t>(n);
        }
        written_ += o.pos;
        if (left == 0 && in.pos == in.size)
            break;
    }
    pending_.clear();
}

void Replay_Writer::checkpoint(std::uint64_t now, bool closing)
{
    Byte_Writer w(pending_);
    write_check(w, closing ? rec_end : rec_checkpoint, now, last_now_, digest_);
    last_checkpoint_ = now;
    flush(closing);
}

void Replay_Writer::table_input(const Table_Input& input)
{
    if (fd_ < 0)
        return;
    // A checkpoint goes between inputs, once the table time has moved on.
    if (Table_Input::timed(input.kind) && input.now >= last_checkpoint_ + checkpoint_ms)
        checkpoint(last_now_, false);
    if (fd_ < 0)
        return;
    Byte_Writer w(pending_);
    write_input(w, input, last_now_);
}

void Replay_Writer::table_output(int chair, WORD main, WORD sub, const void* data, WORD size)
{
    digest_.add(chair, main, sub, data, size);
}

std::size_t Replay_Writer::memory() const { return zstd_ && zstd_->cctx ? ZSTD_sizeof_CCtx(zstd_->cctx) : 0; }

// The states of new acts are not written: a reader makes them again from
// the inputs, and they were a third of a file.
void Replay_Writer::table_state(const std::string&) {}

void Replay_Writer::finish(std::uint64_t now)
{
    if (fd_ < 0)
        return;
    checkpoint(now < last_now_ ? last_now_ : now, true);
    if (fd_ >= 0) {
        close_fd(fd_);
        fd_ = -1;
        whole_ = true;
    }
}

std::string Replay_Writer::file_name() const
{
    if (!whole_)
        return std::string();
    const std::size_t slash = path_.find_last_of("/\\");
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

} // namespace hall
