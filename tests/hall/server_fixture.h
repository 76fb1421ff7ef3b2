// A game server on loopback and plain-socket halls that talk to it, for the
// server tests and the hostile-client tests.
#pragma once

#include "server/Table_Server.h"
#include "table_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace hall_test {

// A hall as the server sees it, with a plain socket.
struct Raw_Client
{
    int fd = -1;
    hall::Frame_Reader reader;
    std::vector<Sent> frames;
    bool closed = false;

    // Heartbeats are answered as a hall does (an attacker's silent
    // connections turn this off).
    bool answer_heartbeats = true;

    // From 127.0.0.1, or another loopback address (an attacker's).
    // receive_buffer: a small kernel buffer for a reader that takes little.
    explicit Raw_Client(WORD port, const char* from = nullptr, int receive_buffer = 0)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receive_buffer > 0)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << from;
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    ~Raw_Client()
    {
        if (fd >= 0)
            ::close(fd);
    }
    void send_bytes(const std::vector<std::uint8_t>& b) { ASSERT_EQ(::send(fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size())); }
    void send_frame(WORD main, WORD sub, const void* data, std::size_t size)
    {
        std::vector<std::uint8_t> b;
        ASSERT_TRUE(hall::append_frame(b, main, sub, data, size));
        send_bytes(b);
    }
    void join(const char* nick)
    {
        hall::Tbl_Join j{};
        std::strncpy(j.szNickName, nick, sizeof j.szNickName - 1);
        send_frame(hall::MDM_TABLE, hall::SUB_T_JOIN, &j, sizeof j);
    }
    void read()
    {
        std::uint8_t buf[8192];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n == 0)
                closed = true;
            if (n <= 0)
                break;
            reader.feed(buf, static_cast<std::size_t>(n));
        }
        hall::Frame_Reader::Frame f;
        while (reader.next(f) == hall::Frame_Reader::Result::frame) {
            frames.push_back({-1, f.main, f.sub, std::vector<std::uint8_t>(f.data, f.data + f.size)});
            if (answer_heartbeats && !closed && f.main == hall::MDM_TABLE && f.sub == hall::SUB_T_HEARTBEAT) {
                std::vector<std::uint8_t> b;
                hall::append_frame(b, hall::MDM_TABLE, hall::SUB_T_HEARTBEAT, nullptr, 0);
                ::send(fd, b.data(), b.size(), MSG_NOSIGNAL);
            }
        }
    }
    // The reason of the refusal received (0: none).
    int refusal(std::uint32_t* retry_ms = nullptr) const
    {
        for (const Sent& s : frames)
            if (s.main == hall::MDM_TABLE && s.sub == hall::SUB_T_REFUSE) {
                hall::Tbl_Refuse r;
                if (!hall::read_refuse(s.bytes.data(), s.bytes.size(), r))
                    return -1;
                if (retry_ms)
                    *retry_ms = r.dwRetryMs;
                return r.nReason;
            }
        return 0;
    }
    bool seated() const { return count(hall::MDM_TABLE, hall::SUB_T_SEAT) > 0; }
    std::size_t count(WORD main, WORD sub) const
    {
        std::size_t n = 0;
        for (const Sent& s : frames)
            n += s.main == main && s.sub == sub;
        return n;
    }
};

// Limits for tests whose halls all come from one address as different
// players would: the per-address limits far away (the hostile tests keep
// the real ones).
inline hall::Server_Limits one_address_limits()
{
    hall::Server_Limits l;
    l.address.waiting = 1000;
    l.address.seats = 1000;
    l.address.join_burst = 1000;
    l.address.frame_burst = 100000;
    l.address.frames_per_second = 100000;
    return l;
}

struct Server_Test : ::testing::Test
{
    std::unique_ptr<hall::Table_Server> server;
    std::uint64_t now = 0;
    std::vector<Raw_Client*> clients;

    void make(int bots, bool moles = false)
    {
        hall::Table_Rules rules = quiet_rules();
        rules.moles = moles;
        make_with(rules, bots);
    }
    void make_with(const hall::Table_Rules& rules, int bots, int tables = 1,
                   const hall::Server_Limits& limits = one_address_limits())
    {
        server = std::make_unique<hall::Table_Server>(rules, bots, tables, limits);
        server->set_log(nullptr);
        ASSERT_TRUE(server->listen("127.0.0.1", 0));
    }
    // Runs the server for a while (or until done() holds), reading every
    // client as it goes. The table's clock follows the real one.
    template <class Done>
    bool run_until(int ms, Done done)
    {
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t base = now;
        while (std::chrono::steady_clock::now() < start + std::chrono::milliseconds(ms)) {
            now = base + static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          std::chrono::steady_clock::now() - start)
                                                          .count());
            server->run_once(2000, now);
            for (Raw_Client* c : clients)
                c->read();
            if (done())
                return true;
        }
        return false;
    }
    void run(int ms)
    {
        run_until(ms, [] { return false; });
    }
    std::unique_ptr<Raw_Client> connect(const char* from = nullptr, int receive_buffer = 0)
    {
        auto c = std::make_unique<Raw_Client>(server->port(), from, receive_buffer);
        clients.push_back(c.get());
        return c;
    }
    void forget(Raw_Client* c) { clients.erase(std::remove(clients.begin(), clients.end(), c), clients.end()); }
};

} // namespace hall_test
