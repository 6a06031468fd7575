// Folds the field texts of 100,000 address records (8 fields, German, Polish, French, Greek and
// Cyrillic names, streets and cities, mostly ASCII as real address tables are) as a category rule
// with "part of the text" does for every record of a run. Times the core's fold from its generated
// table and, where ICU is installed, the same loop with ICU's u_foldCase (simple folding, the same
// mapping). Best of five; prints figures and the ratio; asserts nothing.
#include "encoding/CaseFold.h"
#include "encoding/Utf8.h"

#ifdef KORVEX_BENCH_ICU
#include <unicode/uchar.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace korvex;
using Clock = std::chrono::steady_clock;

constexpr int kRecords = 100000;
constexpr int kRepeats = 5;

const char* const kWords[] = {
    "Müller",           "Schmidt",        "Straße", "Hauptstraße 12", "GmbH & Co. KG", "Łódź",   "Żółkiewski",
    "François",         "Île-de-France",  "ΑΘΗΝΑ",  "Παπαδόπουλος",   "Москва",        "Иванов", "Dr. med.",
    "info@example.com", "+49 30 1234567", "ÆØÅ",    "Ǆurić",          "STRAẞE",        "Zürich", "12345",
};

std::vector<std::string> fieldTexts() {
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(kRecords) * 8);
    const std::size_t words = std::size(kWords);
    for (std::size_t i = 0; i < static_cast<std::size_t>(kRecords) * 8; ++i) {
        texts.push_back(std::string(kWords[i % words]) + " " + kWords[(i * 7 + 3) % words]);
    }
    return texts;
}

#ifdef KORVEX_BENCH_ICU
std::string icuFold(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            folded += static_cast<char>(u_foldCase(static_cast<unsigned char>(text[pos]), U_FOLD_CASE_DEFAULT));
            ++pos;
            continue;
        }
        const encoding::Utf8Char c = encoding::decodeUtf8(text, pos);
        if (c.valid) {
            encoding::appendUtf8(
                folded, static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c.codePoint), U_FOLD_CASE_DEFAULT)));
        } else {
            folded += text[pos];
        }
        pos += c.length;
    }
    return folded;
}
#endif

// Seconds of one pass; `bytes` keeps the result alive so the fold is not optimised away.
double timeOnce(const std::vector<std::string>& texts, std::string (*fold)(std::string_view), std::size_t& bytes) {
    const auto start = Clock::now();
    for (const std::string& text : texts) {
        bytes += fold(text).size();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main() {
    const std::vector<std::string> texts = fieldTexts();
    std::size_t bytes = 0;
    double table = 1e9;
    [[maybe_unused]] double icu = 1e9;
    // Alternating passes, so that a machine that drifts slows both alike.
    for (int r = 0; r < kRepeats; ++r) {
        table = std::min(table, timeOnce(texts, encoding::foldCase, bytes));
#ifdef KORVEX_BENCH_ICU
        icu = std::min(icu, timeOnce(texts, icuFold, bytes));
#endif
    }
    std::printf("case folding of %zu field texts, best of %d\n", texts.size(), kRepeats);
    std::printf("  generated table  %7.2f ms  %6.1f ns/text\n", table * 1e3, table * 1e9 / texts.size());
#ifdef KORVEX_BENCH_ICU
    std::printf("  ICU u_foldCase   %7.2f ms  %6.1f ns/text  table/ICU %.2f\n", icu * 1e3, icu * 1e9 / texts.size(),
                table / icu);
    std::size_t differ = 0;
    for (const std::string& text : texts) {
        differ += encoding::foldCase(text) != icuFold(text) ? 1 : 0;
    }
    std::printf("  texts folded differently: %zu\n", differ);
#else
    std::printf("  (ICU not found: no comparison)\n");
#endif
    return bytes == 0 ? 1 : 0;
}
