// The parts of a path as the opening's walks take them, one at a time from
// "/", and the bound on the links one resolution follows.
#pragma once

#include <string>
#include <vector>

namespace kestrune::storage {

// Links followed at most in one resolution, as the kernel's own bound
// (ELOOP past it).
inline constexpr int kMaxLinks = 40;

// The path of `part` in `folder` (an absolute path).
std::string joined(const std::string& folder, const std::string& part);

// The parts of `path` in order, empty parts (of "//" or a trailing "/")
// left out.
std::vector<std::string> path_parts(const std::string& path);

// The parts of `path` pushed onto `pending` so that the first is on top.
void push_parts(std::vector<std::string>& pending, const std::string& path);

}  // namespace kestrune::storage
