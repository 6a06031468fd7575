#include "destination/DavidApiFactory.h"

#include "localstore/DavidRoot.h"
#include "localstore/LocalDavidApi.h"

namespace korvex::destination {

std::unique_ptr<david::DavidApi> createDavidApi() {
    return std::make_unique<localstore::LocalDavidApi>();
}

std::filesystem::path davidRootFolder() {
    return localstore::locateDavidRoot({}).path;
}

} // namespace korvex::destination
