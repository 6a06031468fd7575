/*
 * Runs a program in a child process and measures it from outside: the child's standard output goes
 * into a pipe, the parent drains that pipe to end of file, then reaps the child with wait4 for its
 * processor time and peak resident size. Pipe owns both descriptors and closes each at most once.
 */
#include "ChildProcess.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace korvex::bench {

namespace {

// A timeval of 2 s and 500000 µs gives 2.5.
double seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

class Pipe {
public:
    Pipe() {
        if (pipe(m_ends) != 0) {
            throw std::runtime_error("pipe failed");
        }
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int readEnd() const { return m_ends[0]; }
    int writeEnd() const { return m_ends[1]; }
    void closeRead() { closeEnd(0); }
    void closeWrite() { closeEnd(1); }

private:
    void closeEnd(int which) {
        if (m_ends[which] >= 0) {
            close(m_ends[which]);
            m_ends[which] = -1;
        }
    }
    int m_ends[2] = {-1, -1};
};

} // namespace

ChildCost runChild(const std::vector<std::string>& argv) {
    std::vector<char*> arguments;
    for (const std::string& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);

    Pipe output;
    std::fflush(stdout);
    std::fflush(stderr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        // After dup2 both original ends are closed, so standard output is the child's only write
        // end.
        dup2(output.writeEnd(), STDOUT_FILENO);
        output.closeRead();
        output.closeWrite();
        execv(arguments[0], arguments.data());
        std::perror(arguments[0]);
        _exit(127);
    }
    // The parent drops its write end, so read returns 0 once the child exits.
    output.closeWrite();
    ChildCost cost;
    char buffer[4096];
    // Draining before waiting keeps a child with more output than the pipe holds from blocking;
    // EINTR retries, other errors stop reading.
    for (ssize_t got; (got = read(output.readEnd(), buffer, sizeof buffer)) != 0;) {
        if (got > 0) {
            cost.output.append(buffer, static_cast<std::size_t>(got));
        } else if (errno != EINTR) {
            break;
        }
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("wait4 failed");
        }
    }
    cost.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(argv.front() + " " + (argv.size() > 1 ? argv[1] : "") + " failed");
    }
    cost.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    cost.peakKiB = usage.ru_maxrss;
    return cost;
}

} // namespace korvex::bench
