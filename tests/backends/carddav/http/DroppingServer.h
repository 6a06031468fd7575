#pragma once

#include "LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace korvex::davtest {

// A loopback port that accepts every connection and closes it without a word: a server that goes away
// in the middle of a run. Counts the connections, so a test sees how often the client tried.
class DroppingServer {
public:
    DroppingServer() : m_listener([this](int) { ++m_connections; }) {}

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_listener.port()) + "/"; }
    int connections() const { return m_connections.load(); }

private:
    std::atomic<int> m_connections{0};
    LoopbackListener m_listener; // last: stopped before the count goes
};

// A loopback port nobody listens on.
inline std::string closedPortUrl() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
}

} // namespace korvex::davtest
