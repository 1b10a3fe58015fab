/*
 * Parses JSON by recursive descent over one cursor that all the functions share and move forward.
 * parseJsonDocument starts parseJsonValue, which picks a parser by the first byte; parseContainer
 * calls back into it with a greater depth for each element. A false result passes straight up,
 * leaving the cursor and the values half done, so the output counts only after true. The cursor
 * never moves past the end of the text, which the size subtractions and substr calls rely on.
 */
#include "json_reader.h"

#include <cstdlib>

namespace {

bool atEnd(const JsonCursor& c) { return c.pos >= c.text.size(); }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hexadecimal digits at the cursor, either case.
bool readHex4(JsonCursor& c, unsigned& unit) {
  if (c.text.size() - c.pos < 4) return false;
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hexDigit(c.text[c.pos + i]);
    if (digit < 0) return false;
    unit = unit * 16 + static_cast<unsigned>(digit);
  }
  c.pos += 4;
  return true;
}

// The lead byte tells the length, and each later byte carries six bits: 0x20AC gives E2 82 AC.
void appendUtf8(std::string& out, unsigned codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint <= 0xFFFF) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// After "\u": one code unit, or a surrogate pair written as two escapes.
bool readUnicodeEscape(JsonCursor& c, std::string& out) {
  unsigned unit;
  if (!readHex4(c, unit)) return false;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    unsigned low;
    if (c.text.substr(c.pos, 2) != "\\u") return false;
    c.pos += 2;
    if (!readHex4(c, low) || low < 0xDC00 || low > 0xDFFF) return false;
    // Each half carries ten bits. D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }
  appendUtf8(out, unit);
  return true;
}

bool isNumberByte(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// The cursor must stand on the opening bracket, which alone decides between object and array.
bool parseContainer(JsonCursor& c, JsonValue& value, int depth) {
  const bool object = c.text[c.pos] == '{';
  const char close = object ? '}' : ']';
  value.kind = object ? JsonValue::Kind::Object : JsonValue::Kind::Array;
  ++c.pos;
  skipJsonBlanks(c);
  // An empty container is settled here because the loop demands an element each time round. That
  // is also why "[1,]" fails: after the comma, "]" starts no value.
  if (!atEnd(c) && c.text[c.pos] == close) {
    ++c.pos;
    return true;
  }
  for (;;) {
    std::string key;
    if (object) {
      skipJsonBlanks(c);
      if (!parseJsonString(c, key)) return false;
      skipJsonBlanks(c);
      if (atEnd(c) || c.text[c.pos] != ':') return false;
      ++c.pos;
    }
    JsonValue element;
    if (!parseJsonValue(c, element, depth + 1)) return false;
    if (object)
      value.members.push_back({std::move(key), std::move(element)});
    else
      value.items.push_back(std::move(element));
    skipJsonBlanks(c);
    if (atEnd(c)) return false;
    const char next = c.text[c.pos++];
    if (next == close) return true;
    if (next != ',') return false;
  }
}

}  // namespace

// Searches in order, so the first of several equal keys wins. The pointer leads into `members` and
// is valid only while that stays unchanged.
const JsonValue* JsonValue::member(std::string_view key) const {
  for (const JsonMember& m : members)
    if (m.key == key) return &m.value;
  return nullptr;
}

// A missing member, one of another kind and an empty string all give the same empty result.
std::string JsonValue::stringMember(std::string_view key) const {
  const JsonValue* value = member(key);
  return value && value->kind == Kind::String ? value->text : std::string();
}

void skipJsonBlanks(JsonCursor& c) {
  while (!atEnd(c)) {
    const char b = c.text[c.pos];
    if (b != ' ' && b != '\t' && b != '\r' && b != '\n') return;
    ++c.pos;
  }
}

// On a mismatch the cursor stays put, so the caller can try the next word. Near the end substr
// returns fewer bytes, which simply compare unequal.
bool matchJsonLiteral(JsonCursor& c, std::string_view word) {
  if (c.text.substr(c.pos, word.size()) != word) return false;
  c.pos += word.size();
  return true;
}

// Appends to `out` without clearing it, so callers pass an empty string.
bool parseJsonString(JsonCursor& c, std::string& out) {
  if (atEnd(c) || c.text[c.pos] != '"') return false;
  ++c.pos;
  while (!atEnd(c)) {
    const char b = c.text[c.pos++];
    if (b == '"') return true;
    if (b != '\\') {
      out += b;  // control characters and bytes above 127 pass through
      continue;
    }
    if (atEnd(c)) return false;
    switch (c.text[c.pos++]) {
      case '"': out += '"'; break;
      case '/': out += '/'; break;
      case '\\': out += '\\'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u':
        if (!readUnicodeEscape(c, out)) return false;
        break;
      default: return false;
    }
  }
  return false;  // no closing quote
}

bool parseJsonValue(JsonCursor& c, JsonValue& value, int depth) {
  // Bounds the recursion, so deeply nested text fails instead of exhausting the stack.
  if (depth > kJsonMaxDepth) return false;
  skipJsonBlanks(c);
  if (atEnd(c)) return false;
  const char first = c.text[c.pos];
  if (first == '"') {
    value.kind = JsonValue::Kind::String;
    return parseJsonString(c, value.text);
  }
  if (first == '[' || first == '{') return parseContainer(c, value, depth);
  if (matchJsonLiteral(c, "true") || matchJsonLiteral(c, "false")) {
    value.kind = JsonValue::Kind::Bool;
    value.flag = first == 't';
    return true;
  }
  // Leaves `value` untouched, so callers must pass a fresh JsonValue; parseContainer and
  // parseJsonDocument both do.
  if (matchJsonLiteral(c, "null")) return true;
  const std::size_t start = c.pos;
  while (!atEnd(c) && isNumberByte(c.text[c.pos])) ++c.pos;
  // No number byte at all means that nothing known starts here, such as a stray bracket or letter.
  if (c.pos == start) return false;
  // strtod needs a terminated copy; it may stop before the run's end, and
  // the whole run is consumed all the same.
  const std::string run(c.text.substr(start, c.pos - start));
  value.kind = JsonValue::Kind::Number;
  value.number = std::strtod(run.c_str(), nullptr);
  return true;
}

bool parseJsonDocument(std::string_view text, JsonValue& root) {
  JsonCursor cursor{text, 0};
  root = JsonValue{};
  if (!parseJsonValue(cursor, root, 0)) return false;
  skipJsonBlanks(cursor);
  // Only blanks may follow the root value: "{} x" is refused.
  return cursor.pos == text.size();
}
