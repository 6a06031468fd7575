#pragma once

#include "archive/Archive.h"
#include "os/Environment.h"
#include "os/FileDescriptor.h"

#include <filesystem>
#include <functional>
#include <string>

namespace korvex::carddav {

// Keeps a second Korvex run of this account out of an address book while one writes it: an flock on
// a file in the user's runtime folder, named after the collection's URL. Runs from other machines are
// not kept out; the ETags keep their writes from overwriting each other.
class CollectionLock : public archive::RunLease {
public:
    // Waits while another run holds the collection, calling `stillWaiting` about every 100 ms; throws
    // core::Error (errors::Interrupted) when it returns false.
    CollectionLock(const std::filesystem::path& file, const std::string& collectionUrl,
                   const std::function<bool()>& stillWaiting);

private:
    os::FileDescriptor m_file; // closing it releases the lock
};

// The lock file of a collection: $XDG_RUNTIME_DIR, else the temporary folder with the user's id in the name.
std::filesystem::path collectionLockFile(const std::string& collectionUrl, const os::EnvironmentLookup& environment);

} // namespace korvex::carddav
