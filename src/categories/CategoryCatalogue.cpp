/*
 * Reads and writes the category catalogue DAVID.CAT under a root folder, a file of fixed-size
 * records that each hold a Windows-1252 name at kNameOffset. Parsing converts each name to UTF-8,
 * encoding converts the names back and pads every record, and writing replaces the file atomically
 * while keeping its permissions.
 */
#include "categories/CategoryCatalogue.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "encoding/Windows1252.h"
#include "os/AtomicFile.h"
#include "os/ReadFile.h"

namespace korvex::categories {

namespace fs = std::filesystem;

fs::path catalogueFilePath(const std::string& davidRoot) {
    return fs::path(davidRoot) / "CODE" / "DAVID.CAT";
}

CategoryCatalogue parseCategoryCatalogue(std::string_view fileBytes) {
    CategoryCatalogue catalogue;
    for (std::size_t k = 0; k < kCategoryCount; ++k) {
        const std::size_t offset = k * kRecordSize + kNameOffset;
        // A short file yields only the records whose name starts inside it, and count tells how
        // many those were.
        if (offset >= fileBytes.size()) {
            break;
        }
        catalogue.count = static_cast<int>(k + 1);
        std::string_view name = fileBytes.substr(offset, kNameReadLimit);
        // The name ends at its first NUL byte, or after kNameReadLimit bytes.
        name = name.substr(0, name.find('\0'));
        catalogue.names[k] = encoding::cp1252ToUtf8(name);
    }
    return catalogue;
}

CategoryCatalogue readCategoryCatalogue(const fs::path& path) {
    try {
        return parseCategoryCatalogue(os::readWholeFile(path, kCatalogueFileSizeLimit));
    } catch (const core::Error& error) {
        if (error.number() == core::errors::FileNotFound) {
            // A missing file reads as an empty catalogue; other errors pass on.
            return {};
        }
        throw;
    }
}

std::string encodeCategoryCatalogue(const CategoryNames& names) {
    std::string bytes;
    bytes.reserve(kCatalogueSize);
    for (std::size_t k = 0; k < kCategoryCount; ++k) {
        const std::string label = "category " + std::to_string(k + 1);
        std::string name;
        try {
            name = encoding::utf8ToCp1252(names[k]);
        } catch (const core::Error& error) {
            // The error keeps its number and names the category, as in "category 3: ...".
            throw core::Error(error.number(), label + ": " + error.detail());
        }
        if (name.size() > kNameWidth) {
            throw core::Error(core::errors::InvalidProcedureCall,
                              label + ": the name has " + std::to_string(name.size()) +
                                  " characters; the catalogue holds at most " + std::to_string(kNameWidth));
        }
        // Each record is kNameOffset zero bytes, the name, then zero bytes up to kNameWidth, so
        // every name takes the same width whatever its length.
        bytes.append(kNameOffset, '\0');
        bytes += name;
        bytes.append(kNameWidth - name.size(), '\0');
    }
    return bytes;
}

void writeCategoryCatalogue(const fs::path& path, const CategoryNames& names) {
    const std::string bytes = encodeCategoryCatalogue(names);
    std::error_code ec;
    fs::perms mode = fs::status(path, ec).permissions();
    if (ec || mode == fs::perms::unknown) {
        // When the existing file's mode cannot be read, the new file gets read and write for the
        // owner and read for group and others.
        mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    }
    os::writeFileAtomically(path, bytes, mode & fs::perms::mask);
}

} // namespace korvex::categories
