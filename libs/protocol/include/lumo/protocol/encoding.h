#pragma once

namespace lumo {

// True when the checksum character of the first count bytes of text (the low 6 bits of
// their unsigned sum, plus 0x30) equals checksum.
bool checkSum(const char* text, int count, char checksum);

// The first count characters of text read as a number of 6 bits per character
// (character - 0x30), most significant first.
long decode(const char* text, int count);

// True when each of the first count bytes of text is a code character, 0x30 ('0') to
// 0x6F ('o'): what encoded values, status digits and checksum characters are made of.
bool isCodeText(const char* text, int count);

// True when a checksummed response line (a status, time-stamp or data line, without its
// line end) holds: its last character is the checksum character of the ones before it,
// and they are all code characters. A flip of bit 0x40 or 0x80 keeps the checksum, which
// is a sum modulo 64, but always leaves a character outside the code.
bool isIntactLine(const char* line, int length);

}  // namespace lumo
