// The table of attribute types by getter (see attr_types.hpp). It is filled
// by static initialisers, in no particular order, before anything reads it.
#include "bindings/runtime/attr_types.hpp"

#include <mutex>
#include <unordered_map>

namespace kestrune::py {
namespace {

struct Table {
  std::mutex mutex;
  std::unordered_map<getter, std::string> types;
  std::unordered_map<getter, bool> conflicting;
};

Table& table() {
  // Leaked on purpose: registrations run during static initialisation of
  // other files, and nothing may outlive the table.
  static Table* t = new Table;
  return *t;
}

}  // namespace

bool register_attr_type(getter g, std::string text) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto [it, inserted] = t.types.emplace(g, text);
  if (!inserted && it->second != text) t.conflicting[g] = true;
  return true;
}

const std::string* registered_attr_type(getter g) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.conflicting.count(g) != 0) return nullptr;
  auto it = t.types.find(g);
  return it == t.types.end() || it->second.empty() ? nullptr : &it->second;
}

}  // namespace kestrune::py
