#pragma once

#include "archive/Backend.h"
#include "backends/local/LocalArchiveSession.h"
#include "backends/local/StoreOptions.h"

#include <memory>

namespace korvex::localstore {

// The local archive store as a destination: every archive address that is not a URL is a folder under
// the David root, which also keeps the TIC with the run log. The root is found anew at each open.
class LocalServer : public archive::Backend {
public:
    explicit LocalServer(StoreOptions options = {});

    std::string description() const override;
    // The local store has no accounts: the user is the one running the program. ReadSnapshot also
    // creates no David root: a default root that does not exist yet is reported as missing.
    std::unique_ptr<archive::Session> open(archive::Access access) override;
    bool serves(std::string_view address) const override;
    bool keepsLog() const override { return true; }

    std::unique_ptr<LocalArchiveSession> openLocal(OpenMode access = OpenMode::ReadWrite);

private:
    StoreOptions m_options;
};

// The operating-system login name of the user running the program.
std::string loginName(const Environment& environment);

} // namespace korvex::localstore
