#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <thread>

namespace korvex::davtest {

// A listening socket on a free loopback port with a thread that hands each connection to `serve`,
// which must not close it; the connection is closed after. Stops with its scope.
class LoopbackListener {
public:
    explicit LoopbackListener(std::function<void(int connection)> serve) : m_serve(std::move(serve)) {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_socket, 16) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no loopback socket for a test server");
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    ~LoopbackListener() {
        // Wakes the blocked accept().
        ::shutdown(m_socket, SHUT_RDWR);
        m_thread.join();
        ::close(m_socket);
    }

    int port() const { return m_port; }

private:
    void run() {
        for (;;) {
            const int connection = ::accept(m_socket, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
            m_serve(connection);
            ::close(connection);
        }
    }

    std::function<void(int)> m_serve;
    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
};

} // namespace korvex::davtest
