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

    explicit Raw_Client(WORD port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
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
        while (reader.next(f) == hall::Frame_Reader::Result::frame)
            frames.push_back({-1, f.main, f.sub, std::vector<std::uint8_t>(f.data, f.data + f.size)});
    }
    std::size_t count(WORD main, WORD sub) const
    {
        std::size_t n = 0;
        for (const Sent& s : frames)
            n += s.main == main && s.sub == sub;
        return n;
    }
};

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
                   const hall::Server_Limits& limits = hall::Server_Limits())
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
    std::unique_ptr<Raw_Client> connect()
    {
        auto c = std::make_unique<Raw_Client>(server->port());
        clients.push_back(c.get());
        return c;
    }
};

} // namespace hall_test
