#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvex::categories {

constexpr std::size_t kCategoryCount = 32;
constexpr std::size_t kRecordSize = 128;
constexpr std::size_t kNameOffset = 2;
constexpr std::size_t kNameWidth = kRecordSize - kNameOffset; // 126 bytes written
constexpr std::size_t kNameReadLimit = 40;                    // only the first 40 are read back
constexpr std::size_t kCatalogueSize = kCategoryCount * kRecordSize;
// The catalogue is 4096 bytes; a file far larger cannot be one and is refused rather than read.
constexpr std::size_t kCatalogueFileSizeLimit = 1024 * 1024;

using CategoryNames = std::array<std::string, kCategoryCount>;

// The David category catalogue DAVID.CAT as the program sees it.
struct CategoryCatalogue {
    CategoryNames names; // UTF-8; empty where the file holds none
    int count = 0;       // records whose name position lies inside the file, at most 32

    bool operator==(const CategoryCatalogue&) const = default;
};

// The catalogue of the David server whose root folder is `davidRoot`: root/CODE/DAVID.CAT.
std::filesystem::path catalogueFilePath(const std::string& davidRoot);

// Takes any bytes: name k runs from offset 128k+2 up to the first zero byte, at most 40 bytes, cut
// short by the end of the file.
CategoryCatalogue parseCategoryCatalogue(std::string_view fileBytes);

// Reads the file. A missing file is an empty catalogue and is not created: only writing changes the
// server's folder. Throws core::Error (errors::FileAccess) when the file exists but cannot be read,
// is not a regular file (a FIFO, a device) or is larger than kCatalogueFileSizeLimit.
CategoryCatalogue readCategoryCatalogue(const std::filesystem::path& path);

// The 4096 bytes of 32 records: two zero bytes, the name in Windows-1252, zero padding.
// Throws core::Error (errors::InvalidProcedureCall) naming the category when a name is longer than
// 126 bytes or holds a character Windows-1252 cannot hold.
std::string encodeCategoryCatalogue(const CategoryNames& names);

// Checks every name first, then replaces the file atomically: the server never sees the catalogue
// missing or half written. An existing file keeps its permissions.
void writeCategoryCatalogue(const std::filesystem::path& path, const CategoryNames& names);

} // namespace korvex::categories
