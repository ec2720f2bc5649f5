// A small JSON reader for tests that check a program's JSON output: parses
// one document into a tree of values, and refuses anything that is not JSON
// (trailing text, bad escapes, unquoted keys), so that a test also catches
// output that only looks right. Numbers keep their text, so that 64-bit
// status codes compare exactly.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// A recursive descent parser turns the text into a tree of JsonValue. Parse starts Value, which
// picks a reader by the next character; Object and Array call Value again for their contents. All
// of them share position_, which only moves forward and stays where a step failed, so Parse can
// report that byte. In the finished tree kind tells which of the other fields carries the value,
// and the text is copied, so the tree does not depend on the input.
struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;  // a string's value, or a number's digits
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  bool IsNull() const { return kind == Kind::Null; }
  // A member of an object; a null value when there is none.
  const JsonValue& operator[](const std::string& key) const {
    // Static, so the returned reference stays valid and lookups can be chained: value["a"]["b"]
    // ends in a null value when either is absent or not an object.
    static const JsonValue missing;
    const auto found = members.find(key);
    return found == members.end() ? missing : found->second;
  }
  // Unlike a missing key, an index past the end throws std::out_of_range, also on a value that is
  // not an array, whose items are empty.
  const JsonValue& operator[](std::size_t index) const { return items.at(index); }
  // Tells an absent member from one that is present and null, which operator[] cannot.
  bool Has(const std::string& key) const { return members.count(key) != 0; }
  // 9223372036854775815 comes back exactly, where a double would round it to 9223372036854775808.
  // A number beyond 64 bits makes stoull throw, and other kinds give 0.
  std::uint64_t Unsigned() const { return kind == Kind::Number ? std::stoull(text) : 0; }
};

class JsonReader {
 public:
  // The document, or nullopt with *error saying where it stops being JSON.
  static std::optional<JsonValue> Parse(std::string_view text, std::string* error) {
    JsonReader reader(text);
    JsonValue value;
    if (!reader.Value(&value, 0)) {
      *error = "not JSON at byte " + std::to_string(reader.position_);
      return std::nullopt;
    }
    reader.Space();
    if (reader.position_ != text.size()) {
      *error = "text after the document at byte " + std::to_string(reader.position_);
      return std::nullopt;
    }
    return value;
  }

 private:
  explicit JsonReader(std::string_view text) : text_(text) {}

  void Space() {
    while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\n' ||
                                        text_[position_] == '\r' || text_[position_] == '\t')) {
      ++position_;
    }
  }
  // Skips blanks even when the character does not match, but consumes only a match.
  bool Take(char c) {
    Space();
    if (position_ < text_.size() && text_[position_] == c) {
      ++position_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    // substr stops at the end of the text, so a cut-off "tru" compares unequal. Letters after the
    // word, as in "truex", are left for the caller, which finds no separator there.
    if (text_.substr(position_, word.size()) != word) return false;
    position_ += word.size();
    return true;
  }

  bool Value(JsonValue* value, int depth) {
    // Bounds the recursion, so deep nesting fails instead of exhausting the stack; the document is
    // depth 0, and a value inside 65 containers is refused.
    if (depth > 64) return false;
    Space();
    if (position_ >= text_.size()) return false;
    const char c = text_[position_];
    if (c == '{') return Object(value, depth);
    if (c == '[') return Array(value, depth);
    if (c == '"') {
      value->kind = JsonValue::Kind::String;
      return String(&value->text);
    }
    if (c == 't' || c == 'f') {
      value->kind = JsonValue::Kind::Bool;
      value->boolean = c == 't';
      return Word(c == 't' ? "true" : "false");
    }
    // Leaves kind alone: each caller passes a fresh JsonValue, which is already Null.
    if (c == 'n') return Word("null");
    return Number(value);
  }

  bool Object(JsonValue* value, int depth) {
    value->kind = JsonValue::Kind::Object;
    ++position_;
    // The empty object is settled here, so after a comma the loop insists on a key and {"a":1,} is
    // refused.
    if (Take('}')) return true;
    do {
      Space();
      std::string key;
      if (position_ >= text_.size() || text_[position_] != '"' || !String(&key)) return false;
      if (!Take(':')) return false;
      JsonValue member;
      if (!Value(&member, depth + 1)) return false;
      if (!value->members.emplace(key, std::move(member)).second) return false;  // a repeated key
    } while (Take(','));
    return Take('}');
  }

  bool Array(JsonValue* value, int depth) {
    value->kind = JsonValue::Kind::Array;
    ++position_;
    if (Take(']')) return true;
    do {
      JsonValue item;
      if (!Value(&item, depth + 1)) return false;
      value->items.push_back(std::move(item));
    } while (Take(','));
    return Take(']');
  }

  bool String(std::string* out) {
    ++position_;  // the opening quote
    while (position_ < text_.size()) {
      const char c = text_[position_++];
      if (c == '"') return true;
      // Through a signed char, UTF-8 bytes from 0x80 up would be negative and count as control
      // characters; the cast lets them pass unchanged.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (position_ >= text_.size()) return false;
      const char escape = text_[position_++];
      switch (escape) {
        case '"':
          *out += '"';
          break;
        case '\\':
          *out += '\\';
          break;
        case '/':
          *out += '/';
          break;
        case 'b':
          *out += '\b';
          break;
        case 'f':
          *out += '\f';
          break;
        case 'n':
          *out += '\n';
          break;
        case 'r':
          *out += '\r';
          break;
        case 't':
          *out += '\t';
          break;
        case 'u': {
          if (position_ + 4 > text_.size()) return false;
          unsigned code = 0;
          for (int digit = 0; digit < 4; ++digit) {
            const char h = text_[position_++];
            code <<= 4;
            if (h >= '0' && h <= '9')
              code |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f')
              code |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
              code |= static_cast<unsigned>(h - 'A' + 10);
            else
              return false;
          }
          // Tests only meet escapes of control characters and the BMP.
          if (code < 0x80) {
            *out += static_cast<char>(code);
          } else if (code < 0x800) {
            *out += static_cast<char>(0xC0 | (code >> 6));
            *out += static_cast<char>(0x80 | (code & 0x3F));
          } else {
            *out += static_cast<char>(0xE0 | (code >> 12));
            *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (code & 0x3F));
          }
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  bool Number(JsonValue* value) {
    const std::size_t start = position_;
    auto digits = [&] {
      const std::size_t from = position_;
      while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9') ++position_;
      return position_ > from;
    };
    if (position_ < text_.size() && text_[position_] == '-') ++position_;
    // A leading zero has to stand alone: in 012 the number ends after the 0, and the caller then
    // trips over the 12.
    if (position_ < text_.size() && text_[position_] == '0') {
      ++position_;
    } else if (!digits()) {
      return false;
    }
    if (position_ < text_.size() && text_[position_] == '.') {
      ++position_;
      if (!digits()) return false;
    }
    if (position_ < text_.size() && (text_[position_] == 'e' || text_[position_] == 'E')) {
      ++position_;
      if (position_ < text_.size() && (text_[position_] == '+' || text_[position_] == '-')) ++position_;
      if (!digits()) return false;
    }
    value->kind = JsonValue::Kind::Number;
    value->text = std::string(text_.substr(start, position_ - start));
    return true;
  }

  std::string_view text_;
  std::size_t position_ = 0;
};

}  // namespace test_support
