#pragma once

#include "backends/carddav/http/ConnectionSettings.h"
#include "backends/carddav/http/CurlHandles.h"
#include "backends/carddav/http/HttpExchange.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace korvex::carddav {

// A few keep-alive connections shared by many requests. A caller can queue hundreds of uploads and learn
// the outcome of every one before it reports the work done; transient failures of idempotent requests are
// retried a bounded number of times with growing pauses, so one dropped connection does not fail a run
// while a server that is gone fails it within seconds.
class ConnectionPool {
public:
    using Callback = std::function<void(HttpResponse)>;

    explicit ConnectionPool(ConnectionSettings settings);
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // Queues `request`; `callback` receives the final response (after retries and allowed redirects)
    // from within poll() or waitAll(). A response with status 0 carries libcurl's error.
    void submit(HttpRequest request, Callback callback);

    // Works for at most `timeout`; returns how many requests are not finished yet.
    std::size_t poll(std::chrono::milliseconds timeout);

    // Works until every submitted request has had its callback called.
    void waitAll();

    // Submits `request` and works until it is answered.
    HttpResponse perform(HttpRequest request);

    const ConnectionSettings& settings() const noexcept { return m_settings; }

private:
    struct Job;

    void startDueJobs();
    void start(std::unique_ptr<Job> job);
    void finish(CURL* easy, CURLcode result);
    std::chrono::milliseconds timeUntilNextDueJob(std::chrono::milliseconds limit) const;

    ConnectionSettings m_settings;
    CurlMulti m_multi;
    std::deque<std::unique_ptr<Job>> m_waiting;
    std::map<CURL*, std::unique_ptr<Job>> m_running;
    // The login schemes offered to servers. Until one has asked, Basic and Digest both (libcurl then
    // sends the first request without a password and answers the server's challenge); once a server
    // has taken a login, its scheme alone, so that Basic goes with the first request again.
    long m_auth = CURLAUTH_BASIC | CURLAUTH_DIGEST;
};

} // namespace korvex::carddav
