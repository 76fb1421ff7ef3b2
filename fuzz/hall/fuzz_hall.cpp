// Fuzz target: arbitrary datagrams from the hall into the channel.
//
// Input: one options byte (what the sink answers), then pieces of
// [flags u8][length u16 le][bytes]. Flags bit 0 wraps the bytes in a valid
// packet header (the first four bytes give main and sub ids) so the decoders
// are reached; otherwise the bytes are the copy-data as they came, with
// dwData 1 when bit 1 is set and the flags byte otherwise. Bit 2 drains after
// the piece. Every pointer the sink is given is read in full, and the table
// is checked for consistency after every drain.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "channel/ClientKernel.h"
#include "KiveCheck.h"

namespace {

// Volatile, so the store in touch() counts as an effect and the reads that lead up to it cannot be
// optimised away.
volatile unsigned char sink_hole;

// Reads all size bytes, so under a memory checker a pointer that covers less than its stated size
// shows at once.
void touch(const void* data, std::size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    unsigned char sum = 0;
    for (std::size_t i = 0; i < size; ++i)
        sum = static_cast<unsigned char>(sum + bytes[i]);
    sink_hole = sum;
}

// The options byte stays fixed for a whole input. Bits 0x01, 0x02 and 0x04 are the answers to
// socket messages, packets and scenes; 0x10 and 0x20 make the sink call back into the kernel. Bit
// 0x08 is used by the entry point instead.
struct Fuzz_Sink : ClientKernelSink
{
    unsigned char options = 0;
    CClientKernel* kernel = nullptr;

    void on_reset() override {}
    void on_close(int reason) override
    {
        if (reason != 1)
            std::abort();
        // Enters the kernel again while it is still reporting the close.
        if (options & 0x10)
            kernel->close();
    }
    bool on_socket_message(const CMD_Command* command, const void* data, WORD size) override
    {
        touch(command, sizeof *command);
        // Null data and a zero size must come together; either one without the other aborts.
        if ((data == nullptr) != (size == 0))
            std::abort();
        if (data)
            touch(data, size);
        // Sends the message's own bytes back while the kernel is still delivering them, so sending
        // is exercised from inside a callback.
        if (options & 0x20)
            kernel->send_socket_data(100, 1, data, size);
        return (options & 0x01) != 0;
    }
    bool on_ipc_packet(const IPC_Header* head, const void* data, WORD size, Window_Handle) override
    {
        touch(head, sizeof *head);
        if (data)
            touch(data, size);
        return (options & 0x02) != 0;
    }
    bool on_game_scene(BYTE, BYTE, const void* data, WORD size) override
    {
        if (data)
            touch(data, size);
        return (options & 0x04) != 0;
    }
    void on_lookon_changed(int, const void*, WORD) override {}
    void on_user_enter(tagUserData* user, WORD, BYTE) override { touch(user, sizeof *user); }
    void on_user_leave(tagUserData* user, WORD, BYTE) override { touch(user, sizeof *user); }
    void on_user_score(tagUserData* user, WORD, BYTE) override { touch(user, sizeof *user); }
    void on_user_status(tagUserData* user, WORD, BYTE) override { touch(user, sizeof *user); }
    // strlen makes the terminator part of the contract: text without one would be read past its
    // end.
    void on_system_message(const char* text) override { touch(text, std::strlen(text)); }
};

void check_table(const CClientKernel& kernel)
{
    WORD count = kernel.server_attribute().wChairCount;
    if (count > MAX_CHAIR)
        std::abort();
    // Asks for every chair up to MAX_CHAIR, also those past wChairCount, so the kernel must answer
    // null or a whole record for each.
    for (WORD chair = 0; chair < MAX_CHAIR; ++chair) {
        tagUserData* user = kernel.user_by_chair(chair);
        if (user)
            touch(user, sizeof *user);
    }
    // No null test here: every index below lookon_count() must give a user.
    for (int i = 0; i < kernel.lookon_count(); ++i)
        touch(kernel.lookon_user(i), sizeof(tagUserData));
    if (kernel.own_user())
        touch(kernel.own_user(), sizeof(tagUserData));
}

void quiet_check(const char*, const char*) {}

void noop_caption(const char* caption, void*)
{
    touch(caption, std::strlen(caption));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    kive::set_check_report_handler(&quiet_check);
    CClientKernel kernel;
    kernel.set_caption_writer(&noop_caption, nullptr);
    Fuzz_Sink sink;
    sink.kernel = &kernel;
    sink.options = data[0];
    // With bit 0x08 set the whole input runs without a sink, so the kernel's handling of a null
    // one is covered too.
    kernel.set_sink((data[0] & 0x08) ? nullptr : &sink);

    std::size_t at = 1;
    std::vector<unsigned char> packet;
    while (at + 3 <= size) {
        unsigned char flags = data[at];
        // Low byte first: 0x2C 0x01 gives 0x012C, or 300.
        std::size_t length = static_cast<std::size_t>(data[at + 1]) | static_cast<std::size_t>(data[at + 2]) << 8;
        at += 3;
        // A length past the end is cut to what is left: with 10 bytes remaining, 300 becomes 10.
        // The loop condition keeps at within size, so the subtraction cannot wrap.
        if (length > size - at)
            length = size - at;
        const std::uint8_t* bytes = data + at;
        at += length;

        kive::platform::Copy_Data copy{};
        if (flags & 0x01) {
            WORD main = 0, sub = 0;
            std::size_t body = length;
            // Fewer than four bytes leave both ids at 0 and all go into the body. memcpy is used
            // because bytes may be unaligned.
            if (length >= 4) {
                std::memcpy(&main, bytes, 2);
                std::memcpy(&sub, bytes + 2, 2);
                bytes += 4;
                body -= 4;
            }
            // A piece may claim up to 65535 bytes; the cut keeps the packet within its limit and
            // the header's size field true. The bytes cut off are skipped, as at has already moved
            // past them.
            if (body > IPC_PACKET_DATA)
                body = IPC_PACKET_DATA;
            IPC_Header head{IPC_VERSION, 0, static_cast<WORD>(IPC_HEADER_SIZE + body), main, sub};
            packet.resize(IPC_HEADER_SIZE + body);
            std::memcpy(packet.data(), &head, sizeof head);
            if (body > 0)
                std::memcpy(packet.data() + IPC_HEADER_SIZE, bytes, body);
            copy.dwData = 1;
        } else {
            packet.assign(bytes, bytes + length);
            // Flags are even here, so without bit 1 dwData is never 1: flags 0x04 gives 4.
            copy.dwData = (flags & 0x02) ? 1 : flags;
        }
        copy.cbData = static_cast<std::uint32_t>(packet.size());
        // The vector is reused for the next piece, so lpData holds this packet only until then,
        // though draining may come later.
        copy.lpData = packet.data();
        bool queued = kernel.receive_packet(&copy);
        // A packet shorter than a header or longer than the maximum must be refused, never queued.
        if (queued && (packet.size() < IPC_HEADER_SIZE || packet.size() > IPC_PACKET_SIZE))
            std::abort();
        // Without bit 2 packets pile up, so one drain may have to deliver several.
        if (flags & 0x04) {
            kernel.drain_packets();
            check_table(kernel);
        }
    }
    kernel.drain_packets();
    check_table(kernel);
    // The queue must end empty whatever the sink answered, even if it closed the kernel during the
    // drain.
    if (kernel.queued_packets() != 0)
        std::abort();
    return 0;
}
