// KivnSocketSystem: the system's socket headers, one place for both
// desktops. On Windows these are Windows Sockets 2, with select()'s sets
// sized for 1024 sockets (Winsock's own default is 64) and MSG_NOSIGNAL
// meaning nothing (Winsock never raises a signal for a lost peer).
#pragma once

#ifdef _WIN32
#ifndef FD_SETSIZE
#define FD_SETSIZE 1024
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0
#endif
#else
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#endif
