// The build's folder for the migrated template that every test process
// shares. It is compiled into this file alone: as a flag of every test file
// its absolute path would keep ccache from reusing their objects in a
// checkout in another folder.
#include "tests/engine/storage/migrated_template.hpp"

namespace kestrune::storage::testing {

const char* migrated_template_folder() {
#ifdef KESTRUNE_TEST_TEMPLATE_DIR
  return KESTRUNE_TEST_TEMPLATE_DIR;
#else
  return nullptr;
#endif
}

}  // namespace kestrune::storage::testing
