#pragma once

#include "david/DavidServer.h"
#include "localstore/StoreOptions.h"

#include <filesystem>
#include <memory>

namespace korvex::destination {

// The David server the program runs against: the local archive store under the David root, and an
// address book on a CardDAV server for an archive path that is its http(s) URL.
std::unique_ptr<david::DavidApi> createDavidApi(localstore::StoreOptions options = {});

// The David root the program's settings name (or the default), whether it exists or not.
std::filesystem::path davidRootFolder();

} // namespace korvex::destination
