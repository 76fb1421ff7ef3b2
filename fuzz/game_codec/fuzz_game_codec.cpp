// Feeds arbitrary bytes to every game record decoder: the first byte picks the
// record, the rest is the message. Accepted records must encode back to bytes
// that decode to the same record.
#include "CMD_Game_Codec.h"

#include <cstdlib>
#include <cstring>

namespace {

template <class T>
void round_trip(const uint8_t* data, std::size_t size)
{
    T rec;
    std::memset(&rec, 0, sizeof(rec));
    if (game_codec::decode(data, size, rec) != game_codec::Refusal::none)
        return;
    const std::vector<uint8_t> bytes = game_codec::encode(rec);
    T again;
    std::memset(&again, 0, sizeof(again));
    if (game_codec::decode(bytes.data(), bytes.size(), again) != game_codec::Refusal::none)
        std::abort();
    if (game_codec::encode(again) != bytes)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t pick = data[0] % 12;
    ++data;
    --size;
    switch (pick) {
    case 0: round_trip<CMD_S_MoleUp>(data, size); break;
    case 1: round_trip<CMD_S_MoleGone>(data, size); break;
    case 2: round_trip<CMD_S_ActChange>(data, size); break;
    case 3: round_trip<CMD_S_StrikeResult>(data, size); break;
    case 4: round_trip<CMD_S_Error>(data, size); break;
    case 5: round_trip<CMD_S_GoldRage>(data, size); break;
    case 6: round_trip<CMD_S_AutoPlay>(data, size); break;
    case 7: round_trip<CMD_S_HammerLevel>(data, size); break;
    case 8: round_trip<CMD_S_GameScene>(data, size); break;
    case 9: round_trip<CMD_C_Strike>(data, size); break;
    case 10: round_trip<CMD_C_HammerLevel>(data, size); break;
    default: round_trip<CMD_C_ActEnd>(data, size); break;
    }
    return 0;
}
