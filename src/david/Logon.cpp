#include "david/DavidServer.h"

namespace korvex::david {

std::unique_ptr<ArchiveSession> logon(DavidApi& api) {
    api.SetLoginOptions(1);
    return api.Logon("", "", "", "", "", "AUTH");
}

} // namespace korvex::david
