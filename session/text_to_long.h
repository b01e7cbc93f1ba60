// The one rule by which every number is taken from a text.
#pragma once

#include <cstdint>
#include <string_view>

namespace tallowick {

// Leading blanks are skipped and a minus sign makes the result negative. Then
// either the longest run of decimal digits is taken and anything after it is
// ignored, or, after an ampersand and the character behind it (the H of
// "&H1F"), the run of hexadecimal digits. An empty or non-numeric text gives 0.
// A decimal value beyond 32 bits stops at the largest 32-bit value of its sign;
// a hexadecimal one keeps its low 32 bits, as a bit pattern does.
int32_t TextToLong(std::string_view text);

}  // namespace tallowick
