/*
 * Checks the JSON reader against values recorded from Node, against hand-written cases at the
 * edges of the grammar, and through lookups of object members. The corpus comes in pairs of lines,
 * a document in hex and its expected canonical form. Each document is decoded, parsed and rendered
 * into that same form, so one string comparison covers the whole tree. Every parse goes through
 * one helper that starts from an empty value, so a test can reuse its root without leftovers from
 * the parse before.
 */
#include "json_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "test_folder.h"

namespace {

// The loop variable is unsigned so that bytes above 127 keep two digits: 0xC3 gives c3, while a
// signed char would widen to ffffffc3 and be cut to ff by the three-byte buffer.
std::string hexOf(const std::string& bytes) {
  std::string text;
  char pair[3];
  for (unsigned char b : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", b);
    text += pair;
  }
  return text;
}

// The bound is i + 1 < size because size - 1 would wrap around for an empty string; it also drops
// an odd last digit. std::stoi throws on a pair such as zz.
std::string fromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// The canonical form that json_corpus.mjs writes from Node's JSON.parse.
std::string canonical(const JsonValue& v) {
  switch (v.kind) {
    case JsonValue::Kind::Null: return "n";
    case JsonValue::Kind::Bool: return v.flag ? "t" : "f";
    // Numbers are compared by their bits, so an error in the last place and the sign of zero both
    // show: 1 is d3ff0000000000000 and -0 is d8000000000000000.
    case JsonValue::Kind::Number: {
      std::uint64_t bits;
      std::memcpy(&bits, &v.number, sizeof bits);
      char text[20];
      std::snprintf(text, sizeof text, "d%016llx", static_cast<unsigned long long>(bits));
      return text;
    }
    case JsonValue::Kind::String: return "s" + hexOf(v.text) + ";";
    case JsonValue::Kind::Array: {
      std::string text = "[";
      for (size_t i = 0; i < v.items.size(); ++i) text += (i ? "," : "") + canonical(v.items[i]);
      return text + "]";
    }
    // Members stay in document order with duplicates kept, so {"a":1} becomes
    // {s61;:d3ff0000000000000}. Keys are in hex and cannot be mistaken for the punctuation around
    // them.
    case JsonValue::Kind::Object: {
      std::string text = "{";
      for (size_t i = 0; i < v.members.size(); ++i)
        text += (i ? "," : "") + ("s" + hexOf(v.members[i].key) + ";") + ":" + canonical(v.members[i].value);
      return text + "}";
    }
  }
  return "?";
}

// The root is handed over even when parsing fails, so look at the result before relying on it.
bool parses(const std::string& text, JsonValue* root = nullptr) {
  JsonValue value;
  const bool ok = parseJsonDocument(text, value);
  if (root) *root = value;
  return ok;
}

// Two levels give [[0]] or {"k":{"k":0}}. An inner text takes the place of the 0, so arrays and
// objects can be stacked in one document.
std::string nested(int levels, char open, char close, const std::string& inner = "") {
  std::string text;
  for (int i = 0; i < levels; ++i) text += open == '{' ? "{\"k\":" : std::string(1, open);
  text += inner.empty() ? "0" : inner;
  for (int i = 0; i < levels; ++i) text += close;
  return text;
}

}  // namespace

TEST(JsonReader, ReadsValidDocumentsAsNodeDoes) {
  std::ifstream in(fixturePath("json/corpus.txt"));
  std::string hex, expected;
  int documents = 0;
  while (std::getline(in, hex) && std::getline(in, expected)) {
    const std::string document = fromHex(hex);
    JsonValue root;
    ASSERT_TRUE(parses(document, &root)) << document;
    EXPECT_EQ(canonical(root), expected) << document;
    ++documents;
  }
  // A missing or shortened corpus would just end the loop early, so this count is what shows that
  // the documents were read.
  EXPECT_GE(documents, 1500);
}

TEST(JsonReader, NestingIsLimitedToFortyLevelsBelowTheRoot) {
  EXPECT_TRUE(parses(nested(40, '[', ']')));  // the innermost 0 is 40 below the root
  EXPECT_FALSE(parses(nested(41, '[', ']')));
  EXPECT_TRUE(parses(nested(40, '{', '}')));
  EXPECT_FALSE(parses(nested(41, '{', '}')));
  // 20 arrays around 21 objects put the 0 at level 41, so both kinds count towards one limit.
  EXPECT_FALSE(parses(nested(20, '[', ']', nested(21, '{', '}'))));
  // Deep input fails without exhausting the stack.
  EXPECT_FALSE(parses(std::string(100000, '[')));
}

// A surrogate pair is joined before it is written as UTF-8: d83d and de00 give 0x10000 + 0x3D *
// 0x400 + 0x200 = 0x1F600, the bytes f0 9f 98 80.
TEST(JsonReader, StringEscapesAndSurrogatePairs) {
  struct Case {
    const char* json;
    bool ok;
    std::string bytes;
  } cases[] = {
      {R"("\ud83d\ude00")", true, "\xF0\x9F\x98\x80"},
      {R"("\uD83D\uDE00")", true, "\xF0\x9F\x98\x80"},
      {R"("\udbff\udfff")", true, "\xF4\x8F\xBF\xBF"},
      {R"("\u00e9\u4E2D\u0041")", true,
       "\xC3\xA9\xE4\xB8\xAD"
       "A"},
      {R"("\u0000")", true, std::string(1, '\0')},
      {R"("\"\\\/\b\f\n\r\t")", true, "\"\\/\b\f\n\r\t"},
      {R"("\ud83d")", false, ""},  // a high surrogate alone
      {R"("\ud83dx")", false, ""},
      {R"("\ud83d\u0041")", false, ""},  // followed by something that is not a low one
      {R"("\ud83d\n")", false, ""},
      {R"("\x")", false, ""},
      {R"("\u12")", false, ""},
      {R"("\u12G4")", false, ""},
      {R"("abc)", false, ""},
      {"\"abc\\", false, ""},
  };
  for (const Case& c : cases) {
    JsonValue root;
    EXPECT_EQ(parses(c.json, &root), c.ok) << c.json;
    if (c.ok) EXPECT_EQ(hexOf(root.text), hexOf(c.bytes)) << c.json;
  }
}

// Where the reader takes more than JSON (JSON.parse refuses all of these).
TEST(JsonReader, AcceptsALittleMoreThanJson) {
  JsonValue root;
  ASSERT_TRUE(parses(R"("\udc00")", &root));  // a lone low surrogate is its own code point
  EXPECT_EQ(hexOf(root.text), "edb080");
  ASSERT_TRUE(parses("\"tab\there\x01\"", &root));  // raw control characters
  EXPECT_EQ(root.text, "tab\there\x01");
  // The whole text is accepted but only its leading part gives the value: 1.2.3 reads as 1.2, and
  // a text with no number at its start, such as - or --1, reads as 0.
  struct Number {
    const char* json;
    double value;
  } numbers[] = {{"1.2.3", 1.2}, {"-", 0}, {"+5", 5}, {"01", 1}, {".5", 0.5}, {"1e", 1}, {"1e+", 1}, {"--1", 0}};
  for (const Number& n : numbers) {
    ASSERT_TRUE(parses(n.json, &root)) << n.json;
    EXPECT_EQ(root.kind, JsonValue::Kind::Number) << n.json;
    EXPECT_EQ(root.number, n.value) << n.json;
  }
}

TEST(JsonReader, RefusesWhatIsNotOneWholeValue) {
  for (const char* text : {"", "   ", "[] x", "[]]", "{} {}", "[1,]", "[1 2]", "{\"a\" 1}", "{\"a\":1,}", "{a:1}",
                           "nul", "truex", "[truex]", "[", "{\"a\":", "'a'", "\"a\"\"b\"", "[1,,2]"})
    EXPECT_FALSE(parses(text)) << text;
  for (const char* text : {" [ ] \r\n\t", "true", "null", "\"\"", "[ true , false , null ]"})
    EXPECT_TRUE(parses(text)) << text;
}

TEST(JsonReader, MembersKeepTheirOrderAndDuplicates) {
  JsonValue root;
  ASSERT_TRUE(parses(R"({"b":1,"a":"x","b":"second","n":null})", &root));
  ASSERT_EQ(root.members.size(), 4u);
  EXPECT_EQ(root.members[2].key, "b");
  EXPECT_EQ(root.member("b")->number, 1);  // the first one counts
  EXPECT_EQ(root.stringMember("a"), "x");
  // The lookup stops at the first b, the number 1, and does not go on to the later string
  // "second".
  EXPECT_EQ(root.stringMember("b"), "");  // not a string
  EXPECT_EQ(root.stringMember("missing"), "");
  EXPECT_EQ(root.member("missing"), nullptr);
}
