#include "destination/DavidApiFactory.h"

#include "localstore/DavidRoot.h"
#include "localstore/LocalDavidApi.h"

namespace korvex::destination {

std::unique_ptr<transfer::DavidApi> createDavidApi() {
    return std::make_unique<transfer::LocalDavidApi>();
}

std::filesystem::path davidRootFolder() {
    return transfer::locateDavidRoot({}).path;
}

} // namespace korvex::destination
