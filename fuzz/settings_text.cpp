// The settings reader takes any bytes; a seven-character language survives writing and reading.
#include "FuzzCheck.h"

#include "encoding/Windows1252.h"
#include "os/ProgramSettings.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvex::os;
    using namespace korvex::encoding;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The language read from any bytes is written into a fresh settings text.
    const std::string language = languageFromSettingsText(bytes);
    const std::string file = settingsFileText(language);
    // Its Windows-1252 form never exceeds seven bytes.
    FUZZ_CHECK(utf8ToCp1252(language).size() <= 7);
    // Only a language of exactly seven Windows-1252 bytes must read back unchanged; shorter ones
    // are not checked.
    if (utf8ToCp1252(language).size() == 7) {
        FUZZ_CHECK(languageFromSettingsText(file) == language);
    }
    return 0;
}
