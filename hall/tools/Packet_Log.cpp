// Packet_Log: one line per packet the hall passes, in both directions, with the
// game's messages spelled out field by field, so a run can be read (and checked
// by the end-to-end tests) afterwards.
#include "tools/Packet_Log.h"

#include "CMD_Game_Codec.h"
#include "wire/Hall_Text.h"
#include "wire/Hall_Wire.h"

#include <cstdarg>
#include <cstring>
#include <ctime>

namespace hall {

// Turns packets into single text lines for a log file. Calls to ipc, frame and note do nothing
// until open has set file_; after that each builds a text and hands it to line, which adds the
// time and the hop name and writes it out. ipc and frame both go through describe, which picks a
// decoder by the main id and falls back to hex when the decoder returns an empty string. That
// empty string is the only signal of "not decoded", so a decoder that must keep bytes out of the
// log has to return some text.
const char* hop_name(Hop hop)
{
    switch (hop) {
    case Hop::game_to_hall: return "game>hall";
    case Hop::hall_to_game: return "hall>game";
    case Hop::hall_to_server: return "hall>server";
    case Hop::server_to_hall: return "server>hall";
    case Hop::note: return "note";
    }
    // Reached only by a value outside the enumerators. Without a default in the switch, a compiler
    // can warn when a new hop has no name here.
    return "?";
}

Packet_Log::~Packet_Log() { close(); }

// Closes the previous file first, so one object can be opened again for another path. An empty
// path returns true but leaves file_ null: success here does not mean is_open().
bool Packet_Log::open(const std::string& path)
{
    close();
    if (path.empty())
        return true;
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

void Packet_Log::close()
{
    if (file_)
        std::fclose(file_);
    // Clearing the pointer lets close run twice, as it does when the destructor follows an
    // explicit call, and turns later log calls into no-ops.
    file_ = nullptr;
}

void Packet_Log::line(const char* hop, const std::string& text)
{
    if (!file_)
        return;
    char when[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(when, sizeof when, "%Y-%m-%d,%H:%M:%S", &local);
    // The text goes in as an argument, not as the format, so a percent sign inside a name or a
    // note is printed as it stands.
    std::fprintf(file_, "%s Debug: %s %s\n", when, hop, text.c_str());
    std::fflush(file_); // the tests read the log while the hall runs
}

namespace {

// Shows at most limit bytes, two digits each: 65 bytes with the default limit give 128 digits and
// then "...", while exactly 64 give no dots.
std::string hex(const void* data, std::size_t size, std::size_t limit = 64)
{
    std::string out;
    const auto* b = static_cast<const std::uint8_t*>(data);
    char two[4];
    for (std::size_t i = 0; i < size && i < limit; ++i) {
        std::snprintf(two, sizeof two, "%02x", b[i]);
        out += two;
    }
    if (size > limit)
        out += "...";
    return out;
}

// Returns the fields as text, or an empty string for an unknown sub id or a record that decode
// refuses. The direction is not passed in, so the SUB_S and SUB_C ids share one switch and must
// all differ.
std::string game_record(WORD sub, const void* data, std::size_t size)
{
    using game_codec::Refusal;
    char text[512];
    text[0] = 0;
    switch (sub) {
    case SUB_S_MOLE_UP: {
        CMD_S_MoleUp r;
        if (game_codec::decode(data, size, r) == Refusal::none)
            std::snprintf(text, sizeof text, "chair=%u hole=%d kind=%u", r.wChairID, r.nHole, r.dwMoleKind);
        break;
    }
    case SUB_S_MOLE_GONE: {
        CMD_S_MoleGone r;
        if (game_codec::decode(data, size, r) == Refusal::none)
            std::snprintf(text, sizeof text, "chair=%u hole=%d", r.wChairID, r.nHole);
        break;
    }
    case SUB_S_ACT_CHANGE: {
        CMD_S_ActChange r;
        if (game_codec::decode(data, size, r) == Refusal::none)
            std::snprintf(text, sizeof text, "act=%u", r.cbAct);
        break;
    }
    case SUB_S_STRIKE_RESULT: {
        CMD_S_StrikeResult r;
        if (game_codec::decode(data, size, r) == Refusal::none) {
            int n = std::snprintf(text, sizeof text, "chair=%u kind=%d count=%u", r.wChairID, r.nKind, r.cbCount);
            // Only a thunder strike lists cbCount entries; for other kinds just the first is
            // printed, whatever the count says.
            const std::size_t used = r.nKind == STRIKE_KIND_THUNDER ? r.cbCount : 1;
            // snprintf returns the length it wanted, not what it wrote, so n may pass the end of
            // the buffer. With n at 500 and an entry of 30 characters, 11 are written and n
            // becomes 530. The test on n then stops the loop before the unsigned subtraction can
            // wrap.
            for (std::size_t i = 0; i < used && n > 0 && static_cast<std::size_t>(n) < sizeof text; ++i)
                n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), " [hole=%d kind=%d gold=%d level=%u]",
                                   r.Entries[i].nHole, r.Entries[i].nMoleKind, r.Entries[i].nGold,
                                   r.Entries[i].cbHammerLevel);
        }
        break;
    }
    case SUB_S_ERROR: {
        CMD_S_Error r;
        if (game_codec::decode(data, size, r) == Refusal::none)
            std::snprintf(text, sizeof text, "code=%d", r.nErrorCode);
        break;
    }
    case SUB_S_GOLD_RAGE: {
        CMD_S_GoldRage r;
        if (game_codec::decode(data, size, r) == Refusal::none)
            std::snprintf(text, sizeof text, "chair=%u gold=%u rage=%d", r.wChairID, r.dwGold, r.nRage);
        break;
    }
    case SUB_S_AUTO_PLAY: {
        CMD_S_AutoPlay r;
        if (game_codec::decode(data, size, r) == Refusal::none)
            std::snprintf(text, sizeof text, "ms=%u", r.dwDuration);
        break;
    }
    case SUB_S_HAMMER_LEVEL: {
        CMD_S_HammerLevel r;
        if (game_codec::decode(data, size, r) == Refusal::none)
            std::snprintf(text, sizeof text, "chair=%u level=%u", r.wChairID, r.cbLevel);
        break;
    }
    case SUB_C_STRIKE: {
        CMD_C_Strike r;
        if (game_codec::decode(data, size, r) == Refusal::none) {
            int n = std::snprintf(text, sizeof text, "kind=%d count=%u holes=", r.nKind, r.cbCount);
            for (int i = 0; i < r.cbCount && n > 0 && static_cast<std::size_t>(n) < sizeof text; ++i)
                n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), i ? ",%d" : "%d", r.nHoles[i]);
        }
        break;
    }
    case SUB_C_HAMMER_LEVEL: {
        CMD_C_HammerLevel r;
        if (game_codec::decode(data, size, r) == Refusal::none)
            std::snprintf(text, sizeof text, "level=%d", r.nLevel);
        break;
    }
    case SUB_C_ACT_END:
        // No field of this record is printed, so a matching size is the whole check; any other
        // size falls through to hex.
        if (size == sizeof(CMD_C_ActEnd))
            std::snprintf(text, sizeof text, "act end");
        break;
    default:
        break;
    }
    return text;
}

} // namespace

// Passwords and resume tokens never reach the log: a record that holds
// one is shown by its other fields only.
std::string Packet_Log::account_record(WORD sub, const void* data, std::size_t size)
{
    char text[256];
    if ((sub == SUB_A_LOGIN || sub == SUB_A_REGISTER) && size == sizeof(Acc_Login)) {
        Acc_Login r;
        // Copied into a local record because data is untyped bytes with no promised alignment, and
        // so that the terminator below can be set without touching the packet.
        std::memcpy(&r, data, sizeof r);
        r.szName[sizeof r.szName - 1] = 0;
        std::snprintf(text, sizeof text, "%s name=%s (password not logged)", sub == SUB_A_LOGIN ? "login" : "register",
                      r.szName);
        std::memset(&r, 0, sizeof r);
        return text;
    }
    if (sub == SUB_A_RESUME && size == sizeof(Acc_Resume))
        return "resume (token not logged)";
    if (sub == SUB_A_WELCOME && size == sizeof(Acc_Welcome)) {
        Acc_Welcome r;
        std::memcpy(&r, data, sizeof r);
        r.szNickName[sizeof r.szNickName - 1] = 0;
        std::snprintf(text, sizeof text, "welcome user=%u gold=%lld guest=%u held=%u table=%u chair=%u name=%s",
                      static_cast<unsigned>(r.dwUserID), static_cast<long long>(r.lGold), r.cbGuest, r.cbHeld,
                      r.wTableID, r.wChairID, gbk_to_utf8(r.szNickName).c_str());
        return text;
    }
    if (sub == SUB_A_REFUSE && size == sizeof(Acc_Refuse)) {
        Acc_Refuse r;
        std::memcpy(&r, data, sizeof r);
        r.szText[sizeof r.szText - 1] = 0;
        std::snprintf(text, sizeof text, "refused reason=%d %s", r.nReason, r.szText);
        return text;
    }
    // Reached when the size did not match. Returning an empty string here would make describe dump
    // the bytes as hex, password or token included, so these ids get a fixed text. A new record
    // that carries a secret must be added to this list.
    if (sub == SUB_A_REGISTER || sub == SUB_A_LOGIN || sub == SUB_A_RESUME || sub == SUB_A_WELCOME)
        return "(malformed; not shown)";
    return "";
}

// Gives ids and size, then the decoded fields or, failing that, hex. An empty packet that nothing
// decodes ends after "size=0".
std::string Packet_Log::describe(WORD main, WORD sub, const void* data, std::size_t size)
{
    char head[48];
    std::snprintf(head, sizeof head, "%u/%u size=%zu", main, sub, size);
    std::string out = head;
    std::string decoded;
    if (main == MDM_GAME) {
        decoded = game_record(sub, data, size);
    } else if (main == MDM_ACCOUNT) {
        decoded = account_record(sub, data, size);
    } else if (main == MDM_GF_FRAME && sub == SUB_GF_SCENE) {
        CMD_S_GameScene r;
        if (game_codec::decode(data, size, r) == game_codec::Refusal::none) {
            char text[160];
            std::snprintf(text, sizeof text, "scene act=%u auto=%u levels=%u,%u,%u,%u", r.cbAct,
                          r.dwAutoPlayDuration, r.cbHammerLevel[0], r.cbHammerLevel[1], r.cbHammerLevel[2],
                          r.cbHammerLevel[3]);
            decoded = text;
        }
    }
    if (!decoded.empty())
        out += " " + decoded;
    else if (size > 0)
        out += " " + hex(data, size);
    return out;
}

void Packet_Log::ipc(Hop hop, WORD main, WORD sub, const void* data, std::size_t size)
{
    if (!file_)
        return;
    char head[48];
    std::snprintf(head, sizeof head, "ipc %u/%u", main, sub);
    std::string text = head;
    // A relayed message starts with its own command header, whose ids choose the decoder. A socket
    // packet too short for that header is logged by size alone, like other IPC packets.
    if (main == IPC_MAIN_SOCKET && size >= sizeof(CMD_Command)) {
        CMD_Command cmd;
        std::memcpy(&cmd, data, sizeof cmd);
        // The 4 here must stay equal to sizeof(CMD_Command), which the test above relies on: a
        // packet of exactly that size is described with size 0, and a smaller one would wrap size
        // - 4.
        text += " " + describe(cmd.wMainCmdID, cmd.wSubCmdID, static_cast<const std::uint8_t*>(data) + 4, size - 4);
    } else if (size > 0) {
        char n[32];
        std::snprintf(n, sizeof n, " size=%zu", size);
        text += n;
    }
    line(hop_name(hop), text);
}

void Packet_Log::frame(Hop hop, WORD main, WORD sub, const void* data, std::size_t size)
{
    // line checks the file too; testing here avoids decoding every packet when logging is off.
    if (!file_)
        return;
    line(hop_name(hop), "frame " + describe(main, sub, data, size));
}

void Packet_Log::note(const char* format, ...)
{
    if (!file_)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut off, not refused.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    line("note", text);
}

} // namespace hall
