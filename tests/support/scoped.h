// Small helpers for tests that run code in another folder or expect a
// run-time error.
#pragma once
#include <functional>
#include <string>

namespace testing_support {

// The text of the run-time error f raises, or "(no error)".
std::string runtimeErrorOf(const std::function<void()>& f);

// Runs f with dir as the working directory, and returns to the old one
// whatever f does.
void inFolder(const std::string& dir, const std::function<void()>& f);

}  // namespace testing_support
