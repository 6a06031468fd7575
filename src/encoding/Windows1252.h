#pragma once

#include <string>
#include <string_view>

namespace korvex::encoding {

// Definition files, the settings file and the category catalogue are single-byte Windows-1252 text.
//
// Decoding never fails: every byte has a character. The five bytes Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 control characters of the same number, so any file
// decodes and encodes back byte for byte.
std::string cp1252ToUtf8(std::string_view bytes);

// Encoding refuses what Windows-1252 cannot hold instead of writing a silent "?": a character
// outside the code page, or a byte sequence that is not UTF-8, throws core::Error
// (errors::InvalidProcedureCall) whose detail names the character (as U+XXXX) and its position,
// counted in characters from 1. Nothing is written by the caller in that case.
std::string utf8ToCp1252(std::string_view utf8);

// utf8ToCp1252 appending to `out`; on failure `out` may hold part of the text.
void appendCp1252(std::string& out, std::string_view utf8);

} // namespace korvex::encoding
