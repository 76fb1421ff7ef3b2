// ClientKernel: the game's channel to the hall.
//
// The hall starts the game with "/RoomToken:<name>" on its command line; the
// shared block of that name gives the hall's window and tag. Packets travel
// as copy-data between the hall's window and the channel's hidden message
// window. Arriving packets are only queued; drain_packets(), once a frame,
// decodes them, keeps the table's user list and hands every event to the one
// ClientKernelSink (the main scene). Text in the records stays GBK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "Array.h"
#include "Factory.h"
#include "GlobalField.h"
#include "Platform/KiveMessageWindow.h"
#include "Platform/KiveSharedMemory.h"

using Window_Handle = kive::platform::Window_Handle;

// The room attributes the game uses, from IPC_GF_ServerInfo.
struct tagServerAttribute
{
    WORD wChairCount;
    BYTE cbHideTable;
    TCHAR szGameName[32];
    TCHAR szRoomName[32];
};

// The channel keeps at most this many chairs.
constexpr WORD MAX_CHAIR = 100;

// A message posted to the channel's window to force a drain.
constexpr std::uint32_t IPC_MSG_DRAIN = 2535;

// The caption's product name and version.
constexpr const char* CAPTION_PRODUCT = "Bonkaroo";
constexpr const char* CAPTION_VERSION = "20170220";

// What the game must react to. Every call runs inside drain_packets().
class ClientKernelSink
{
public:
    virtual ~ClientKernelSink() = default;
    virtual void on_reset() = 0;
    virtual void on_close(int reason) = 0;
    virtual bool on_socket_message(const CMD_Command* command, const void* data, WORD data_size) = 0;
    virtual bool on_ipc_packet(const IPC_Header* header, const void* data, WORD data_size,
                               Window_Handle window) = 0;
    virtual bool on_game_scene(BYTE game_status, BYTE lookon, const void* data, WORD data_size) = 0;
    virtual void on_lookon_changed(int reason, const void* data, WORD data_size) = 0;
    virtual void on_user_enter(tagUserData* user, WORD chair, BYTE lookon) = 0;
    virtual void on_user_leave(tagUserData* user, WORD chair, BYTE lookon) = 0;
    virtual void on_user_score(tagUserData* user, WORD chair, BYTE lookon) = 0;
    virtual void on_user_status(tagUserData* user, WORD chair, BYTE lookon) = 0;
    virtual void on_system_message(const char* text) = 0;
};

class CClientKernel
{
public:
    // Receives the window caption (UTF-8) whenever the channel sets it.
    using Caption_Writer = void (*)(const char* caption, void* context);

    CClientKernel();
    virtual ~CClientKernel();

    CClientKernel(const CClientKernel&) = delete;
    CClientKernel& operator=(const CClientKernel&) = delete;

    virtual bool close();
    virtual bool init(const char* lpszComLine);
    virtual void set_sink(ClientKernelSink* sink);
    virtual bool is_lookon() const;
    virtual WORD own_chair() const;
    virtual tagUserData* user_by_chair(WORD wChairID) const;
    virtual bool send_socket_data(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize);
    virtual bool send_process_data(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize);
    virtual bool send_process_control(WORD wMainCmdID, WORD wSubCmdID);
    virtual bool dispatch_packet(const IPC_Header* pHead, const void* pData, WORD wDataSize,
                                 Window_Handle hWnd);
    virtual tagUserData* find_user(DWORD dwUserID) const;

    // The copy-data handler: queues an acceptable packet. True when queued.
    bool receive_packet(const kive::platform::Copy_Data* pCopyData);
    // Handles every queued packet in arrival order. Always true.
    bool drain_packets();
    // Builds the caption from the room data and hands it to the writer.
    void set_caption();

    // Finds the room token in a command line; false when there is none.
    static bool find_room_token(const char* lpszComLine, std::string& token);

    // The writer of the caption; the default (also for null) sets the title of
    // the engine's render window.
    void set_caption_writer(Caption_Writer writer, void* context);
    const std::string& caption() const { return m_strCaption; }

    Window_Handle own_window() const { return m_hOwnWindow; }
    Window_Handle hall_window() const { return m_hHallWindow; }
    WORD hall_tag() const { return m_wHallTag; }
    WORD own_table() const { return m_wTableID; }
    DWORD own_user_id() const { return m_dwUserID; }
    tagUserData* own_user() const { return m_pOwnUser; }
    BYTE game_status() const { return m_cbGameStatus; }
    const tagServerAttribute& server_attribute() const { return m_ServerAttribute; }
    // Whether the watched player lets look-on users see his play, from the
    // last CMD_GF_LookonControl a look-on user got (1 until one arrives).
    BYTE allow_lookon() const { return m_cbAllowLookon; }
    int lookon_count() const { return m_LookonUsers.GetCount(); }
    tagUserData* lookon_user(int index) const;
    std::size_t queued_packets() const { return m_PacketQueue.size(); }
    // Packets refused because the queue was full (a hall flooding the game
    // before anything drains it).
    std::size_t dropped_packets() const { return m_DroppedPackets; }

    // Far above any real backlog (a hall sends a few dozen packets before the
    // main scene drains them); 4096 buffers are 16 MiB.
    static constexpr std::size_t MAX_QUEUED_PACKETS = 4096;

private:
    struct Packet_Buffer
    {
        unsigned char bytes[IPC_PACKET_SIZE];
    };

    static std::intptr_t window_procedure(Window_Handle hWnd, std::uint32_t msg, std::uintptr_t wparam,
                                          std::intptr_t lparam, void* user_data);

    void destroy_own_window(bool bTellHall);
    bool on_socket_relay(const IPC_Header* pHead, const void* pData, WORD wDataSize);
    bool on_frame_message(WORD wSubCmdID, const void* pData, WORD wDataSize);
    bool on_room_data(const IPC_Header* pHead, const void* pData, WORD wDataSize);
    bool on_user_table(const IPC_Header* pHead, const void* pData, WORD wDataSize);
    bool on_hall_control(const IPC_Header* pHead);
    bool insert_user(const void* pData, WORD wDataSize);
    void remove_user(DWORD dwUserID);
    void reset_user_table();
    WORD chair_count() const;

    WORD m_wTableID;
    WORD m_wChairID;
    DWORD m_dwUserID;
    tagServerAttribute m_ServerAttribute;
    BYTE m_bLookonMode;
    BYTE m_cbAllowLookon = 1;
    BYTE m_cbGameStatus;
    Window_Handle m_hOwnWindow;
    Window_Handle m_hHallWindow;
    WORD m_wHallTag;
    tagUserData* m_pOwnUser;
    tagUserData* m_pUserItem[MAX_CHAIR];
    CArrayTemplate<tagUserData*> m_LookonUsers;
    CFactoryTemplate<tagUserData> m_UserPool;
    kive::platform::Shared_Memory m_ShareMemory;
    ClientKernelSink* m_pIClientKernelSink;
    std::deque<std::unique_ptr<Packet_Buffer>> m_PacketQueue;
    std::size_t m_DroppedPackets = 0;
    bool m_bDropping = false;
    Caption_Writer m_pCaptionWriter;
    void* m_pCaptionContext;
    std::string m_strCaption;
};
