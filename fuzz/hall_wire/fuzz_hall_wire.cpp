// Bytes from a hall's TCP stream go through the frame reader and every frame
// is played at a table where that hall sits; the same bytes, seen as one
// copy-data from a game, go to the hall's link; and every frame of main id
// 2 goes to a lobby's replay side as a server's answer to its download.
#include "lobby/Replay_Fetch.h"
#include "wire/Frame_Stream.h"
#include "seat/Game_Link.h"
#include "server/Game_Table.h"
#include "tools/Packet_Log.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Quiet_Output : hall::Table_Output
{
    void table_send(int, WORD, WORD, const void*, WORD) override {}
};

struct Quiet_Handler : hall::Game_Link_Handler
{
    void game_hello() override {}
    void game_message(WORD, WORD, const void*, WORD) override {}
    void game_closed() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Quiet_Output out;
    hall::Table_Rules rules;
    rules.moles = false;
    hall::Game_Table table(rules, out);
    table.seat(0, "fuzz", 0);
    table.raise_mole(0, 3, 4, 0);
    table.set_rage(0, 100);

    // A lobby that listed one game and is downloading it (the file would go
    // to a folder that is not there).
    hall::Replay_Fetch fetch([](WORD, const void*, std::size_t) {}, "/nonexistent-thumpit-fuzz");
    {
        std::uint8_t list[sizeof(hall::Lobby_Replays) + sizeof(hall::Lobby_Replay)] = {1, 0, 1};
        fetch.on_record(hall::SUB_L_REPLAYS, list, sizeof list);
        fetch.download(1);
    }

    hall::Frame_Reader reader;
    // Fed in two pieces, so frames cut across feeds are exercised too.
    const std::size_t half = size / 2;
    std::uint64_t now = 0;
    for (int piece = 0; piece < 2; ++piece) {
        reader.feed(data + (piece ? half : 0), piece ? size - half : half);
        hall::Frame_Reader::Frame f;
        while (reader.next(f) == hall::Frame_Reader::Result::frame) {
            table.on_message(0, f.main, f.sub, f.data, f.size, now);
            if (f.main == hall::MDM_ACCOUNT)
                fetch.on_record(f.sub, f.data, f.size);
            table.tick(now += 100);
        }
    }
    (void)hall::Packet_Log::describe(MDM_GAME, size > 0 ? data[0] + 100 : 100, data, size);

    hall::Packet_Log log;
    Quiet_Handler handler;
    hall::Game_Link link(handler, log);
    kive::platform::Copy_Data copy{size > 0 ? data[0] % 3u : 1u, static_cast<std::uint32_t>(size), data};
    link.receive(0x01020301, copy);
    return 0;
}
