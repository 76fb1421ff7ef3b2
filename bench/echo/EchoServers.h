// The echo servers under measurement: kivn on each poll back end (select,
// epoll, io_uring), and
// libevent on bufferevents and on plain event callbacks. Each listens on 127.0.0.1:port,
// writes one byte to ready_fd ('y' listening, 'n' failed) and then serves
// until the process is terminated.
#pragma once

#include <cstdint>

int run_kivn_select_echo_server(std::uint16_t port, int ready_fd);
int run_kivn_epoll_echo_server(std::uint16_t port, int ready_fd);
int run_kivn_uring_echo_server(std::uint16_t port, int ready_fd);
int run_libevent_echo_server(std::uint16_t port, int ready_fd);
int run_libevent_plain_echo_server(std::uint16_t port, int ready_fd);

// Both libevent servers: one event base, a listener on 127.0.0.1:port that
// hands connections to on_accept (with the base as its context), the ready
// byte, then the loop.
struct evconnlistener;
typedef void (*Libevent_Accept)(evconnlistener*, int, struct sockaddr*, int, void*);
int serve_libevent(std::uint16_t port, int ready_fd, Libevent_Accept on_accept);
