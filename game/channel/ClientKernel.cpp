// ClientKernel: the game's channel to the hall.
#include "channel/ClientKernel.h"

#include <cstdio>
#include <cstring>

#include "channel/GbkText.h"
#include "KiveCheck.h"
#include "KiveRenderWindow.h"
#include "KiveRoot.h"
#include "Platform/KiveWindowText.h"

namespace {

constexpr const char* Source = "ClientKernel";

constexpr const char Room_Token_Prefix[] = "/RoomToken:";
// sizeof counts the closing NUL, so one is taken off: the array has 12 bytes, the prefix 11
// characters.
constexpr std::size_t Room_Token_Prefix_Length = sizeof(Room_Token_Prefix) - 1;

// The caption buffer's size on the desktop: longer captions are cut.
constexpr std::size_t Caption_Buffer = 128;

// Hands the result back unchanged, so a condition can be reported and tested in one if; the
// condition's text and this channel's name go with the report.
bool check(bool ok, const char* condition)
{
    return kive::check(ok, condition, Source);
}

// The default: the title of the engine's render window, when there is one.
void write_window_caption(const char* caption, void*)
{
    kive::Root* root = kive::Root::singleton();
    if (!root || !root->render_window())
        return;
    kive::platform::set_window_text(root->render_window()->window_handle(), caption);
}

// Copies a GBK name with a 32-byte bound, always NUL-terminated.
void copy_name(TCHAR (&to)[32], const TCHAR (&from)[32])
{
    // Stops at 31 bytes even when the sender left out the NUL, so 32 filled bytes lose the last
    // one. Clearing the whole target first supplies the NUL and removes the rest of a longer
    // earlier name.
    std::size_t length = 0;
    while (length < sizeof(to) - 1 && from[length] != '\0')
        ++length;
    std::memset(to, 0, sizeof(to));
    std::memcpy(to, from, length);
}

// Copies one text extension item into its field; byte `size - 1` becomes NUL.
void copy_text_item(char* field, std::size_t field_size, const void* data,
                    const tagDataDescribe& item, const char* size_condition)
{
    // An item larger than its field is skipped whole rather than cut, and the field stays as it
    // was. One that fills the field exactly is accepted but loses its last byte to the NUL.
    if (!check(item.wDataSize <= field_size, size_condition))
        return;
    if (!check(data != nullptr, "pDataBuffer!=0"))
        return;
    std::memcpy(field, data, item.wDataSize);
    field[field_size - 1] = '\0';
}

} // namespace

CClientKernel::CClientKernel()
    : m_wTableID(INVALID_TABLE), m_wChairID(INVALID_CHAIR), m_dwUserID(0), m_ServerAttribute(),
      m_bLookonMode(0), m_cbGameStatus(0), m_hOwnWindow(0), m_hHallWindow(0), m_wHallTag(0),
      m_pOwnUser(nullptr), m_pUserItem(), m_LookonUsers(), m_UserPool(-1),
      m_pIClientKernelSink(nullptr), m_pCaptionWriter(&write_window_caption), m_pCaptionContext(nullptr)
{
}

CClientKernel::~CClientKernel()
{
    close();
}

// Can be called more than once: destroy_own_window does nothing without a window, and the
// destructor calls this again after an explicit close.
bool CClientKernel::close()
{
    // Cleared first, so that nothing done during the shutdown can call back into a sink that may
    // itself be going away.
    m_pIClientKernelSink = nullptr;
    destroy_own_window(true);
    m_ShareMemory.close();
    m_PacketQueue.clear();
    return true;
}

// Splits the line at spaces and takes the first word that starts with the prefix: "-x
// /RoomToken:abc" gives "abc". The match is case-sensitive, a token cannot contain a space, and
// the bare prefix counts as found with an empty token. The token is cleared on entry, so it is
// empty after a failure.
bool CClientKernel::find_room_token(const char* lpszComLine, std::string& token)
{
    token.clear();
    if (!lpszComLine)
        return false;
    const char* at = lpszComLine;
    while (*at != '\0') {
        while (*at == ' ')
            ++at;
        const char* end = at;
        while (*end != '\0' && *end != ' ')
            ++end;
        std::size_t length = static_cast<std::size_t>(end - at);
        if (length >= Room_Token_Prefix_Length &&
            std::memcmp(at, Room_Token_Prefix, Room_Token_Prefix_Length) == 0) {
            token.assign(at + Room_Token_Prefix_Length, end);
            return true;
        }
        // Continues behind the word just looked at; end is either a space, skipped on the next
        // round, or the final NUL, which ends the loop.
        at = end;
    }
    return false;
}

// Creates the channel's own window, reads the hall's window and tag from the shared memory the
// token names, and announces the game to the hall. A line without a token still succeeds, with no
// hall attached; a null or empty line fails, as does a token whose memory cannot be opened or is
// too small.
bool CClientKernel::init(const char* lpszComLine)
{
    if (!check(lpszComLine != nullptr, "lpszComLine!=0"))
        return false;

    // Created once and kept, so a second init reuses the window. The object itself is passed along
    // and comes back to window_procedure as user_data.
    if (m_hOwnWindow == 0)
        m_hOwnWindow = kive::platform::create_message_window(&CClientKernel::window_procedure, this);

    if (*lpszComLine == '\0') {
        set_caption();
        return false;
    }

    std::string token;
    if (!find_room_token(lpszComLine, token)) {
        set_caption();
        return true;
    }

    // Without a window of our own (the window directory was refused) the hall
    // could never reach us: the channel runs without a hall.
    if (m_hOwnWindow == 0) {
        set_caption();
        return false;
    }

    // Drops the mapping and the hall window of an earlier init, so that a failed attempt does not
    // leave the former hall as the target of later sends.
    m_ShareMemory.close();
    m_hHallWindow = 0;
    if (!m_ShareMemory.open(token.c_str()))
        return false;
    // The mapped size must be checked before the copy below, which would otherwise read past the
    // end of the mapping.
    if (!m_ShareMemory.map() || m_ShareMemory.size() < sizeof(Hall_Share_Block)) {
        m_ShareMemory.close();
        return false;
    }
    Hall_Share_Block block;
    std::memcpy(&block, m_ShareMemory.data(), sizeof block);
    // The block also states its own size; a smaller one comes from a hall that filled in fewer
    // fields than are read here. A larger one is accepted and its extra bytes are ignored.
    if (block.wBlockSize < sizeof(Hall_Share_Block)) {
        m_ShareMemory.close();
        return false;
    }
    m_hHallWindow = block.hHallWindow;
    m_wHallTag = block.wHallTag;
    // Must come after the hall window and tag are stored, because send_process_data addresses the
    // packet with the one and stamps it with the other.
    send_process_control(IPC_MAIN_CONTROL, IPC_SUB_START);

    set_caption();
    return true;
}

// The kernel keeps the bare pointer and does not delete it. Null is allowed: notices are then
// skipped and dispatch_packet drops what it is given.
void CClientKernel::set_sink(ClientKernelSink* sink)
{
    m_pIClientKernelSink = sink;
}

bool CClientKernel::is_lookon() const
{
    return m_bLookonMode != 0;
}

WORD CClientKernel::own_chair() const
{
    return m_wChairID;
}

// Both limits matter: MAX_CHAIR guards the array, and the chair count hides slots that the current
// table does not have.
tagUserData* CClientKernel::user_by_chair(WORD wChairID) const
{
    if (wChairID >= MAX_CHAIR || wChairID >= m_ServerAttribute.wChairCount)
        return nullptr;
    return m_pUserItem[wChairID];
}

tagUserData* CClientKernel::lookon_user(int index) const
{
    if (index < 0 || index >= m_LookonUsers.GetCount())
        return nullptr;
    return m_LookonUsers[index];
}

// Walks the pool's records in use, which covers seated users and watchers alike, until the pool
// gives null for an index past the last one.
tagUserData* CClientKernel::find_user(DWORD dwUserID) const
{
    for (int i = 0;; ++i) {
        tagUserData* user = m_UserPool.InUseAt(i);
        if (!user)
            return nullptr;
        if (user->dwUserID == dwUserID)
            return user;
    }
}

// Never above MAX_CHAIR, so a loop up to it can index m_pUserItem without a check of its own.
WORD CClientKernel::chair_count() const
{
    return m_ServerAttribute.wChairCount < MAX_CHAIR ? m_ServerAttribute.wChairCount : MAX_CHAIR;
}

// Puts the command pair in front of the payload and sends both as one packet for the hall to relay
// to the server. A false result means the data was refused here or not taken by the hall.
bool CClientKernel::send_socket_data(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize)
{
    if (!check(wDataSize <= SOCKET_PACKET_DATA, "wDataSize<=(4096 - 96)"))
        return false;
    if (wDataSize > 0 && !check(pData != nullptr, "pData!=0"))
        return false;
    // A watcher only looks: nothing of the game's own (strikes, hammers,
    // auto play, the end of an act) leaves for the server on his behalf,
    // whichever part of the game asks. Frame messages still go.
    if (m_bLookonMode && m_pOwnUser && wMainCmdID == MDM_GF_GAME)
        return false;
    // The size check above is what keeps the copy inside this fixed buffer.
    unsigned char buffer[sizeof(CMD_Command) + SOCKET_PACKET_DATA];
    CMD_Command command{wMainCmdID, wSubCmdID};
    std::memcpy(buffer, &command, sizeof command);
    if (wDataSize > 0)
        std::memcpy(buffer + sizeof command, pData, wDataSize);
    return send_process_data(IPC_MAIN_SOCKET, IPC_SUB_SOCKET_SEND, buffer,
                             static_cast<WORD>(wDataSize + sizeof command));
}

// Builds header and payload in one buffer and sends it to the hall's window. The packet size in
// the header counts the header too, so a control message without payload carries IPC_HEADER_SIZE;
// receive_packet expects the same of the hall's packets.
bool CClientKernel::send_process_data(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize)
{
    if (wDataSize > IPC_PACKET_DATA || (wDataSize > 0 && !pData))
        return false;
    // Tested on every send, because the hall can close its window at any time, and before init has
    // found a hall there is no window to reach.
    if (!kive::platform::is_window(m_hHallWindow))
        return false;
    unsigned char buffer[IPC_PACKET_SIZE];
    IPC_Header head{IPC_VERSION, m_wHallTag, static_cast<WORD>(IPC_HEADER_SIZE + wDataSize), wMainCmdID,
                    wSubCmdID};
    std::memcpy(buffer, &head, sizeof head);
    if (wDataSize > 0)
        std::memcpy(buffer + sizeof head, pData, wDataSize);
    // Unlike the desktop call, a send that the hall never took is reported.
    return kive::platform::send_copy_data(m_hHallWindow, m_hOwnWindow, IPC_COPY_DATA_KIND, buffer,
                                          head.wPacketSize);
}

bool CClientKernel::send_process_control(WORD wMainCmdID, WORD wSubCmdID)
{
    return send_process_data(wMainCmdID, wSubCmdID, nullptr, 0);
}

// Only checks and queues a copy of the packet; nothing is acted on until drain_packets runs. The
// copy is needed because the data belongs to the sender's message.
bool CClientKernel::receive_packet(const kive::platform::Copy_Data* pCopyData)
{
    if (!pCopyData || pCopyData->dwData != IPC_COPY_DATA_KIND || pCopyData->cbData < IPC_HEADER_SIZE)
        return false;
    // Larger than a packet buffer: refused before anything is copied.
    if (pCopyData->cbData > IPC_PACKET_SIZE || !pCopyData->lpData)
        return false;
    if (m_PacketQueue.size() >= MAX_QUEUED_PACKETS) {
        // Counted, and reported once per flood rather than once per packet.
        ++m_DroppedPackets;
        if (!m_bDropping)
            check(false, "m_PacketQueue.size()<MAX_QUEUED_PACKETS");
        m_bDropping = true;
        return false;
    }
    // Having room again ends the flood, even if this very packet is refused below; the next full
    // queue is reported anew.
    m_bDropping = false;
    auto packet = std::make_unique<Packet_Buffer>();
    std::memcpy(packet->bytes, pCopyData->lpData, pCopyData->cbData);
    IPC_Header head;
    std::memcpy(&head, packet->bytes, sizeof head);
    // The size the header claims must equal the size received, so later code can rely on it. Both
    // count the header.
    if (head.wVersion != IPC_VERSION || head.wPacketSize != pCopyData->cbData)
        return false;
    // From here on the queued header holds the payload size alone: a packet that is only a header
    // is stored with 0. drain_packets passes this value on as the data size.
    head.wPacketSize = static_cast<WORD>(head.wPacketSize - IPC_HEADER_SIZE);
    std::memcpy(packet->bytes, &head, sizeof head);
    m_PacketQueue.push_back(std::move(packet));
    return true;
}

// Handles the control packets itself, whether or not there is a sink, and sends the rest to
// dispatch_packet. Its result is not used, so one refused packet does not hold up those behind it.
bool CClientKernel::drain_packets()
{
    while (!m_PacketQueue.empty()) {
        // Taken off the queue first: a handler may close the channel, which
        // empties the queue.
        std::unique_ptr<Packet_Buffer> packet = std::move(m_PacketQueue.front());
        m_PacketQueue.pop_front();
        const IPC_Header* head = reinterpret_cast<const IPC_Header*>(packet->bytes);
        const unsigned char* data = packet->bytes + IPC_HEADER_SIZE;
        if (head->wMainCmdID == IPC_MAIN_CONTROL) {
            // A start from the hall is answered with an acknowledgement; a close takes the window
            // down without a notice back, since the hall asked for it.
            if (head->wSubCmdID == IPC_SUB_START)
                send_process_control(IPC_MAIN_CONTROL, IPC_SUB_START_ACK);
            else if (head->wSubCmdID == IPC_SUB_CLOSE)
                destroy_own_window(false);
        } else {
            dispatch_packet(head, data, head->wPacketSize, m_hOwnWindow);
        }
    }
    return true;
}

// The sink sees each packet first and consumes it by returning true; only what it leaves reaches
// the handlers below. Without a sink the packet is reported and dropped, yet counts as handled.
bool CClientKernel::dispatch_packet(const IPC_Header* pHead, const void* pData, WORD wDataSize,
                                    Window_Handle hWnd)
{
    if (!check(m_pIClientKernelSink != nullptr, "m_pIClientKernelSink!=0"))
        return true;
    if (!pHead || (wDataSize > 0 && !pData))
        return false;
    if (m_pIClientKernelSink->on_ipc_packet(pHead, pData, wDataSize, hWnd))
        return true;

    switch (pHead->wMainCmdID) {
    case IPC_MAIN_SOCKET:
        // A failed relay, such as a frame message of the wrong size, ends in on_close. The sink is
        // read again here because a handler inside the relay may have closed the channel, which
        // sets it to null.
        if (!on_socket_relay(pHead, pData, wDataSize)) {
            if (ClientKernelSink* sink = m_pIClientKernelSink)
                sink->on_close(1);
        }
        return true;
    case IPC_MAIN_CONFIG:
        return on_room_data(pHead, pData, wDataSize);
    case IPC_MAIN_USER:
        return on_user_table(pHead, pData, wDataSize);
    case IPC_MAIN_HALL_CONTROL:
        return on_hall_control(pHead);
    default:
        return false;
    }
}

// Unwraps a server message: the command pair comes first, the payload behind it. The sink is asked
// before the kernel, and of what it leaves only frame messages are treated here; others are
// ignored without an error.
bool CClientKernel::on_socket_relay(const IPC_Header* pHead, const void* pData, WORD wDataSize)
{
    if (pHead->wSubCmdID != IPC_SUB_SOCKET_RECV)
        return true;
    if (!check(wDataSize >= sizeof(CMD_Command), "wDataSize>=sizeof(CMD_Command)"))
        return false;
    ClientKernelSink* sink = m_pIClientKernelSink;
    if (!sink)
        return true;
    const CMD_Command* command = static_cast<const CMD_Command*>(pData);
    WORD payload_size = static_cast<WORD>(wDataSize - sizeof(CMD_Command));
    // A message that is only a command gets a null payload, so handlers must look at the size
    // before the pointer.
    const unsigned char* payload =
        payload_size > 0 ? static_cast<const unsigned char*>(pData) + sizeof(CMD_Command) : nullptr;
    if (sink->on_socket_message(command, payload, payload_size))
        return true;
    if (command->wMainCmdID != MDM_GF_FRAME)
        return true;
    return on_frame_message(command->wSubCmdID, payload, payload_size);
}

// Returning false reaches dispatch_packet as a failed relay and makes the sink close, so unknown
// or unused messages return true.
bool CClientKernel::on_frame_message(WORD wSubCmdID, const void* pData, WORD wDataSize)
{
    const WORD wPacketSize = wDataSize;
    switch (wSubCmdID) {
    case SUB_GF_OPTION: {
        if (!check(wPacketSize == sizeof(CMD_GF_Option), "wPacketSize==sizeof(CMD_GF_Option)"))
            return false;
        CMD_GF_Option option;
        std::memcpy(&option, pData, sizeof option);
        // Kept for the scene message, which does not carry the status itself; the option therefore
        // has to arrive before the scene it describes.
        m_cbGameStatus = option.cbGameStatus;
        return true;
    }
    case SUB_GF_SCENE: {
        ClientKernelSink* sink = m_pIClientKernelSink;
        if (!sink)
            return true;
        return sink->on_game_scene(m_cbGameStatus, m_bLookonMode, pData, wDataSize);
    }
    case SUB_GF_LOOKON_CONTROL: {
        if (!check(wPacketSize == sizeof(CMD_GF_LookonControl), "wPacketSize==sizeof(CMD_GF_LookonControl)"))
            return false;
        CMD_GF_LookonControl control;
        std::memcpy(&control, pData, sizeof control);
        ClientKernelSink* sink = m_pIClientKernelSink;
        // Only a watcher is affected; for a player the message is checked for size and otherwise
        // ignored.
        if (m_bLookonMode) {
            // The watched player's choice; the sink reads it back.
            m_cbAllowLookon = control.cbAllowLookon != 0 ? 1 : 0;
            if (sink)
                sink->on_lookon_changed(1, nullptr, 0);
        }
        return true;
    }
    case SUB_GF_USER_CHAT:
        return true;
    case SUB_GF_MESSAGE: {
        const WORD wHeadSize = sizeof(CMD_GF_Message) - sizeof(CMD_GF_Message::szContent);
        // The head must be there before its length can be read; a payload of
        // fewer than 4 bytes is refused like an empty one.
        if (!check(wDataSize >= wHeadSize,
                   "wDataSize>(sizeof(CMD_GF_Message)-sizeof(pMessage->szContent))"))
            return false;
        WORD wMessageType = 0;
        WORD wMessageLength = 0;
        std::memcpy(&wMessageType, pData, sizeof wMessageType);
        std::memcpy(&wMessageLength, static_cast<const unsigned char*>(pData) + 2, sizeof wMessageLength);
        // The stated length must account for the payload exactly: with a head of 4 bytes and a
        // length of 5, only 9 bytes are accepted, and the text shown is the first 4 of the 5.
        if (!check(wPacketSize == wHeadSize + wMessageLength * sizeof(TCHAR),
                   "wPacketSize==(wHeadSize+pMessage->wMessageLength*sizeof(TCHAR))"))
            return false;
        // A message of length 0 carries no text and is not shown.
        if (wMessageLength == 0 || (wMessageType & SMT_SYSTEM_TEXT) == 0)
            return true;
        // The text's last byte counts as its NUL, whatever the hall put there.
        const char* content = static_cast<const char*>(pData) + wHeadSize;
        std::string text(content, static_cast<std::size_t>(wMessageLength - 1));
        ClientKernelSink* sink = m_pIClientKernelSink;
        if (sink)
            sink->on_system_message(text.c_str());
        return true;
    }
    default:
        return true;
    }
}

// Stores who the player is and what the table looks like. It has to come before the user records:
// insert_user measures their chairs against the count stored here and recognises the player's own
// record by m_dwUserID.
bool CClientKernel::on_room_data(const IPC_Header* pHead, const void* pData, WORD wDataSize)
{
    if (pHead->wSubCmdID != IPC_SUB_SERVER_INFO)
        return false;
    if (!check(wDataSize >= sizeof(IPC_GF_ServerInfo), "wDataSize>=sizeof(IPC_GF_ServerInfo)"))
        return false;
    IPC_GF_ServerInfo info;
    std::memcpy(&info, pData, sizeof info);
    m_dwUserID = info.dwUserID;
    m_wTableID = info.wTableID;
    m_wChairID = info.wChairID;
    // The chair table has MAX_CHAIR slots; a larger count is kept at that.
    m_ServerAttribute.wChairCount = info.wChairCount < MAX_CHAIR ? info.wChairCount : MAX_CHAIR;
    m_ServerAttribute.cbHideTable = info.cbHideTable;
    copy_name(m_ServerAttribute.szGameName, info.szGameName);
    copy_name(m_ServerAttribute.szRoomName, info.szRoomName);
    set_caption();
    return true;
}

// Applies the hall's news about users to the table and then tells the sink. A status or score for
// an unknown user is ignored and still counts as handled; a record too short for its kind is
// refused.
bool CClientKernel::on_user_table(const IPC_Header* pHead, const void* pData, WORD wDataSize)
{
    switch (pHead->wSubCmdID) {
    case IPC_SUB_USER_COME:
        return insert_user(pData, wDataSize);
    case IPC_SUB_USER_STATUS: {
        if (!check(wDataSize >= sizeof(IPC_UserStatus), "wDataSize>=sizeof(IPC_UserStatus)"))
            return false;
        IPC_UserStatus status;
        std::memcpy(&status, pData, sizeof status);
        // Statuses below US_LEFT_BELOW mean the user is gone. When it is the player himself the
        // whole table is emptied, otherwise just that one record.
        if (status.cbUserStatus < US_LEFT_BELOW) {
            if (status.dwUserID == m_dwUserID)
                reset_user_table();
            else
                remove_user(status.dwUserID);
            return true;
        }
        tagUserData* user = find_user(status.dwUserID);
        if (user) {
            user->cbUserStatus = status.cbUserStatus;
            // The record is updated before the sink is told, so a handler that reads it sees the
            // new status.
            if (ClientKernelSink* sink = m_pIClientKernelSink)
                sink->on_user_status(user, user->wChairID, status.cbUserStatus == US_LOOKON);
        }
        return true;
    }
    case IPC_SUB_USER_SCORE: {
        if (!check(wDataSize >= sizeof(IPC_UserScore), "wDataSize>=sizeof(IPC_UserScore)"))
            return false;
        IPC_UserScore score;
        std::memcpy(&score, pData, sizeof score);
        tagUserData* user = find_user(score.dwUserID);
        if (user) {
            user->dwHead28 = score.dwScore28;
            user->lScore = score.UserScore.lScore;
            user->lScore24 = score.UserScore.lScore24;
            user->lScore32 = score.UserScore.lScore32;
            std::memcpy(user->dwScore44, score.UserScore.dwScore44, sizeof user->dwScore44);
            if (ClientKernelSink* sink = m_pIClientKernelSink)
                sink->on_user_score(user, user->wChairID, user->cbUserStatus == US_LOOKON);
        }
        return true;
    }
    case IPC_SUB_GAME_START:
    case IPC_SUB_GAME_FINISH: {
        // Start and finish name no user: each seated user is set to playing or sitting and
        // reported in turn, while watchers keep their status.
        BYTE status = pHead->wSubCmdID == IPC_SUB_GAME_START ? US_PLAY : US_SIT;
        for (WORD chair = 0; chair < chair_count(); ++chair) {
            tagUserData* user = m_pUserItem[chair];
            if (!user)
                continue;
            user->cbUserStatus = status;
            if (ClientKernelSink* sink = m_pIClientKernelSink)
                sink->on_user_status(user, chair, 0);
        }
        return true;
    }
    case IPC_SUB_UPDATE_FACE: {
        if (!check(wDataSize >= sizeof(IPC_UpdateFace), "wDataSize>=sizeof(IPC_UpdateFace)"))
            return false;
        IPC_UpdateFace face;
        std::memcpy(&face, pData, sizeof face);
        // The message names no user; it applies to the player's own record and is ignored while
        // there is none.
        if (m_pOwnUser)
            m_pOwnUser->dwFaceID = face.dwFaceID;
        return true;
    }
    case IPC_SUB_USER_IGNORED:
        return true;
    default:
        return false;
    }
}

// Builds the record on the stack from the fixed head and the optional items behind it, and takes a
// pool slot only after the table and chair checks, so a record refused by those leaves the table
// as it was.
bool CClientKernel::insert_user(const void* pData, WORD wDataSize)
{
    if (!check(wDataSize >= sizeof(tagUserInfoHead), "wDataSize>=sizeof(tagUserInfoHead)"))
        return false;

    tagUserInfoHead head;
    std::memcpy(&head, pData, sizeof head);
    tagUserData UserData;
    // Items the hall does not send must read as zero or as an empty text, and copy_text_item
    // relies on the zeros behind a text shorter than its field.
    std::memset(&UserData, 0, sizeof UserData);
    UserData.cbHead0 = head.cbHead0;
    UserData.wHead2 = head.wHead2;
    UserData.dwFaceID = head.dwFaceID;
    UserData.dwUserID = head.dwUserID;
    UserData.dwHead16 = head.dwHead16;
    UserData.dwHead12 = head.dwHead12;
    UserData.dwHead20 = head.dwHead20;
    UserData.cbHead24 = head.cbHead24;
    UserData.dwHead28 = head.dwHead28;
    UserData.lScore32 = head.UserScore.lScore32;
    UserData.lScore24 = head.UserScore.lScore24;
    UserData.lScore = head.UserScore.lScore;
    std::memcpy(UserData.dwScore44, head.UserScore.dwScore44, sizeof UserData.dwScore44);
    UserData.wTableID = head.wTableID;
    UserData.wChairID = head.wChairID;
    UserData.cbUserStatus = head.cbUserStatus;
    UserData.cbHead140 = head.cbHead140;
    UserData.dwHead144 = head.dwHead144;
    std::memcpy(UserData.dwHead160, head.dwHead160, sizeof UserData.dwHead160);

    // The subtraction cannot wrap, because the size check at the top guarantees at least a full
    // head.
    CRecvPacketHelper RecvPacket(static_cast<const unsigned char*>(pData) + sizeof(tagUserInfoHead),
                                 static_cast<WORD>(wDataSize - sizeof(tagUserInfoHead)));
    // Reads items until the helper gives the kind DTP_NULL. Unknown kinds are passed over, and an
    // item that fails its check costs only its own field, not the whole user.
    for (;;) {
        tagDataDescribe DataDescribe;
        const void* pDataBuffer = RecvPacket.get_data(DataDescribe);
        if (DataDescribe.wDataKind == DTP_NULL)
            break;
        switch (DataDescribe.wDataKind) {
        case DTP_USER_ACCOUNTS:
            copy_text_item(UserData.szName, sizeof UserData.szName, pDataBuffer, DataDescribe,
                           "DataDescribe.wDataSize<=sizeof(UserData.szName)");
            break;
        case DTP_UNDER_WRITE:
            copy_text_item(UserData.szUnderWrite, sizeof UserData.szUnderWrite, pDataBuffer, DataDescribe,
                           "DataDescribe.wDataSize<=sizeof(UserData.szUnderWrite)");
            break;
        case DTP_NICK_NAME:
            copy_text_item(UserData.szNickName, sizeof UserData.szNickName, pDataBuffer, DataDescribe,
                           "DataDescribe.wDataSize<=sizeof(UserData.szNickName)");
            break;
        case DTP_USER_GROUP_NAME:
            copy_text_item(UserData.szGroupName, sizeof UserData.szGroupName, pDataBuffer, DataDescribe,
                           "DataDescribe.wDataSize<=sizeof(UserData.szGroupName)");
            break;
        case DTP_USER_COMPANION:
            if (!check(DataDescribe.wDataSize <= sizeof(UserData.cbCompanion),
                       "DataDescribe.wDataSize<=sizeof(UserData.cbCompanion)"))
                break;
            if (!check(pDataBuffer != nullptr, "pDataBuffer!=0"))
                break;
            // A shorter item is allowed; the bytes it does not cover stay zero.
            std::memcpy(&UserData.cbCompanion, pDataBuffer, DataDescribe.wDataSize);
            break;
        default:
            break;
        }
    }

    const tagUserData* pUserData = &UserData;
    if (!check(pUserData->wTableID != INVALID_TABLE, "pUserData->wTableID!=((WORD)(0xFFFF))"))
        return false;
    // Also holds for watchers. As on_room_data caps the count at MAX_CHAIR, passing this check
    // makes the chair a valid index into m_pUserItem.
    if (!check(pUserData->wChairID < m_ServerAttribute.wChairCount,
               "pUserData->wChairID<m_ServerAttribute.wChairCount"))
        return false;
    // A second record for a user already at the table replaces the first:
    // status and score updates name the user by id and must reach the new
    // one, not a stale record.
    if (!check(find_user(pUserData->dwUserID) == nullptr, "find_user(pUserData->dwUserID)==0"))
        remove_user(pUserData->dwUserID);
    tagUserData* pActiveUserData = m_UserPool.AcquireItem();
    if (!check(pActiveUserData != nullptr, "pActiveUserData!=0"))
        return false;
    std::memcpy(pActiveUserData, &UserData, sizeof UserData);

    const WORD chair = pActiveUserData->wChairID;
    const BYTE lookon = pActiveUserData->cbUserStatus == US_LOOKON ? 1 : 0;
    // Watchers go in a list of their own: their chair number may be that of a seated user, whose
    // slot they must not take.
    if (lookon) {
        m_LookonUsers.Add(pActiveUserData);
    } else {
        tagUserData* displaced = m_pUserItem[chair];
        if (!check(displaced == nullptr, "m_pUserItem[pUserData->wChairID]==0")) {
            // The hall seated two users on one chair. The newcomer takes the
            // chair; the one it replaces goes back to the pool, so that no
            // record lingers that is in no chair and no list.
            if (displaced == m_pOwnUser)
                m_pOwnUser = nullptr;
            m_UserPool.ReleaseItem(displaced);
        }
        m_pUserItem[chair] = pActiveUserData;
    }

    // The player's own record decides whether he plays or watches and gives his table and chair.
    // This is done before the sink is told, so the sink can already ask is_lookon and own_chair.
    if (pActiveUserData->dwUserID == m_dwUserID) {
        m_bLookonMode = lookon;
        m_pOwnUser = pActiveUserData;
        m_wTableID = pActiveUserData->wTableID;
        m_wChairID = pActiveUserData->wChairID;
    }

    if (ClientKernelSink* sink = m_pIClientKernelSink)
        sink->on_user_enter(pActiveUserData, chair, lookon);
    return true;
}

// Looks through the chairs first, then the watchers, and stops at the first match; one is enough
// because insert_user keeps each id unique. An unknown id is ignored.
void CClientKernel::remove_user(DWORD dwUserID)
{
    for (WORD chair = 0; chair < chair_count(); ++chair) {
        tagUserData* user = m_pUserItem[chair];
        if (!user || user->dwUserID != dwUserID)
            continue;
        m_pUserItem[chair] = nullptr;
        m_UserPool.ReleaseItem(user);
        if (ClientKernelSink* sink = m_pIClientKernelSink)
            sink->on_user_leave(user, user->wChairID, 0);
        return;
    }
    for (int i = 0; i < m_LookonUsers.GetCount(); ++i) {
        tagUserData* user = m_LookonUsers[i];
        if (user->dwUserID != dwUserID)
            continue;
        m_LookonUsers.RemoveAt(i);
        m_UserPool.ReleaseItem(user);
        // When the player himself was watching, his record, table and chair become unknown again,
        // so that none of them refers to a place he has left.
        if (dwUserID == m_dwUserID) {
            m_pOwnUser = nullptr;
            m_wTableID = INVALID_TABLE;
            m_wChairID = INVALID_CHAIR;
        }
        if (ClientKernelSink* sink = m_pIClientKernelSink)
            sink->on_user_leave(user, user->wChairID, 1);
        return;
    }
}

// Empties the table after the player has left it. The user id and the room data are kept, so a
// later record with the same id is again taken as the player's own.
void CClientKernel::reset_user_table()
{
    // The records are released while the list still holds their pointers; clearing it first would
    // leave them in use in the pool, where find_user would still find them.
    for (int i = 0; i < m_LookonUsers.GetCount(); ++i)
        m_UserPool.ReleaseItem(m_LookonUsers[i]);
    m_LookonUsers.RemoveAll();
    // Every slot, not only those below the chair count: a later room record
    // may have lowered the count below a chair still held.
    for (WORD chair = 0; chair < MAX_CHAIR; ++chair) {
        if (m_pUserItem[chair]) {
            m_UserPool.ReleaseItem(m_pUserItem[chair]);
            m_pUserItem[chair] = nullptr;
        }
    }
    // State without a seat: watching, allowed to look on, no own record and no valid table or
    // chair. It is complete before on_reset, so the sink reads the new values.
    m_bLookonMode = 1;
    m_cbAllowLookon = 1;
    m_pOwnUser = nullptr;
    m_cbGameStatus = 1;
    m_wTableID = INVALID_TABLE;
    m_wChairID = INVALID_CHAIR;
    if (ClientKernelSink* sink = m_pIClientKernelSink)
        sink->on_reset();
}

bool CClientKernel::on_hall_control(const IPC_Header* pHead)
{
    switch (pHead->wSubCmdID) {
    case IPC_SUB_ALLOW_LOOKON: {
        const BYTE allow = 1;
        // Sent as a frame message, which the watcher test in send_socket_data lets through; a game
        // message could be held back there.
        send_socket_data(MDM_GF_FRAME, SUB_GF_INFO, &allow, sizeof allow);
        return true;
    }
    case IPC_SUB_KILL_GAME:
        // The hall gave the order, so it gets no close notice. The window goes first, and only
        // then is the sink told to end the game.
        destroy_own_window(false);
        if (ClientKernelSink* sink = m_pIClientKernelSink)
            sink->on_close(1);
        return true;
    default:
        return false;
    }
}

void CClientKernel::destroy_own_window(bool bTellHall)
{
    if (m_hOwnWindow == 0)
        return;
    // The notice must go out before the window is destroyed, because the packet names that window
    // as its sender.
    if (bTellHall)
        send_process_control(IPC_MAIN_CONTROL, IPC_SUB_CLOSE);
    kive::platform::destroy_message_window(m_hOwnWindow);
    // Zero marks the window as gone: a second call returns at once, and a later init creates a new
    // one.
    m_hOwnWindow = 0;
}

// Null brings back the default writer, which ignores the context. Nothing is written now; the new
// writer is first used by the next set_caption.
void CClientKernel::set_caption_writer(Caption_Writer writer, void* context)
{
    m_pCaptionWriter = writer ? writer : &write_window_caption;
    m_pCaptionContext = context;
}

// Shows room and table once both are known and the room does not hide its tables, otherwise
// product and version. It has to be called again after a change to these values, as on_room_data
// does.
void CClientKernel::set_caption()
{
    std::string text;
    if (m_ServerAttribute.szRoomName[0] != '\0' && m_wTableID != INVALID_TABLE &&
        m_ServerAttribute.cbHideTable == 0) {
        // The room name arrives in GBK while the caption is UTF-8, hence the conversion. Tables
        // count from 0 inside and from 1 for the player: table 0 is shown as 1.
        text = std::string(CAPTION_PRODUCT) + " \xEF\xBC\xBB " +
               gbk_to_utf8(m_ServerAttribute.szRoomName, sizeof m_ServerAttribute.szRoomName) +
               " - \xE7\xAC\xAC " + std::to_string(m_wTableID + 1) + " \xE6\xA1\x8C \xEF\xBC\xBD";
    } else {
        text = std::string(CAPTION_PRODUCT) + " \xEF\xBC\x8D [ Ver\xEF\xBC\x9A" + CAPTION_VERSION + " ]";
    }
    // One byte of the buffer is kept for the NUL, so at most 127 bytes of text remain.
    m_strCaption = utf8_truncate(text, Caption_Buffer - 1);
    m_pCaptionWriter(m_strCaption.c_str(), m_pCaptionContext);
}

// Entry point for the messages of the channel's own window. Copied data is only queued, and the
// separate drain message has the queue worked off, so packets are not handled inside the sender's
// call. The result is 0 even for a refused packet.
std::intptr_t CClientKernel::window_procedure(Window_Handle, std::uint32_t msg, std::uintptr_t,
                                              std::intptr_t lparam, void* user_data)
{
    CClientKernel* kernel = static_cast<CClientKernel*>(user_data);
    if (!kernel)
        return 0;
    if (msg == kive::platform::Msg_Copy_Data)
        kernel->receive_packet(reinterpret_cast<const kive::platform::Copy_Data*>(lparam));
    else if (msg == IPC_MSG_DRAIN)
        kernel->drain_packets();
    return 0;
}
