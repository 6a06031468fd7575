/*
 * Builds the error for a folder without an archive database: a store error that names the folder
 * and the command that creates an archive there.
 */
#include "backends/local/StoreError.h"

namespace korvex::localstore {

core::Error notAnArchive(const std::filesystem::path& folder) {
    return storeError("the folder " + folder.string() +
                      " is not an archive (it holds no archive database); create a new archive with: "
                      "korvex-archive create " +
                      folder.string());
}

} // namespace korvex::localstore
