// Any bytes read as a definition file give a Definition that writes and reads back the same, without
// warnings.
#include "FuzzCheck.h"

#include "core/DefinitionFile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvex::core;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    Definition first;
    applyDefinition(bytes, first);
    // Whatever was read came from Windows-1252 lines, so it can always be written again.
    const std::string written = writeDefinition(first);

    Definition second;
    // The writer writes only values the reader takes, so reading them back warns of nothing.
    FUZZ_CHECK(applyDefinition(written, second).empty());
    FUZZ_CHECK(second == first);
    FUZZ_CHECK(writeDefinition(second) == written);
    return 0;
}
