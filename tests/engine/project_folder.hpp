// The project's source folder, for the tests that read a file of it (a
// page of docs/ whose lists they hold to the engine).
#pragma once

#include <string>

namespace kestrune::testing {

// The folder the build was configured from; KESTRUNE_SOURCE_DIR in the
// environment, where set, wins (a test run from a copy of the tree).
std::string project_folder();

// The whole of the file at `relative` (to project_folder()); empty with a
// test failure where it cannot be read.
std::string read_project_file(const std::string& relative);

}  // namespace kestrune::testing
