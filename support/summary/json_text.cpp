#include "summary/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace rimo_summary {

namespace {

// The length of the well-formed UTF-8 sequence that begins at text[at], or 0 for none: the
// second byte's range depends on the first (no overlong forms, surrogates or values beyond
// U+10FFFF), every further one is a continuation byte.
std::size_t utf8SequenceAt(const std::string& text, std::size_t at) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  if (length == 0 || at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

void appendEscape(std::string& quoted, unsigned char byte) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", byte);
  quoted += escape;
}

// A character a terminal may act on instead of showing it: the C0 controls (ESC among them),
// DEL, and the C1 controls U+0080 to U+009F (some terminals take U+009B as ESC [).
bool isControl(unsigned long code) { return code < 0x20 || (code >= 0x7f && code <= 0x9f); }

// Appends text with every control character and every byte of no UTF-8 character escaped as
// \u00XX; for JSON, quotes and backslashes too.
void appendEscaped(std::string& out, const std::string& text, bool json) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (json && (c == '"' || c == '\\')) {
      out += '\\';
      out += c;
    } else if (byte < 0x80) {
      if (isControl(byte)) {
        appendEscape(out, byte);
      } else {
        out += c;
      }
    } else if (const std::size_t length = utf8SequenceAt(text, i)) {
      // U+0080 to U+009F are the only controls beyond ASCII, all written as C2 80 to C2 9F.
      const auto second = static_cast<unsigned char>(text[i + 1]);
      if (length == 2 && byte == 0xC2 && isControl(second)) {
        appendEscape(out, second);
      } else {
        out.append(text, i, length);  // UTF-8 passes as it is
      }
      i += length - 1;
    } else {
      // A byte of no UTF-8 character (a damaged model name, a file name in another
      // encoding) is read as Latin-1, so that nothing is lost and the output stays UTF-8.
      appendEscape(out, byte);
    }
  }
}

}  // namespace

std::string jsonString(const std::string& text) {
  std::string quoted = "\"";
  appendEscaped(quoted, text, true);
  return quoted + "\"";
}

std::string screenText(const std::string& text) {
  std::string shown;
  appendEscaped(shown, text, false);
  return shown;
}

void JsonText::separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_items_.empty()) return;
  if (has_items_.back()) text_ += ',';
  has_items_.back() = true;
}

void JsonText::open(char bracket) {
  separate();
  text_ += bracket;
  has_items_.push_back(false);
}

void JsonText::close(char bracket) {
  text_ += bracket;
  if (!has_items_.empty()) has_items_.pop_back();
}

void JsonText::key(const std::string& name) {
  separate();
  text_ += jsonString(name);
  text_ += ':';
  after_key_ = true;
}

void JsonText::value(const std::string& text) {
  separate();
  text_ += jsonString(text);
}

void JsonText::value(long long number) {
  separate();
  text_ += std::to_string(number);
}

void JsonText::value(double number) {
  separate();
  if (!std::isfinite(number)) {
    text_ += "null";
    return;
  }
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  text_.append(digits, end);
}

}  // namespace rimo_summary
