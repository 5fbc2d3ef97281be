#include "support/saving.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/files.h"
#include "platform/testing.h"

namespace {
int g_number = 0;
std::string numbered() { return std::to_string(++g_number); }
std::string (*g_randomSuffix)() = nullptr;

std::mutex g_fsyncLock;
std::string g_folder;  // with its trailing '/'; empty: every fsync passes through
bool g_folderItself = false;
int g_error = 0;
std::vector<std::string> g_synced;
std::function<void(int)> g_observer;

// The path of an open file, as the system names it.
std::string pathOf(int fd) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}
}  // namespace

namespace testing_support {

NumberedTemporaryNames::NumberedTemporaryNames() {
    g_number = 0;
    g_randomSuffix = plat::test::temporarySuffix;
    plat::test::temporarySuffix = numbered;
}

NumberedTemporaryNames::~NumberedTemporaryNames() { plat::test::temporarySuffix = g_randomSuffix; }

FailingFsync::FailingFsync(const std::string& folder, int error, Which which) {
    std::lock_guard<std::mutex> hold(g_fsyncLock);
    // As the system names the open files: with every link followed.
    char real[PATH_MAX];
    g_folder = error && ::realpath(folder.c_str(), real) ? std::string(real) + "/" : "";
    g_error = error;
    g_folderItself = which == TheFolderItself;
    g_synced.clear();
}

FailingFsync::~FailingFsync() {
    std::lock_guard<std::mutex> hold(g_fsyncLock);
    g_folder.clear();
}

std::vector<std::string> FailingFsync::synced() const {
    std::lock_guard<std::mutex> hold(g_fsyncLock);
    return g_synced;
}

FsyncObserver::FsyncObserver(std::function<void(int fd)> seen) {
    std::lock_guard<std::mutex> hold(g_fsyncLock);
    g_observer = std::move(seen);
}

FsyncObserver::~FsyncObserver() {
    std::lock_guard<std::mutex> hold(g_fsyncLock);
    g_observer = nullptr;
}

}  // namespace testing_support

// Takes the place of the C library's fsync in every test program that links
// this file (one that uses a class above); the system's fsync does the
// work unless a FailingFsync names the file's folder.
extern "C" int fsync(int fd) {
    std::function<void(int)> observer;
    {
        std::lock_guard<std::mutex> hold(g_fsyncLock);
        observer = g_observer;
    }
    // Outside the lock: the observer may read files and look at the folder.
    if (observer) observer(fd);
    {
        std::lock_guard<std::mutex> hold(g_fsyncLock);
        const std::string path = g_folder.empty() ? std::string() : pathOf(fd);
        const bool named = g_folderItself ? path + "/" == g_folder
                                          : !path.empty() && path.compare(0, g_folder.size(), g_folder) == 0;
        if (named) {
            std::string held;
            if (!g_folderItself) {
                std::ifstream in(path, std::ios::binary);
                held.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            g_synced.push_back(held);
            errno = g_error;
            return -1;
        }
    }
    return int(::syscall(SYS_fsync, fd));
}
