/*
 * Reads a byte string into a tree of nodes, looks up and replaces nodes in it, and writes it back
 * in the same layout. parseVdf and writeVdf wrap two recursive functions that call themselves for
 * the children of each map node, so every nested list ends with its own end byte. While reading,
 * one position is shared by reference through all levels and moves past each piece as it is taken.
 * The small builders at the end make nodes ready for setVdfChild or for a child list.
 */
#include "vdf.h"

#include <utility>

namespace {

std::string at(size_t offset) { return " at byte offset " + std::to_string(offset); }

std::string hexByte(uint8_t value) {
  const char digits[] = "0123456789abcdef";
  return std::string("0x") + digits[value >> 4] + digits[value & 15];
}

// Always returns false, so a caller can set the message and give up in one return statement.
bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// A NUL-terminated byte run from `position`; false when no NUL follows.
bool readTerminated(const std::string& bytes, size_t& position, std::string& out) {
  // On failure position stays where it was, so the caller's message can name the start of the
  // unterminated run.
  const size_t end = bytes.find('\0', position);
  if (end == std::string::npos) return false;
  out.assign(bytes, position, end - position);
  position = end + 1;
  return true;
}

// The outermost list has depth 0 and each map adds one, which bounds the recursion on hostile
// nesting. On failure, nodes already finished stay in list and position stays advanced, so callers
// should discard both.
bool parseList(const std::string& bytes, size_t& position, VdfList& list, std::string* error, int depth) {
  if (depth > kVdfMaxDepth)
    return fail(error, "maps nested deeper than " + std::to_string(kVdfMaxDepth) + " levels" + at(position));
  for (;;) {
    if (position >= bytes.size()) return fail(error, "the data ends before the end of a list" + at(position));
    const size_t nodeStart = position;
    const uint8_t type = static_cast<uint8_t>(bytes[position++]);
    if (type == kVdfEnd) return true;
    if (type != kVdfMap && type != kVdfString && type != kVdfInt32 && type != kVdfUint64)
      return fail(error, "unknown node type " + hexByte(type) + at(nodeStart));

    VdfNode node;
    node.type = type;
    if (position >= bytes.size() || !readTerminated(bytes, position, node.key))
      return fail(error, "a key without its terminating zero byte" + at(nodeStart + 1));

    switch (type) {
      case kVdfMap:
        if (!parseList(bytes, position, node.children, error, depth + 1)) return false;
        break;
      case kVdfString:
        if (!readTerminated(bytes, position, node.text))
          return fail(error, "the text of \"" + node.key + "\" has no terminating zero byte" + at(position));
        break;
      default: {
        const size_t size = type == kVdfInt32 ? 4 : 8;
        // Position never exceeds the size here, so the subtraction cannot wrap, whereas adding
        // size to position first could.
        if (bytes.size() - position < size)
          return fail(error, "the " + std::to_string(size) + "-byte value of \"" + node.key +
                                 "\" runs past the end of the data" + at(position));
        node.raw.assign(bytes, position, size);
        position += size;
      }
    }
    list.push_back(std::move(node));
  }
}

// Nothing is validated: a zero byte inside a key or text, or a raw value of the wrong length,
// would shift everything a reader takes after it.
void writeList(const VdfList& list, std::string& out) {
  for (const VdfNode& node : list) {
    out += static_cast<char>(node.type);
    out += node.key;
    out += '\0';
    if (node.type == kVdfMap) {
      writeList(node.children, out);
    } else if (node.type == kVdfString) {
      out += node.text;
      out += '\0';
    } else {
      out += node.raw;
    }
  }
  out += static_cast<char>(kVdfEnd);
}

}  // namespace

bool parseVdf(const std::string& bytes, size_t& position, VdfList& list, std::string* error) {
  // The limit applies to the whole string, not just to the part after position.
  if (bytes.size() > kVdfMaxFileSize)
    return fail(error, "larger than " + std::to_string(kVdfMaxFileSize >> 20) + " MiB");
  return parseList(bytes, position, list, error, 0);
}

void writeVdf(const VdfList& list, std::string& out) { writeList(list, out); }

bool equalIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

const VdfNode* findVdfChild(const VdfList& list, const std::string& key) {
  for (const VdfNode& node : list)
    if (equalIgnoringAsciiCase(node.key, key)) return &node;
  return nullptr;
}

// Casting const away is sound because the list passed in is not const. The pointer is good only
// until the list grows or is reassigned.
VdfNode* findVdfChild(VdfList& list, const std::string& key) {
  return const_cast<VdfNode*>(findVdfChild(static_cast<const VdfList&>(list), key));
}

void setVdfChild(VdfList& list, VdfNode node) {
  if (VdfNode* existing = findVdfChild(list, node.key)) {
    // The old spelling must be copied before the whole node is overwritten, type and children
    // included. Setting "appname" over "AppName" keeps "AppName".
    node.key = existing->key;
    *existing = std::move(node);
  } else {
    list.push_back(std::move(node));
  }
}

VdfNode vdfString(const std::string& key, const std::string& text) {
  VdfNode node;
  node.type = kVdfString;
  node.key = key;
  node.text = text;
  return node;
}

VdfNode vdfInt32(const std::string& key, uint32_t value) {
  VdfNode node;
  node.type = kVdfInt32;
  node.key = key;
  // Lowest byte first, whatever the host's byte order: 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i) node.raw += static_cast<char>((value >> (8 * i)) & 0xFF);
  return node;
}

VdfNode vdfMap(const std::string& key, VdfList children) {
  VdfNode node;
  node.type = kVdfMap;
  node.key = key;
  node.children = std::move(children);
  return node;
}
