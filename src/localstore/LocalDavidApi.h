#pragma once

#include "david/DavidServer.h"
#include "localstore/LocalArchiveSession.h"
#include "localstore/StoreOptions.h"

#include <memory>

namespace korvex::localstore {

// The API object of the local archive store. The root is found anew at each logon.
class LocalDavidApi : public david::DavidApi {
public:
    explicit LocalDavidApi(StoreOptions options = {});

    void SetLoginOptions(std::int32_t options) override { m_loginOptions = options; }
    // The local store has no accounts: the texts are accepted as the server's own library takes them
    // from this program (five empty, "AUTH"), and the user is the one running the program.
    std::unique_ptr<david::ArchiveSession> Logon(const std::string& server, const std::string& user,
                                                 const std::string& password, const std::string& arg4,
                                                 const std::string& arg5, const std::string& auth) override;
    std::string Description() const override;
    // Also creates no David root: a default root that does not exist yet is reported as missing.
    std::unique_ptr<david::ArchiveSession> LogonToRead(const std::string& server, const std::string& user,
                                                       const std::string& password, const std::string& arg4,
                                                       const std::string& arg5, const std::string& auth) override;

    std::unique_ptr<LocalArchiveSession> logonLocal(OpenMode access = OpenMode::ReadWrite);

private:
    StoreOptions m_options;
    std::int32_t m_loginOptions = 0;
};

// The operating-system login name of the user running the program.
std::string loginName(const Environment& environment);

} // namespace korvex::localstore
