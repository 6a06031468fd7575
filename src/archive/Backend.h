#pragma once

#include "archive/Server.h"

#include <string_view>

namespace korvex::archive {

// One kind of destination (the local store, CardDAV address books, ...): a server for the archives
// whose addresses it serves. The destination layer asks each backend in turn.
class Backend : public Server {
public:
    // Whether the archive `address` names is one of this backend's.
    virtual bool serves(std::string_view address) const = 0;
    // Whether its sessions keep the log archive, the David root and the user runs are logged as.
    virtual bool keepsLog() const { return false; }
};

} // namespace korvex::archive
