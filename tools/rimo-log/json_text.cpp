/*
 * Builds JSON text piece by piece and places the commas itself. has_items_ holds one flag per open
 * bracket, and after_key_ marks that the next value belongs to the key just written. Callers pair
 * each open() with a close() and follow each key() with a value or an open(), as neither is
 * checked.
 */
#include "json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace rimo_log {

std::string jsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      quoted += escape;
    } else {
      quoted += c;  // UTF-8 passes as it is
    }
  }
  return quoted + "\"";
}

// Runs before every item: nothing after a key or outside all brackets, and a comma from a
// bracket's second item on.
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

// JSON has no NaN or infinity, so they become null.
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

}  // namespace rimo_log
