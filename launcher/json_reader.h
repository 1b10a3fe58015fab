// A small JSON reader for the releases list: one pass over UTF-8 bytes held
// in memory, with a nesting limit. Free of platform headers.
//
// It accepts a little more than JSON: control characters inside strings, a
// lone low-surrogate escape (kept as its own code point), and number runs
// that the C library reads only in part ("1.2.3" is 1.2). It accepts less
// in one place: a high-surrogate escape must be followed by a low one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct JsonMember;

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };

  Kind kind = Kind::Null;
  bool flag = false;                // a bool's value
  double number = 0;                // a number's value
  std::string text;                 // a string's value, UTF-8
  std::vector<JsonValue> items;     // an array's elements, in order
  std::vector<JsonMember> members;  // an object's members, in order, duplicates kept

  // The first member with this key (byte for byte), or null.
  const JsonValue* member(std::string_view key) const;
  // The member's text when it is a string; empty when it is missing or of
  // another kind.
  std::string stringMember(std::string_view key) const;
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

// Where the reader stands: the text and a byte position in it.
struct JsonCursor {
  std::string_view text;
  std::size_t pos = 0;
};

// Values nested deeper than this below the root are refused.
constexpr int kJsonMaxDepth = 40;

bool parseJsonValue(JsonCursor& cursor, JsonValue& value, int depth);
// Requires a double quote at the cursor; appends the decoded string.
bool parseJsonString(JsonCursor& cursor, std::string& out);
// Space, tab, CR and LF.
void skipJsonBlanks(JsonCursor& cursor);
// Steps over the word when the text at the cursor starts with it.
bool matchJsonLiteral(JsonCursor& cursor, std::string_view word);

// A whole document: one value, then only blanks to the end.
bool parseJsonDocument(std::string_view text, JsonValue& root);
