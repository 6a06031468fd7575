/*
 * Builds the archive server the program uses from a list of backends, CardDAV first and the local
 * store second. DestinationServer answers each request by asking its backends: the first one that
 * serves or browses an address for showing and browsing, chooseBackend for checking and
 * describing, and the one that keeps the log for the description. Each session gets the whole
 * backend list and the access mode.
 */
#include "destination/Destination.h"

#include "backends/carddav/CardDavServer.h"
#include "backends/local/DavidRoot.h"
#include "backends/local/LocalServer.h"
#include "categories/CategoryCatalogue.h"
#include "destination/DestinationSession.h"

#include <algorithm>

namespace korvex::destination {

namespace {

// Asks each backend in turn; the only place that chooses among them.
class DestinationServer : public archive::Server {
public:
    explicit DestinationServer(Backends backends) : m_backends(std::move(backends)) {}

    // The server that keeps the log is the David server the program runs against; the others describe
    // their archives one by one.
    std::string description() const override {
        // Without a backend that keeps the log, the first backend's description is used, and with
        // no backends the text is empty.
        for (const auto& backend : m_backends) {
            if (backend->keepsLog()) {
                return backend->description();
            }
        }
        return m_backends.empty() ? std::string() : m_backends.front()->description();
    }
    std::unique_ptr<archive::Session> open(archive::Access access) override {
        return std::make_unique<DestinationSession>(m_backends, access);
    }
    void checkAddress(const std::string& address) const override { backendOf(address).checkAddress(address); }
    std::string shownAddress(const std::string& address) const override {
        const auto found = std::find_if(m_backends.begin(), m_backends.end(),
                                        [&](const auto& backend) { return backend->serves(address); });
        // An address that no backend serves is shown unchanged.
        return found == m_backends.end() ? address : (*found)->shownAddress(address);
    }
    std::optional<archive::ArchiveDescription> describeArchive(const std::string& address) override {
        return backendOf(address).describeArchive(address);
    }
    bool browses(std::string_view typed) const override {
        return std::any_of(m_backends.begin(), m_backends.end(),
                           [&](const auto& backend) { return backend->browses(typed); });
    }
    std::vector<archive::Place> browse(const std::string& typed) override {
        for (const auto& backend : m_backends) {
            if (backend->browses(typed)) {
                return backend->browse(typed);
            }
        }
        // When no backend browses the text, the base class answers.
        return archive::Server::browse(typed);
    }

private:
    archive::Backend& backendOf(std::string_view address) const {
        return *m_backends[chooseBackend(m_backends, address)];
    }

    Backends m_backends;
};

} // namespace

Backends builtInBackends(const DestinationOptions& options) {
    localstore::StoreOptions store;
    store.root = options.root;
    store.environment = options.environment;
    // The CardDAV journal and the category names live in the David root, found anew at each session.
    const auto root = [store] { return localstore::locateDavidRoot(store).path; };
    carddav::CardDavOptions dav;
    dav.environment = options.environment;
    dav.journalFolder = [root] { return root() / "JOURNAL"; };
    dav.categoryNames = [root] {
        return categories::readCategoryCatalogue(categories::catalogueFilePath(root().string())).names;
    };
    // The order sets priority wherever the first match wins (shownAddress, browse): CardDAV is
    // asked before the local store.
    return {std::make_shared<carddav::CardDavServer>(std::move(dav)), std::make_shared<localstore::LocalServer>(store)};
}

std::unique_ptr<archive::Server> createServer(Backends backends) {
    return std::make_unique<DestinationServer>(std::move(backends));
}

std::unique_ptr<archive::Server> createServer(const DestinationOptions& options) {
    return createServer(builtInBackends(options));
}

std::filesystem::path davidRootFolder() {
    // Passes empty options, so the root is located without any options a caller gave to
    // createServer.
    return localstore::locateDavidRoot({}).path;
}

} // namespace korvex::destination
