// The parts of a path, as the opening's walks take them.
#include "engine/storage/opening/path_parts.hpp"

namespace kestrune::storage {

std::string joined(const std::string& folder, const std::string& part) {
  // The root already ends in its slash: "/" and "srv" give "/srv", not "//srv".
  return folder == "/" ? "/" + part : folder + "/" + part;
}

std::vector<std::string> path_parts(const std::string& path) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    // "." and ".." stay as parts, for the caller to resolve: "/a/..//b/" gives "a", "..", "b".
    if (end > at) parts.push_back(path.substr(at, end - at));
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return parts;
}

void push_parts(std::vector<std::string>& pending, const std::string& path) {
  const std::vector<std::string> parts = path_parts(path);
  // Last part first, as the back is the top: "a/b" onto {"c"} leaves {"c", "b", "a"}, so "c" waits
  // until both are taken.
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.push_back(*it);
}

}  // namespace kestrune::storage
