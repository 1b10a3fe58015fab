/*
 * Recognizes placeholder names and sorts functions with two comparators, the second refining the
 * first.
 */
#include "records/function.h"

bool isPlaceholderName(const std::string& name) {
  if (name.size() < 4) return false;
  // The length check above guarantees these four characters exist.
  const std::string_view prefix(name.data(), 4);
  return prefix == "sub_" || prefix == "FUN_" || prefix == "LAB_" || prefix == "DAT_";
}

bool precedesInDiscoveryOrder(const Function& a, const Function& b) {
  if (a.start != b.start) return a.start < b.start;
  const bool aReal = !isPlaceholderName(a);
  const bool bReal = !isPlaceholderName(b);
  if (aReal != bReal) return aReal;
  return a.end > b.end;
}

bool compareFunctions(const Function& a, const Function& b) {
  if (precedesInDiscoveryOrder(a, b)) return true;
  // If neither precedes the other, start, kind of name and end all match, leaving the name to
  // decide.
  if (precedesInDiscoveryOrder(b, a)) return false;
  return a.name < b.name;  // std::string compares bytes; a prefix sorts first
}
