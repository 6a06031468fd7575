// The vCard reader takes any bytes: it throws only the server error, a card it reads is written back
// in lines of at most 75 octets that read as the same card, and the address read from it survives
// being written into it again.
#include "FuzzCheck.h"

#include "backends/carddav/AddressMapping.h"
#include "backends/carddav/vcard/CardParser.h"
#include "backends/carddav/vcard/CardWriter.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool linesFit(const std::string& text) {
    std::size_t start = 0;
    for (auto end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        if (end - start > 75) {
            return false;
        }
        start = end + 2;
    }
    return start == text.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvex::vcard;
    using namespace korvex::carddav;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    Card card;
    try {
        card = parseCard(bytes);
    } catch (const korvex::core::Error& error) {
        FUZZ_CHECK(error.number() == korvex::core::errors::ServerError);
        return 0;
    }
    const std::string text = serialiseCard(card);
    FUZZ_CHECK(linesFit(text));
    FUZZ_CHECK(parseCard(text) == card);

    const AddressCard address = readOwned(card);
    applyOwned(card, address, true);
    FUZZ_CHECK(readOwned(card) == address);
    FUZZ_CHECK(sameOwned(card, address, true));
    FUZZ_CHECK(readOwned(parseCard(serialiseCard(card))) == address);
    return 0;
}
