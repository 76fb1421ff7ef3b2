// Fuzzes kivn's Buffer and Socket_Stream_Buffer. The input is a script:
// a few header bytes choose the buffer's sizes, then every byte pair is one
// operation (buffer writes and reads, peer traffic, fill and flush with
// injected stream results). A model of the content is kept beside the
// buffer and the two must agree after every step.
#include "KivnBuffer.h"
#include "KivnSocketStreamBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Hands out the input one byte at a time and gives 0 once it is used up, so callers need no bounds
// check. The main loop and the stream draw from the same script, so a fill or flush also uses up
// bytes that would otherwise be operations.
class Script {
public:
    Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

void require(bool ok)
{
    if (!ok)
        std::abort();
}

// A stream on one end of a local socket pair whose results are partly
// real (bytes the peer sent) and partly injected by the script.
class Fuzz_Stream : public kivn::Socket_Stream {
public:
    Fuzz_Stream(Script& script, int fd) : script_(script) { set_socket(kivn::Socket(static_cast<unsigned>(fd))); }

    // The three events always report true, so the outcome of a fill or flush is left to
    // read_stream and write_stream.
    bool event_read() override { return true; }
    bool event_write() override { return true; }
    bool event_error() override { return true; }

    int read_stream(char* buffer, unsigned size) override
    {
        const std::uint8_t choice = script_.next();
        switch (choice % 8) {
        case 0: return -1;
        case 1: return 0;
        case 2: return -100;
        // Limits the read to between 1 and 32 bytes: choice 27 has remainder 3 and allows 27 / 8 +
        // 1 = 4.
        case 3: size = size < choice / 8u + 1 ? size : choice / 8u + 1; break; // a short read
        default: break;
        }
        const int n = Socket_Stream::read_stream(buffer, size);
        if (n < 0)
            return n; // -100 for "nothing now", -1 for a failure
        // Records just what the buffer was handed, so the fill step can add the same bytes to the
        // model.
        delivered.append(buffer, static_cast<std::size_t>(n));
        return n;
    }

    // Never touches the socket: accepted bytes go to written, where the flush step compares them
    // with the model. A short write takes 1 to 43 bytes; choice 15 allows 15 / 6 + 1 = 3.
    int write_stream(const char* data, unsigned size) override
    {
        const std::uint8_t choice = script_.next();
        unsigned n = size;
        switch (choice % 6) {
        case 0: return -1;
        case 1: return 0;
        case 2: return -100;
        case 3: n = size < choice / 6u + 1 ? size : choice / 6u + 1; break;
        default: break;
        }
        written.append(data, n);
        return static_cast<int>(n);
    }

    std::string delivered, written;

private:
    Script& script_;
};

// After one of these fill codes the buffer must have dropped its content, so the fill step tests
// for them first.
bool is_limit_code(int code) { return code == -4 || code == -11 || code == -16; }

// Neither -1 nor -100 is in this range, so fill must turn the stream's own results into codes of
// its own.
bool is_fill_code(int code) { return code >= -18 && code <= -2; }

void check_content(const kivn::Buffer& buffer, const std::deque<char>& model)
{
    require(buffer.length() == model.size());
    require(buffer.is_empty() == model.empty());
    // Once there is storage, one slot always stays free: a capacity of 16 holds at most 15 bytes.
    require(buffer.capacity() == 0 || buffer.length() < buffer.capacity());
    if (buffer.capacity()) {
        require(buffer.get_head() < buffer.capacity());
        require(buffer.get_tail() < buffer.capacity());
    }
    if (model.empty())
        return;
    std::string held(model.size(), '\0');
    // peek must leave the content in place, since this check runs between operations that still
    // count on it.
    require(buffer.peek(&held[0], static_cast<unsigned>(held.size())));
    require(std::equal(model.begin(), model.end(), held.begin()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    Script script(data, size);
    // An initial size of 0 is possible, and so is one above the limit: the limit runs from 16 to
    // 1036 in steps of 4.
    const unsigned initial = script.next() % 64;
    const unsigned grow = script.next() % 32;
    const unsigned limit = 16 + script.next() * 4u;

    int pair[2];
    // Non-blocking, so a fill with nothing sent returns instead of hanging the run.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    Fuzz_Stream stream(script, pair[0]); // owns pair[0]
    kivn::Socket_Stream_Buffer buffer(&stream, initial, grow, limit);
    std::deque<char> model;
    // A running counter shared by writes and peer sends, so neighbouring bytes differ and a
    // shifted or swapped stretch shows up in the comparison.
    unsigned char next_byte = 0;

    while (!script.done()) {
        const std::uint8_t op = script.next();
        const unsigned n = script.next();
        switch (op % 9) {
        case 0: { // the application appends bytes
            std::string bytes(n, '\0');
            for (char& c : bytes)
                c = static_cast<char>(next_byte++);
            const unsigned wrote = buffer.write(bytes.data(), n);
            // A write takes all of its bytes or none.
            require(wrote == n || wrote == 0);
            if (wrote)
                model.insert(model.end(), bytes.begin(), bytes.end());
            break;
        }
        case 1: { // the application takes bytes
            std::string out(n ? n : 1, '\0');
            const unsigned got = buffer.read(&out[0], n);
            // Asking for more than is held must give 0 and remove nothing; the check after the
            // switch confirms the content is unchanged.
            if (n == 0 || n > model.size()) {
                require(got == 0);
            } else {
                require(got == n && std::equal(out.begin(), out.begin() + n, model.begin()));
                model.erase(model.begin(), model.begin() + n);
            }
            break;
        }
        case 2: { // skip
            const bool ok = buffer.skip(n);
            require(ok == (n > 0 && n <= model.size()));
            if (ok)
                model.erase(model.begin(), model.begin() + n);
            break;
        }
        case 3: { // the peer sends, as long as the socket has room
            int queued = 0;
            ::ioctl(pair[0], FIONREAD, &queued);
            // Caps the unread bytes waiting in the socket. The model is left alone: peer bytes
            // count only once a fill delivers them.
            if (queued < 32768) {
                std::string bytes(n, '\0');
                for (char& c : bytes)
                    c = static_cast<char>(next_byte++);
                ssize_t ignored = ::send(pair[1], bytes.data(), bytes.size(), MSG_NOSIGNAL);
                (void)ignored;
            }
            break;
        }
        case 4:
        case 5: { // fill
            stream.delivered.clear();
            const int code = static_cast<int>(buffer.fill());
            if (is_limit_code(code)) {
                // Everything goes, including what the stream delivered during this very fill.
                model.clear();
                require(buffer.is_empty() && buffer.get_head() == 0);
            } else {
                require(code >= 0 || is_fill_code(code));
                // Bytes that arrived before an error code stay in the buffer, so they join the
                // model even when code is negative.
                model.insert(model.end(), stream.delivered.begin(), stream.delivered.end());
                if (code >= 0)
                    require(static_cast<unsigned>(code) == stream.delivered.size());
            }
            break;
        }
        case 6:
        case 7: { // flush
            stream.written.clear();
            const int code = static_cast<int>(buffer.flush());
            // This code means the content was thrown away with nothing written.
            if (code == -2) {
                model.clear();
                require(stream.written.empty() && buffer.is_empty());
            } else {
                require(code >= -5 && code != -1 && code != -2);
                // The size is checked first, or the comparison below could run past the end of the
                // model.
                require(stream.written.size() <= model.size());
                require(std::equal(stream.written.begin(), stream.written.end(), model.begin()));
                // Bytes the stream accepted are gone from the buffer even if the flush then
                // stopped early; a positive code is allowed only when all of it went out.
                model.erase(model.begin(), model.begin() + stream.written.size());
                if (code > 0)
                    require(static_cast<unsigned>(code) == stream.written.size() && model.empty());
            }
            break;
        }
        case 8: { // storage operations, and a deep copy that must not share
            if (n % 4 == 0) {
                buffer.cleanup();
                model.clear();
            } else if (n % 4 == 1) {
                buffer.initsize();
                model.clear();
                require(buffer.capacity() == initial);
            } else if (n % 4 == 2) {
                // n leaves remainder 2 here, so the sizes run 2, 6 and so on up to 38, and may be
                // smaller than the content held.
                buffer.resize(n % 40); // keeps the content either way
            } else {
                kivn::Buffer copy(buffer);
                check_content(copy, model);
                if (!model.empty()) {
                    // Takes a byte from the copy alone; if storage or positions were shared, the
                    // check below would find the original changed.
                    char c;
                    copy.read(&c, 1);
                }
            }
            break;
        }
        }
        // Runs after refused operations too, so a failure that disturbs the content is caught at
        // the step that caused it.
        check_content(buffer, model);
    }
    ::close(pair[1]);
    return 0;
}
