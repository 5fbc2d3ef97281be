// Test support for saves: temporary names a test knows ahead, and an fsync
// that fails.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// While one lives, the temporary files of saves end in 1, 2, 3, ... instead
// of random letters, counted from 1 again by each new one: the first name a
// save of map/insel.map tries is map/.insel.map.1.
class NumberedTemporaryNames {
public:
    NumberedTemporaryNames();
    ~NumberedTemporaryNames();
    NumberedTemporaryNames(const NumberedTemporaryNames&) = delete;
    NumberedTemporaryNames& operator=(const NumberedTemporaryNames&) = delete;
};

// While one lives with an error other than 0, fsync of a file below `folder`
// (or, with TheFolderItself, of the folder alone) fails with that error,
// after what the file held is noted. The test program's fsync wraps the C
// library's for this; every other call passes through.
class FailingFsync {
public:
    enum Which { FilesInIt, TheFolderItself };
    FailingFsync(const std::string& folder, int error, Which which = FilesInIt);
    ~FailingFsync();
    FailingFsync(const FailingFsync&) = delete;
    FailingFsync& operator=(const FailingFsync&) = delete;
    // What each file held when its fsync was called, in the order of the calls
    // (a folder holds "").
    std::vector<std::string> synced() const;
};

// While one lives, every fsync of the test program is first shown to `seen`
// (with the descriptor), so a test can tell what a save flushes, and when.
class FsyncObserver {
public:
    explicit FsyncObserver(std::function<void(int fd)> seen);
    ~FsyncObserver();
    FsyncObserver(const FsyncObserver&) = delete;
    FsyncObserver& operator=(const FsyncObserver&) = delete;
};

}  // namespace testing_support
