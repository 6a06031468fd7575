// Any catalogue file reads without failing, and the names read write back and read the same.
#include "FuzzCheck.h"

#include "categories/CategoryCatalogue.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvex::categories;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const CategoryCatalogue catalogue = parseCategoryCatalogue(bytes);
    FUZZ_CHECK(catalogue.count >= 0 && catalogue.count <= 32);

    const std::string encoded = encodeCategoryCatalogue(catalogue.names);
    FUZZ_CHECK(encoded.size() == kCatalogueSize);
    const CategoryCatalogue again = parseCategoryCatalogue(encoded);
    FUZZ_CHECK(again.count == 32);
    FUZZ_CHECK(again.names == catalogue.names);
    return 0;
}
