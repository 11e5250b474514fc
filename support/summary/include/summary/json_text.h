#pragma once

// A JSON text built in order: objects, arrays, keys and values, commas put where they
// belong, strings escaped (file names and messages may hold anything).

#include <string>
#include <vector>

namespace rimo_summary {

class JsonText {
 public:
  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }
  void key(const std::string& name);
  void value(const std::string& text);
  void value(long long number);
  void value(double number);

  template <typename T>
  void field(const std::string& name, const T& v) {
    key(name);
    value(v);
  }
  void field(const std::string& name, long v) { field(name, static_cast<long long>(v)); }
  void field(const std::string& name, int v) { field(name, static_cast<long long>(v)); }
  void field(const std::string& name, const char* v) { field(name, std::string(v)); }

  const std::string& text() const { return text_; }

 private:
  void open(char bracket);
  void close(char bracket);
  void separate();

  std::string text_;
  std::vector<bool> has_items_;  // per open bracket
  bool after_key_ = false;
};

// text as a JSON string, quotes included.
std::string jsonString(const std::string& text);
// text fit for a terminal: control characters (a model name holding ESC [31m) and bytes of no
// UTF-8 character escaped as \u00XX, as in a JSON string.
std::string screenText(const std::string& text);

}  // namespace rimo_summary
