// The environment and argument arrays of a child program. Header only, so
// the benchmarks can use it too.
#pragma once
#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

// This process's environment with the "NAME=value" entries of `extra` added,
// each replacing an entry of the same name.
inline std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& x : extra) replaced = replaced || x.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The null-ended pointer array that posix_spawn takes; valid while `texts` lives.
inline std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> p;
    for (std::string& t : texts) p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace testing_support
