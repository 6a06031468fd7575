#pragma once

#include "archive/Access.h"
#include "archive/ArchiveDescription.h"
#include "archive/Place.h"
#include "archive/Session.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::archive {

// The address server the program runs against: what the transfer, the categories and the window know
// of a destination. Every failing call throws core::Error.
//
// The David server's own library names the same things otherwise; where a reader meets those names:
//   SetLoginOptions(1) + Logon(...)   open(Access::Write)
//   a read-only logon                 open(Access::ReadSnapshot)
//   openArchive(path)                  Session::openArchive
//   GetSpecialArchive(101), the TIC   Session::logArchive
//   DavidRoot                         Session::davidRoot
//   Logoff                            Session::close
//   AllItems, NewItem, Item(i)        Archive::allItems, ItemCollection::newItem, ItemCollection::item
//   Item.Delete                       Item::remove
class Server {
public:
    virtual ~Server() = default;

    // What the server is, in one line: its name, version and where it keeps its archives.
    virtual std::string description() const = 0;
    virtual std::unique_ptr<Session> open(Access access) = 0;

    // Refuses an archive address no run may use (a login written into a URL) before anything is read;
    // the detail never repeats a password.
    virtual void checkAddress(const std::string& /*address*/) const {}
    // The address as reports and the window show it: without a user name or password.
    virtual std::string shownAddress(const std::string& address) const { return address; }
    // What the server keeping the archive says of itself; nothing for an archive that is a folder here.
    // May ask the server.
    virtual std::optional<ArchiveDescription> describeArchive(const std::string& /*address*/) { return std::nullopt; }

    // Finding archives on a server for the archive chooser: whether `typed` (what the user typed: a
    // server's address, an archive's) is something browse() starts from, and what is found there.
    virtual bool browses(std::string_view /*typed*/) const { return false; }
    virtual std::vector<Place> browse(const std::string& typed);
};

} // namespace korvex::archive
