#pragma once

namespace lumo {

// True when the checksum character of the first count bytes of text (the low 6 bits of
// their unsigned sum, plus 0x30) equals checksum.
bool checkSum(const char* text, int count, char checksum);

// The first count characters of text read as a number of 6 bits per character
// (character - 0x30), most significant first.
long decode(const char* text, int count);

}  // namespace lumo
