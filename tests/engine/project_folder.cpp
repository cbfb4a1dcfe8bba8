// The project's source folder. It is compiled into this file alone: as a
// flag of every test file its absolute path would keep ccache from reusing
// their objects in a checkout in another folder.
#include "tests/engine/project_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kestrune::testing {

std::string project_folder() {
  if (const char* env = std::getenv("KESTRUNE_SOURCE_DIR"); env != nullptr && *env != '\0') return env;
#ifdef KESTRUNE_SOURCE_DIR
  return KESTRUNE_SOURCE_DIR;
#else
  return ".";
#endif
}

std::string read_project_file(const std::string& relative) {
  const std::string path = project_folder() + "/" + relative;
  std::ifstream in(path);
  if (!in) {
    ADD_FAILURE() << "cannot open " << path;
    return {};
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace kestrune::testing
