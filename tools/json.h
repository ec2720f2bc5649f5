// A small JSON writer, output only: objects, arrays, strings, numbers,
// booleans and null, written in order into one string with the commas put in
// for the caller. Strings are UTF-8; quotes, backslashes and control
// characters are escaped, everything else is copied as it is.
//
//   json::Writer out;
//   out.BeginObject();
//   out.Key("ok").Bool(true);
//   out.Key("paths").BeginArray().String("PciRoot(0x0)").EndArray();
//   out.EndObject();
//   out.Text();  // {"ok":true,"paths":["PciRoot(0x0)"]}
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace json {

class Writer {
 public:
  Writer& BeginObject() { return Open('{'); }
  Writer& EndObject() { return Close('}'); }
  Writer& BeginArray() { return Open('['); }
  Writer& EndArray() { return Close(']'); }

  // The name of the next member of the object being written.
  Writer& Key(std::string_view name) {
    Separate();
    Quote(name);
    text_ += ':';
    after_key_ = true;
    return *this;
  }

  Writer& String(std::string_view value) {
    Separate();
    Quote(value);
    return *this;
  }
  Writer& Number(std::int64_t value) { return Raw(std::to_string(value)); }
  Writer& Unsigned(std::uint64_t value) { return Raw(std::to_string(value)); }
  Writer& Bool(bool value) { return Raw(value ? "true" : "false"); }
  Writer& Null() { return Raw("null"); }

  Writer& OptionalString(const std::optional<std::string>& value) { return value ? String(*value) : Null(); }
  Writer& OptionalUnsigned(const std::optional<std::uint64_t>& value) { return value ? Unsigned(*value) : Null(); }

  const std::string& Text() const { return text_; }

  // The JSON text of one string value, quotes included.
  static std::string Quoted(std::string_view value) {
    Writer writer;
    writer.Quote(value);
    return writer.text_;
  }

 private:
  Writer& Open(char bracket) {
    Separate();
    text_ += bracket;
    first_.push_back(true);
    return *this;
  }
  Writer& Close(char bracket) {
    text_ += bracket;
    if (!first_.empty()) first_.pop_back();
    return *this;
  }
  Writer& Raw(std::string_view token) {
    Separate();
    text_ += token;
    return *this;
  }
  // A comma before every value of an array and every member of an object
  // but the first; none between a key and its value.
  void Separate() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (first_.empty()) return;
    if (!first_.back()) text_ += ',';
    first_.back() = false;
  }
  void Quote(std::string_view value) {
    static constexpr char Digits[] = "0123456789abcdef";
    text_ += '"';
    for (const char c : value) {
      const unsigned char byte = static_cast<unsigned char>(c);
      switch (c) {
        case '"':
          text_ += "\\\"";
          break;
        case '\\':
          text_ += "\\\\";
          break;
        case '\n':
          text_ += "\\n";
          break;
        case '\r':
          text_ += "\\r";
          break;
        case '\t':
          text_ += "\\t";
          break;
        default:
          if (byte < 0x20 || byte == 0x7F) {
            text_ += "\\u00";
            text_ += Digits[byte >> 4];
            text_ += Digits[byte & 0xF];
          } else {
            text_ += c;
          }
      }
    }
    text_ += '"';
  }

  std::string text_;
  std::vector<bool> first_;
  bool after_key_ = false;
};

}  // namespace json
