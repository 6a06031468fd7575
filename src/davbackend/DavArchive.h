#pragma once

#include "core/Environment.h"
#include "davbackend/DavCollection.h"
#include "david/DavidServer.h"

#include <memory>

namespace korvex::davbackend {

// An address book as an archive of the David interface.
class DavArchive : public david::Archive {
public:
    DavArchive(std::shared_ptr<DavCollection> collection, core::EnvironmentLookup environment);

    std::shared_ptr<david::ItemCollection> AllItems() override;
    std::unique_ptr<david::RunLease> LockForRun(const std::function<bool()>& stillWaiting) override;

private:
    std::shared_ptr<DavCollection> m_collection;
    core::EnvironmentLookup m_environment;
};

} // namespace korvex::davbackend
