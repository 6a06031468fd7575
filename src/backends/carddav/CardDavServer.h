#pragma once

#include "archive/Backend.h"
#include "backends/carddav/CardDavOptions.h"

namespace korvex::carddav {

// Address books on CardDAV servers as a destination: an archive address that is an http(s) URL names
// one address book, one vCard per item.
class CardDavServer : public archive::Backend {
public:
    explicit CardDavServer(CardDavOptions options);

    std::string description() const override;
    std::unique_ptr<archive::Session> open(archive::Access access) override;
    bool serves(std::string_view address) const override;
    void checkAddress(const std::string& address) const override;
    std::string shownAddress(const std::string& address) const override;
    // The server's own name (its Server header), asked of the address book.
    std::optional<archive::ArchiveDescription> describeArchive(const std::string& address) override;
    // A server's address (a bare host name counts as https) or an address book's.
    bool browses(std::string_view typed) const override;
    std::vector<archive::Place> browse(const std::string& typed) override;

private:
    CardDavOptions m_options;
};

} // namespace korvex::carddav
