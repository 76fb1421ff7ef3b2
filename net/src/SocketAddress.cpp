// KivnSocketAddress: an IPv4 address and port, stored exactly as the 16-byte
// sockaddr_in the socket calls take (family, port and address in network byte
// order, eight zero bytes).
#include "KivnSocketAddress.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netdb.h>
#endif

#include <cstring>

namespace kivn {

namespace {

// The first IPv4 address a name resolves to (hosts file, then DNS).
bool resolve_first(const std::string& name, in_addr* out)
{
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    bool ok = false;
    for (addrinfo* it = found; it; it = it->ai_next) {
        if (it->ai_family == AF_INET && it->ai_addr && it->ai_addrlen >= sizeof(sockaddr_in)) {
            *out = reinterpret_cast<const sockaddr_in*>(it->ai_addr)->sin_addr;
            ok = true;
            break;
        }
    }
    freeaddrinfo(found);
    return ok;
}

} // namespace

Socket_Address::Socket_Address()
{
    std::memset(&addr_, 0, sizeof(addr_));
    addr_.sin_family = AF_INET;
    addr_.sin_addr.s_addr = htonl(INADDR_ANY);
}

Socket_Address::Socket_Address(const sockaddr_in& addr) : addr_(addr) {}

bool Socket_Address::is_port_any() const { return addr_.sin_port == 0; }
bool Socket_Address::is_address_any() const { return addr_.sin_addr.s_addr == htonl(INADDR_ANY); }
bool Socket_Address::is_any() const { return is_port_any() && is_address_any(); }
bool Socket_Address::is_valid() const { return !is_port_any() && !is_address_any(); }

void Socket_Address::set_address_any() { addr_.sin_addr.s_addr = htonl(INADDR_ANY); }

WORD Socket_Address::get_port() const { return ntohs(addr_.sin_port); }
void Socket_Address::set_port(WORD port) { addr_.sin_port = htons(port); }

std::string Socket_Address::get_address() const
{
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &addr_.sin_addr, text, sizeof(text)))
        return std::string();
    return text;
}

bool Socket_Address::set_address(const std::string& text)
{
    if (text.empty()) {
        set_address_any();
        return true;
    }
    // inet_aton reads every form inet_addr does but, unlike it, can tell
    // 255.255.255.255 from a failure.
    in_addr parsed;
#ifdef _WIN32
    // Windows has no inet_aton; its inet_addr reads the same forms.
    parsed.s_addr = inet_addr(text.c_str());
    if (parsed.s_addr != INADDR_NONE || text == "255.255.255.255") {
#else
    if (inet_aton(text.c_str(), &parsed) != 0) {
#endif
        addr_.sin_addr = parsed;
        return true;
    }
    if (resolve_first(text, &parsed)) {
        addr_.sin_addr = parsed;
        return true;
    }
    set_address_any();
    return false;
}

bool Socket_Address::set_hostname(const std::string& name)
{
    in_addr found;
    if (name.empty() || !resolve_first(name, &found))
        return false;
    addr_.sin_addr = found;
    return true;
}

bool Socket_Address::create(const std::string& host, WORD port)
{
    set_port(port);
    return set_address(host);
}

sockaddr& Socket_Address::get_addr() { return *reinterpret_cast<sockaddr*>(&addr_); }
const sockaddr& Socket_Address::get_addr() const { return *reinterpret_cast<const sockaddr*>(&addr_); }
sockaddr_in& Socket_Address::get_addr_in() { return addr_; }
const sockaddr_in& Socket_Address::get_addr_in() const { return addr_; }
unsigned Socket_Address::get_addr_in_addr() const { return addr_.sin_addr.s_addr; }
unsigned Socket_Address::get_sizeof() const { return sizeof(addr_); }

bool Socket_Address::operator==(const Socket_Address& other) const
{
    return addr_.sin_addr.s_addr == other.addr_.sin_addr.s_addr
        && addr_.sin_port == other.addr_.sin_port;
}

bool Socket_Address::operator<(const Socket_Address& other) const
{
    const unsigned a = addr_.sin_addr.s_addr;
    const unsigned b = other.addr_.sin_addr.s_addr;
    if (a != b)
        return a < b;
    return addr_.sin_port < other.addr_.sin_port;
}

} // namespace kivn
