// KivnSocketAddress: an IPv4 address and port, stored exactly as the 16-byte
// sockaddr_in the socket calls take (family, port and address in network
// byte order, eight zero bytes).
#pragma once

#include "KivnSocketSystem.h"

#include <cstdint>
#include <string>

namespace kivn {

typedef std::uint16_t WORD;

/// An IPv4 address and port, built from a host name or number and kept as the socket calls take it.
class Socket_Address {
public:
    // The wildcard address with port 0.
    Socket_Address();
    explicit Socket_Address(const sockaddr_in& addr);

    bool is_port_any() const;
    bool is_address_any() const;
    bool is_any() const;   // wildcard address and port 0
    bool is_valid() const; // neither the address nor the port is the wildcard

    void set_address_any();

    WORD get_port() const; // host byte order
    void set_port(WORD port);

    std::string get_address() const; // dotted text
    // Empty text: the wildcard (true). Otherwise a dotted address or, failing
    // that, a host name; when neither works the address becomes the wildcard
    // and the answer is false.
    bool set_address(const std::string& text);
    // Resolves a host name and takes its first IPv4 address; the address is
    // left unchanged when the name does not resolve.
    bool set_hostname(const std::string& name);
    bool create(const std::string& host, WORD port);

    sockaddr& get_addr();
    const sockaddr& get_addr() const;
    sockaddr_in& get_addr_in();
    const sockaddr_in& get_addr_in() const;
    unsigned get_addr_in_addr() const; // as stored (network byte order)
    unsigned get_sizeof() const;

    static unsigned sizeof_raw() { return 6; }
    static unsigned sizeof_address() { return 4; }
    static unsigned sizeof_port() { return 2; }

    bool operator==(const Socket_Address& other) const;
    bool operator<(const Socket_Address& other) const;

private:
    sockaddr_in addr_;
};

static_assert(sizeof(sockaddr_in) == 16, "the address record is 16 bytes");

} // namespace kivn
