/*
 * Wraps the local David API so that each session it logs on to is handed to a RoutingSession,
 * together with the environment lookup and a flag that is true for Logon and false for
 * LogonToRead. The other calls pass straight through to LocalDavidApi.
 */
#include "destination/DavidApiFactory.h"

#include "destination/RoutingSession.h"
#include "localstore/DavidRoot.h"
#include "localstore/LocalDavidApi.h"

namespace korvex::destination {

namespace {

class RoutingDavidApi : public david::DavidApi {
public:
    // m_environment is declared before m_local, so it is copied from options before options is
    // moved into m_local; swapping the two declarations would copy from a moved-from value.
    explicit RoutingDavidApi(localstore::StoreOptions options)
        : m_environment(options.environment), m_local(std::move(options)) {}

    void SetLoginOptions(std::int32_t options) override { m_local.SetLoginOptions(options); }
    std::unique_ptr<david::ArchiveSession> Logon(const std::string& server, const std::string& user,
                                                 const std::string& password, const std::string& arg4,
                                                 const std::string& arg5, const std::string& auth) override {
        return std::make_unique<RoutingSession>(m_local.Logon(server, user, password, arg4, arg5, auth), true,
                                                m_environment);
    }
    std::string Description() const override { return m_local.Description(); }
    std::unique_ptr<david::ArchiveSession> LogonToRead(const std::string& server, const std::string& user,
                                                       const std::string& password, const std::string& arg4,
                                                       const std::string& arg5, const std::string& auth) override {
        return std::make_unique<RoutingSession>(m_local.LogonToRead(server, user, password, arg4, arg5, auth), false,
                                                m_environment);
    }

private:
    core::EnvironmentLookup m_environment;
    localstore::LocalDavidApi m_local;
};

} // namespace

std::unique_ptr<david::DavidApi> createDavidApi(localstore::StoreOptions options) {
    return std::make_unique<RoutingDavidApi>(std::move(options));
}

// Passes empty options, so the root is located without the settings a caller gave to
// createDavidApi.
std::filesystem::path davidRootFolder() {
    return localstore::locateDavidRoot({}).path;
}

} // namespace korvex::destination
