#include "david/DavidServer.h"

namespace korvex::transfer {

std::unique_ptr<ArchiveSession> logon(DavidApi& api) {
    api.SetLoginOptions(1);
    return api.Logon("", "", "", "", "", "AUTH");
}

} // namespace korvex::transfer
