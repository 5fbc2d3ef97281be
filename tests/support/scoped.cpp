/*
 * Test helpers: runtimeErrorOf gives the text of a plat::RuntimeError that a callable raises, and
 * inFolder runs a callable in another working directory, then restores the old one even when it
 * throws.
 */
#include "support/scoped.h"

#include <filesystem>

#include "platform/system.h"

namespace testing_support {

std::string runtimeErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const plat::RuntimeError& e) {
        return e.what();
    }
    return "(no error)";
}

void inFolder(const std::string& dir, const std::function<void()>& f) {
    namespace fs = std::filesystem;
    struct Back {
        fs::path old = fs::current_path();
        ~Back() { fs::current_path(old); }
    } back;
    fs::current_path(dir);
    f();
}

}  // namespace testing_support
