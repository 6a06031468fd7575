/*
 * Checks, before Qt starts, whether the display server named by DISPLAY or WAYLAND_DISPLAY still
 * accepts a connection. silentDisplay reads both variables and asks xServerAnswers or
 * waylandAnswers. Those turn the value into a Unix socket path or a TCP host and port. Every probe
 * ends in a non-blocking connect whose outcome connected waits for, and each socket lives in a
 * FileDescriptor for one attempt only.
 */
#include "ui/DisplayProbe.h"

#include "os/FileDescriptor.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

namespace korvex::ui {

namespace {

using os::FileDescriptor;

// Waits for a non-blocking connect to finish.
bool connected(int fd, int result) {
    if (result == 0) {
        return true;
    }
    if (errno != EINPROGRESS) {
        return false;
    }
    pollfd entry{fd, POLLOUT, 0};
    // Waits at most 1000 ms for the socket to become writable; a timeout (0) or a poll error (-1)
    // counts as no answer.
    if (::poll(&entry, 1, 1000) != 1) {
        return false;
    }
    int error = 0;
    socklen_t size = sizeof error;
    // Writable only means the connect ended; SO_ERROR says whether it succeeded, and is nonzero
    // when nobody listens.
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// `abstract`: Linux's abstract socket namespace, where X servers listen first.
bool unixSocketAnswers(std::string_view path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name starts after a NUL byte at sun_path[0], which the zeroed address already
    // holds, so offset 1 skips it.
    const std::size_t offset = abstract ? 1 : 0;
    if (path.empty() || path.size() + offset >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid()) {
        return false;
    }
    // The length covers only the used bytes, because an abstract name is exactly these bytes and
    // trailing zeros would become part of it.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    return connected(socket.get(), ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), length));
}

bool tcpAnswers(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        return false;
    }
    bool answers = false;
    // Stops at the first address that connects; each one that fails may cost up to a second.
    for (const addrinfo* entry = found; entry != nullptr && !answers; entry = entry->ai_next) {
        const FileDescriptor socket(::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        answers = socket.valid() && connected(socket.get(), ::connect(socket.get(), entry->ai_addr, entry->ai_addrlen));
    }
    ::freeaddrinfo(found);
    return answers;
}

// DISPLAY is [host]:number[.screen]; no host (or "unix") is the local socket of that number.
bool xServerAnswers(std::string_view display) {
    // rfind keeps any colons that belong to the host: ":1.0" gives host "" and rest "1.0".
    const std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const std::string_view host = display.substr(0, colon);
    const std::string_view rest = display.substr(colon + 1);
    int number = -1;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    // Only a screen may follow the number: "1.0" and "1" pass, while "1x" and an empty rest fail.
    if (error != std::errc() || number < 0 || (end != rest.data() + rest.size() && *end != '.')) {
        return false;
    }
    if (host.empty() || host == "unix") {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        return unixSocketAnswers(socket, true) || unixSocketAnswers(socket, false);
    }
    // Display 2 on host "box" means TCP port 6002.
    return tcpAnswers(std::string(host), 6000 + number);
}

bool waylandAnswers(const os::EnvironmentLookup& environment, const std::string& name) {
    if (name.starts_with('/')) {
        return unixSocketAnswers(name, false);
    }
    const auto runtime = environment("XDG_RUNTIME_DIR");
    // A relative name lies under a nonempty XDG_RUNTIME_DIR; without one there is nothing to try.
    return runtime && !runtime->empty() && unixSocketAnswers(*runtime + "/" + name, false);
}

} // namespace

std::optional<std::string> silentDisplay(const os::EnvironmentLookup& environment) {
    const auto display = environment("DISPLAY");
    const auto wayland = environment("WAYLAND_DISPLAY");
    const bool hasDisplay = display && !display->empty();
    const bool hasWayland = wayland && !wayland->empty();
    // One answering server is enough, even when the other variable names a server that is gone.
    if ((hasDisplay && xServerAnswers(*display)) || (hasWayland && waylandAnswers(environment, *wayland))) {
        return std::nullopt;
    }
    // When both are set and neither answers, DISPLAY is the one reported.
    if (hasDisplay) {
        return "DISPLAY=" + *display;
    }
    if (hasWayland) {
        return "WAYLAND_DISPLAY=" + *wayland;
    }
    return std::nullopt;
}

} // namespace korvex::ui
