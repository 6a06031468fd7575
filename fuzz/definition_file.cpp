// Any bytes read as a definition file give a Definition that writes and reads back the same, without
// warnings, or that the writer refuses for a character Windows-1252 cannot hold.
#include "FuzzCheck.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "definition/DefinitionFile.h"
#include "encoding/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

bool looksLikeUtf8(std::string_view bytes) {
    bool multiByte = false;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const auto c = korvex::encoding::decodeUtf8(bytes, pos);
        if (!c.valid) {
            return false;
        }
        multiByte = multiByte || c.length > 1;
        pos += c.length;
    }
    return multiByte;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvex::core;
    using namespace korvex::definition;
    using namespace korvex::encoding;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    Definition first;
    applyDefinition(bytes, first);
    // What was read as Windows-1252 can always be written again; a file read as UTF-8 may hold a
    // character Windows-1252 has not (or one the writer takes for a line break), which it refuses.
    std::string written;
    try {
        written = writeDefinition(first);
    } catch (const Error& error) {
        FUZZ_CHECK(error.number() == errors::InvalidProcedureCall);
        FUZZ_CHECK(looksLikeUtf8(bytes) || bytes.starts_with("\xEF\xBB\xBF"));
        return 0;
    }

    Definition second;
    // The writer writes only values the reader takes, so reading them back warns of nothing.
    FUZZ_CHECK(applyDefinition(written, second).empty());
    // Windows-1252 text whose characters beyond ASCII happen to form UTF-8 (mojibake such as "Ã¼") is
    // read back as UTF-8: the one file the encoding rule cannot tell.
    if (looksLikeUtf8(written)) {
        return 0;
    }
    FUZZ_CHECK(second == first);
    FUZZ_CHECK(writeDefinition(second) == written);
    return 0;
}
