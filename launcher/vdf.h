// Steam's binary key/value format as it stores a list of non-Steam games:
// a tree of typed nodes, read and written back byte for byte. Pure
// byte-string code (no file or system access), so it can be fuzzed and
// tested on any platform.
//
// A node list is its nodes followed by the end byte 0x08. A node:
//   [type: 1 byte][key bytes][00][value]
//   type 0x00 map      value: a nested node list
//   type 0x01 string   value: text bytes, then 00
//   type 0x02 int32    value: 4 bytes little-endian
//   type 0x07 uint64   value: 8 bytes little-endian, kept unchanged
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum VdfType : uint8_t { kVdfMap = 0x00, kVdfString = 0x01, kVdfInt32 = 0x02, kVdfUint64 = 0x07 };
constexpr uint8_t kVdfEnd = 0x08;

// Bounds on outside input: nesting deeper than this, or a file larger than
// this, is refused rather than followed (a shortcuts list is 4 levels deep
// and some kilobytes long).
constexpr int kVdfMaxDepth = 64;
constexpr size_t kVdfMaxFileSize = 64u << 20;

struct VdfNode {
  uint8_t type = kVdfMap;
  std::string key;                // no NUL inside
  std::string text;               // string nodes: UTF-8, no NUL inside
  std::string raw;                // int32 (4 bytes) and uint64 (8 bytes) nodes
  std::vector<VdfNode> children;  // map nodes, in file order
};
using VdfList = std::vector<VdfNode>;

// Reads one node list from `position` up to and including its end byte and
// appends its nodes to `list`; `position` ends past the end byte. False on
// a short, truncated, too deep or unknown-typed input, with `error` (when
// given) saying what and at which byte offset.
bool parseVdf(const std::string& bytes, size_t& position, VdfList& list, std::string* error = nullptr);

// Appends the serialised list (its nodes, then the end byte).
void writeVdf(const VdfList& list, std::string& out);

// Byte strings equal when A-Z and a-z are taken as the same.
bool equalIgnoringAsciiCase(const std::string& a, const std::string& b);

// The first node whose key equals `key` ignoring ASCII case, or null.
const VdfNode* findVdfChild(const VdfList& list, const std::string& key);
VdfNode* findVdfChild(VdfList& list, const std::string& key);

// Replaces the first node with the same key (ignoring case) in place,
// keeping that node's key spelling; appends the node when there is none.
void setVdfChild(VdfList& list, VdfNode node);

VdfNode vdfString(const std::string& key, const std::string& text);
VdfNode vdfInt32(const std::string& key, uint32_t value);
VdfNode vdfMap(const std::string& key, VdfList children = {});
