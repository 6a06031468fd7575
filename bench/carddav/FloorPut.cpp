/*
 * PUTs a list of prepared cards into an address book through libcurl's multi interface, with at
 * most `connections` requests in flight. Floor gives each slot one easy handle that it reuses.
 * run() starts one card per slot, then alternates curl_multi_perform with collect(). collect()
 * counts each finished request and hands its slot the next card until none remain. Each PUT
 * carries If-None-Match: *, so a card the book already holds does not count as created.
 */
#include "FloorPut.h"

#include <curl/curl.h>

#include <memory>
#include <stdexcept>

namespace korvex::bench {

namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Response bodies are dropped. Returning the full size tells libcurl all of it was taken.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// One of the `connections` request slots; its easy handle is reused card after card.
struct Slot {
    std::unique_ptr<CURL, EasyDeleter> easy;
    std::string url;
    // Index into the cards of the request this slot is carrying.
    std::size_t card = 0;
};

class Floor {
public:
    Floor(std::string bookUrl, const std::vector<PreparedCard>& cards, std::filesystem::path netrcFile, int connections)
        : m_bookUrl(std::move(bookUrl)), m_cards(cards), m_netrcFile(std::move(netrcFile)), m_multi(curl_multi_init()),
          m_slots(static_cast<std::size_t>(connections)) {
        if (!m_multi) {
            throw std::runtime_error("curl_multi_init failed");
        }
        // Both limits equal the slot count, so the requests share at most `connections`
        // connections, kept open from card to card.
        curl_multi_setopt(m_multi.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(connections));
        curl_multi_setopt(m_multi.get(), CURLMOPT_MAXCONNECTS, static_cast<long>(connections));
        // The empty Expect: header keeps libcurl from sending Expect: 100-continue and waiting for
        // the reply before the body.
        for (const char* line : {"Content-Type: text/vcard; charset=utf-8", "If-None-Match: *", "Expect:"}) {
            // curl_slist_append may return a new head, so the list leaves the unique_ptr through
            // release() and comes back through reset().
            m_headers.reset(curl_slist_append(m_headers.release(), line));
        }
        for (Slot& slot : m_slots) {
            slot.easy.reset(curl_easy_init());
        }
    }

    FloorResult run() {
        for (Slot& slot : m_slots) {
            startNext(slot);
        }
        // m_inFlight counts handles added but not yet collected. It reaches zero only after every
        // card has been started and finished.
        while (m_inFlight > 0) {
            int running = 0;
            curl_multi_perform(m_multi.get(), &running);
            collect();
            if (m_inFlight > 0) {
                // Waits up to 1000 ms for socket activity before performing again.
                curl_multi_poll(m_multi.get(), nullptr, 0, 1000, nullptr);
            }
        }
        return std::move(m_result);
    }

private:
    void startNext(Slot& slot) {
        if (m_next >= m_cards.size()) {
            return;
        }
        // m_next hands out each card index once across all slots. A slot that finds no card left
        // stays idle.
        slot.card = m_next++;
        const PreparedCard& card = m_cards[slot.card];
        slot.url = m_bookUrl + card.name;
        CURL* easy = slot.easy.get();
        curl_easy_setopt(easy, CURLOPT_URL, slot.url.c_str());
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
        // libcurl does not copy POSTFIELDS, so the card text must outlive the request. m_cards
        // refers to the caller's vector, which lasts for the whole run.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, card.vcard.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(card.vcard.size()));
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headers.get());
        curl_easy_setopt(easy, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
        curl_easy_setopt(easy, CURLOPT_NETRC_FILE, m_netrcFile.c_str());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
        // The slot's address travels as private data, so collect() knows which slot finished.
        // m_slots never resizes after construction, so the address stays valid.
        curl_easy_setopt(easy, CURLOPT_PRIVATE, static_cast<void*>(&slot));
        if (curl_multi_add_handle(m_multi.get(), easy) != CURLM_OK) {
            throw std::runtime_error("curl_multi_add_handle failed");
        }
        ++m_inFlight;
    }

    void collect() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            void* privateData = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &privateData);
            Slot& slot = *static_cast<Slot*>(privateData);
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            // The handle leaves the multi handle before startNext re-adds it with the next card's
            // options.
            curl_multi_remove_handle(m_multi.get(), easy);
            --m_inFlight;
            // Only 201 and 204 count as created. A transport error is recorded by its libcurl
            // message, and any other status by its number, each after the card's URL.
            if (code == CURLE_OK && (status == 201 || status == 204)) {
                ++m_result.created;
            } else {
                m_result.failures.push_back(slot.url + ": " +
                                            (code != CURLE_OK ? curl_easy_strerror(code) : std::to_string(status)));
            }
            startNext(slot);
        }
    }

    std::string m_bookUrl;
    const std::vector<PreparedCard>& m_cards;
    std::filesystem::path m_netrcFile;
    std::unique_ptr<CURLM, MultiDeleter> m_multi;
    std::unique_ptr<curl_slist, ListDeleter> m_headers;
    std::vector<Slot> m_slots;
    std::size_t m_next = 0;
    std::size_t m_inFlight = 0;
    FloorResult m_result;
};

} // namespace

FloorResult putAll(const std::string& bookUrl, const std::vector<PreparedCard>& cards,
                   const std::filesystem::path& netrcFile, int connections) {
    // Floor is a temporary destroyed at the end of its statement, so its handles are cleaned up
    // before curl_global_cleanup.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    FloorResult result = Floor(bookUrl, cards, netrcFile, connections).run();
    curl_global_cleanup();
    return result;
}

} // namespace korvex::bench
