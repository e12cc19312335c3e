// Where the tests write their files: the build folder, or YULEREEL_TEST_SCRATCH when set, so that
// the whole-binary entries can run beside the one-test entries without sharing a file.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string test_scratch_root() {
    const char* set = std::getenv("YULEREEL_TEST_SCRATCH");
    std::string root = set && *set ? set : YULEREEL_BINARY_DIR;
    std::filesystem::create_directories(root);
    return root;
}
