// Where the resource tests' fixtures are.
#include "test_files.h"

namespace test_files {

std::string fixture(const std::string& name)
{
    return std::string(TEST_FIXTURES_DIR) + "/resources/fixtures/" + name;
}

} // namespace test_files
