/*
 * Runs HTTP requests over a libcurl multi handle, capped at a few connections. submit parks each
 * request as a Job in the waiting queue. poll starts the Jobs that are due up to the connection
 * limit, drives the transfers and passes finished handles to finish. finish either requeues the
 * Job for an allowed redirect or for a delayed retry, or hands the response to the Job's callback.
 * The pool also learns which login scheme servers accept and narrows m_auth accordingly, so later
 * requests send that scheme right away.
 */
#include "backends/carddav/http/ConnectionPool.h"

#include "backends/carddav/http/Url.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"

#include <curl/header.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

namespace korvex::carddav {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int maxRedirects = 5;

// Write callback for libcurl. Returning the full byte count tells libcurl the data was consumed;
// any other value would abort the transfer.
size_t appendBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Reads the first instance of a response header from the last request of the transfer; a header
// that is absent gives an empty string.
std::string header(CURL* easy, const char* name) {
    curl_header* found = nullptr;
    if (curl_easy_header(easy, name, 0, CURLH_HEADER, -1, &found) != CURLHE_OK || found == nullptr) {
        return {};
    }
    return found->value;
}

template <typename T>
void set(CURL* easy, CURLoption option, T value) {
    if (const CURLcode code = curl_easy_setopt(easy, option, value); code != CURLE_OK) {
        throw core::Error(core::errors::InternalError,
                          "libcurl refused option " + std::to_string(option) + ": " + curl_easy_strerror(code));
    }
}

void append(CurlHeaderList& list, const std::string& line) {
    curl_slist* extended = curl_slist_append(list.get(), line.c_str());
    if (extended == nullptr) {
        throw core::Error(core::errors::InternalError, "libcurl could not store a request header");
    }
    // curl_slist_append returns the same head once the list exists; the first call makes it.
    static_cast<void>(list.release());
    list.reset(extended);
}

// Collects the distinct scheme names, meaning the word before the first space, across every
// WWW-Authenticate header. For example, "Basic realm=x" and "Digest realm=y" give {"Basic",
// "Digest"}.
std::vector<std::string> authSchemes(CURL* easy) {
    std::vector<std::string> schemes;
    curl_header* found = nullptr;
    for (std::size_t index = 0;
         curl_easy_header(easy, "WWW-Authenticate", index, CURLH_HEADER, -1, &found) == CURLHE_OK && found != nullptr;
         ++index) {
        const std::string_view value = found->value;
        const std::string scheme(value.substr(0, value.find(' ')));
        if (!scheme.empty() && std::find(schemes.begin(), schemes.end(), scheme) == schemes.end()) {
            schemes.push_back(scheme);
        }
        // `amount` is the number of instances of the header, so the loop stops after the last one
        // instead of asking for an index that does not exist.
        if (index + 1 >= found->amount) {
            break;
        }
    }
    return schemes;
}

// The scheme libcurl chose among those offered: the strongest both sides speak.
long schemeTaken(long offered, long allowed) {
    // For example, offered Basic|Digest and allowed Basic|Digest gives Digest, offered Basic alone
    // gives Basic, and a server offering only other schemes gives 0, which leaves m_auth
    // unchanged.
    const long both = offered & allowed;
    return (both & CURLAUTH_DIGEST) != 0 ? CURLAUTH_DIGEST : both & CURLAUTH_BASIC;
}

} // namespace

// Everything a request needs across its attempts. The easy handle, header list, request body and
// error buffer live here because libcurl reads them, or writes into them, while the transfer runs.
struct ConnectionPool::Job {
    HttpRequest request;
    Callback callback;
    // Counts attempts at the current URL, and retries are capped by this number. notBefore holds a
    // retry back until its pause is over.
    int attempts = 0;
    int redirects = 0;
    Clock::time_point notBefore = Clock::now();
    CurlEasy easy;
    CurlHeaderList headers;
    HttpResponse response;
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};
};

ConnectionPool::ConnectionPool(ConnectionSettings settings) : m_settings(std::move(settings)) {
    // Checked before any request, so a netrc file others can read stops the pool from being built
    // at all.
    m_settings.requirePrivateNetrc();
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        throw core::Error(core::errors::InternalError, "libcurl could not be initialised");
    }
    m_multi.reset(curl_multi_init());
    if (!m_multi) {
        curl_global_cleanup();
        throw core::Error(core::errors::InternalError, "libcurl could not create a connection pool");
    }
    // A setting of 0 or less still gives one connection. The same cap is applied again in
    // startDueJobs and poll.
    const long connections = std::max(1, m_settings.maxConnections);
    curl_multi_setopt(m_multi.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, connections);
    curl_multi_setopt(m_multi.get(), CURLMOPT_MAXCONNECTS, connections);
    curl_multi_setopt(m_multi.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
}

ConnectionPool::~ConnectionPool() {
    // Easy handles are detached from the multi handle before the Jobs that own them are destroyed
    // and before the multi handle itself is cleaned up.
    for (auto& [easy, job] : m_running) {
        curl_multi_remove_handle(m_multi.get(), easy);
    }
    m_running.clear();
    m_waiting.clear();
    m_multi.reset();
    curl_global_cleanup();
}

void ConnectionPool::submit(HttpRequest request, Callback callback) {
    // Refuses a URL with credentials or another scheme before anything is sent.
    parseUrl(request.url);
    auto job = std::make_unique<Job>();
    job->request = std::move(request);
    job->callback = std::move(callback);
    m_waiting.push_back(std::move(job));
}

void ConnectionPool::start(std::unique_ptr<Job> job) {
    // Each attempt gets a fresh easy handle and an empty response, so nothing from a failed
    // attempt leaks into the next one.
    job->easy.reset(curl_easy_init());
    if (!job->easy) {
        throw core::Error(core::errors::InternalError, "libcurl could not create a request");
    }
    ++job->attempts;
    job->response = HttpResponse{};
    job->errorBuffer.fill('\0');
    CURL* easy = job->easy.get();
    const HttpRequest& request = job->request;

    CurlHeaderList headers;
    for (const std::string& line : request.headers) {
        append(headers, line);
    }
    if (!request.body.empty()) {
        // Radicale speaks HTTP/1.0 and never answers "100 Continue": without this every upload waits a second.
        append(headers, "Expect:");
    }
    // The list is moved into the Job because CURLOPT_HTTPHEADER stores only the pointer.
    job->headers = std::move(headers);

    set(easy, CURLOPT_URL, request.url.c_str());
    set(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    set(easy, CURLOPT_NOSIGNAL, 1L);
    set(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // A password never crosses the network in plain http: such a request goes without one.
    job->response.passwordWithheld = !mayCarryPassword(parseUrl(request.url));
    if (job->response.passwordWithheld) {
        set(easy, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    } else {
        set(easy, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
        // With no file set, libcurl looks up its default netrc location.
        if (!m_settings.netrcFile.empty()) {
            set(easy, CURLOPT_NETRC_FILE, m_settings.netrcFile.c_str());
        }
        set(easy, CURLOPT_HTTPAUTH, m_auth);
    }
    set(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    set(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (m_settings.caFile) {
        // Added to the system's store (libcurl keeps its default CA folder), not in place of it.
        set(easy, CURLOPT_CAINFO, m_settings.caFile->c_str());
    }
    set(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_settings.connectTimeout.count()));
    set(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_settings.stallTimeout.count()));
    set(easy, CURLOPT_ERRORBUFFER, job->errorBuffer.data());
    set(easy, CURLOPT_WRITEFUNCTION, &appendBody);
    set(easy, CURLOPT_WRITEDATA, static_cast<void*>(&job->response.body));
    set(easy, CURLOPT_HTTPHEADER, job->headers.get());
    if (request.method == "GET") {
        set(easy, CURLOPT_HTTPGET, 1L);
    } else {
        set(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // POSTFIELDS points into the Job's request body without copying it, so the body must stay
    // unchanged until the transfer ends.
    if (!request.body.empty()) {
        set(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        set(easy, CURLOPT_POSTFIELDS, request.body.data());
    }
    if (curl_multi_add_handle(m_multi.get(), easy) != CURLM_OK) {
        throw core::Error(core::errors::InternalError, "libcurl could not start a request");
    }
    // The map is keyed by the raw handle so that finish can find the Job from the handle
    // curl_multi_info_read reports.
    m_running.emplace(easy, std::move(job));
}

void ConnectionPool::finish(CURL* easy, CURLcode result) {
    auto found = m_running.find(easy);
    if (found == m_running.end()) {
        return;
    }
    std::unique_ptr<Job> job = std::move(found->second);
    m_running.erase(found);
    curl_multi_remove_handle(m_multi.get(), easy);

    HttpResponse& response = job->response;
    response.attempts = job->attempts;
    response.curlCode = result;
    response.url = job->request.url;
    // Status 0 marks a transport failure. The message comes from the error buffer when libcurl
    // filled it, and otherwise from the generic text for the code.
    if (result != CURLE_OK) {
        response.status = 0;
        response.curlError = job->errorBuffer[0] != '\0' ? std::string(job->errorBuffer.data())
                                                         : std::string(curl_easy_strerror(result));
    } else {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        response.status = status;
        response.etag = header(easy, "ETag");
        response.server = header(easy, "Server");
        long offered = 0;
        curl_easy_getinfo(easy, CURLINFO_HTTPAUTH_AVAIL, &offered);
        // A 401 records the offered schemes for the caller to report. On any other answer m_auth
        // is narrowed to the scheme both sides share, so later requests send it with the first
        // try.
        if (status == 401) {
            response.authSchemes = authSchemes(easy);
        } else if (offered != 0 && !response.passwordWithheld && schemeTaken(offered, m_auth) != 0) {
            m_auth = schemeTaken(offered, m_auth);
        }
        // Resolved here rather than taken from CURLINFO_REDIRECT_URL: libcurl puts the user name and password
        // it found in .netrc into that URL.
        response.location = header(easy, "Location");
        if (!response.location.empty()) {
            try {
                response.location = resolveUrl(job->request.url, response.location);
            } catch (const core::Error&) {
                // Kept as sent: an address that cannot be read is not followed, and the error shows it.
            }
        }
    }
    // The handle is released now; a redirect or retry creates a new one in start.
    job->easy.reset();

    const bool redirect = response.status >= 300 && response.status < 400 && !response.location.empty();
    // A 3xx without a Location header is not a redirect; it goes on to the callback as an ordinary
    // response.
    if (redirect && job->redirects < maxRedirects &&
        mayFollowRedirect(job->request.redirects, job->request.url, response.location)) {
        ++job->redirects;
        // start increments attempts again, so a redirect does not use up a retry. Redirects have
        // their own cap of 5.
        --job->attempts;
        job->request.url = response.location;
        job->notBefore = Clock::now();
        // The redirect goes to the front of the queue and is due at once, so it runs before
        // requests queued earlier.
        m_waiting.push_front(std::move(job));
        return;
    }
    // Only idempotent requests are retried. With firstRetryDelay at 200 ms and attempts at 1, 2
    // and 3, the pauses are 200, 400 and 800 ms. Once attempts reaches maxAttempts (4), the
    // failure goes to the callback.
    if (isTransientFailure(response) && isIdempotent(job->request) && job->attempts < m_settings.maxAttempts) {
        job->notBefore = Clock::now() + m_settings.firstRetryDelay * (1 << (job->attempts - 1));
        m_waiting.push_back(std::move(job));
        return;
    }
    // The callback runs inside poll; if it throws, the exception leaves poll and the remaining
    // Jobs stay queued.
    job->callback(std::move(response));
}

void ConnectionPool::startDueJobs() {
    const auto now = Clock::now();
    const std::size_t limit = static_cast<std::size_t>(std::max(1, m_settings.maxConnections));
    // Jobs that are not yet due keep their place; the loop starts later due Jobs in their queue
    // order until the connection cap is reached.
    for (auto it = m_waiting.begin(); it != m_waiting.end() && m_running.size() < limit;) {
        if ((*it)->notBefore <= now) {
            std::unique_ptr<Job> job = std::move(*it);
            it = m_waiting.erase(it);
            start(std::move(job));
        } else {
            ++it;
        }
    }
}

std::chrono::milliseconds ConnectionPool::timeUntilNextDueJob(std::chrono::milliseconds limit) const {
    const auto now = Clock::now();
    auto wait = limit;
    for (const auto& job : m_waiting) {
        const auto due = std::chrono::duration_cast<std::chrono::milliseconds>(job->notBefore - now);
        // Overdue Jobs count as 0 ms, so the result is the time until the earliest Job is due,
        // never more than `limit`.
        wait = std::min(wait, std::max(due, std::chrono::milliseconds(0)));
    }
    return wait;
}

std::size_t ConnectionPool::poll(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // The loop is do-while, so even a zero timeout runs one round of starting Jobs and collecting
    // finished ones.
    do {
        startDueJobs();
        int stillRunning = 0;
        curl_multi_perform(m_multi.get(), &stillRunning);
        int queued = 0;
        // Finished transfers are drained after each perform; finish may requeue a Job, and the
        // next round starts it.
        while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) {
                finish(message->easy_handle, message->data.result);
            }
        }
        // With nothing running or waiting, poll returns at once instead of sleeping until the
        // deadline.
        if (m_running.empty() && m_waiting.empty()) {
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        auto wait = std::max(std::chrono::milliseconds(0), left);
        // Waiting jobs that are due have been started unless every connection is busy.
        if (m_running.size() < static_cast<std::size_t>(std::max(1, m_settings.maxConnections))) {
            wait = timeUntilNextDueJob(wait);
        }
        // curl_multi_poll also returns early on socket activity, so a short wait never delays
        // transfers that are in progress.
        curl_multi_poll(m_multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
    } while (Clock::now() < deadline);
    return m_running.size() + m_waiting.size();
}

void ConnectionPool::waitAll() {
    // Each call works for at most one second; the loop ends once no request is left running or
    // waiting.
    while (poll(std::chrono::milliseconds(1000)) > 0) {
    }
}

HttpResponse ConnectionPool::perform(HttpRequest request) {
    // Shared with the callback: when another request's callback throws out of poll(), this one may still be
    // queued after the function has left.
    auto answer = std::make_shared<std::optional<HttpResponse>>();
    submit(std::move(request), [answer](HttpResponse response) { *answer = std::move(response); });
    // Other queued requests make progress here too, and their callbacks may run before this answer
    // arrives.
    while (!*answer) {
        poll(std::chrono::milliseconds(1000));
    }
    return std::move(**answer);
}

} // namespace korvex::carddav
