// Watches how a program makes files and puts them in place. The test program's
// own openat, fsync and renameat take the place of the C library's for all
// code linked into it (the effect's library included); on a thread with a
// FileCallLog each call is recorded, then made.
#pragma once

#include <functional>
#include <sys/stat.h>
#include <vector>

namespace testing_support {

struct FileCall {
    enum class Kind { open, flush, rename };
    Kind kind;
    // The file opened (just after it was) or flushed (just before); nothing
    // for a rename or a failed open.
    struct stat file;
};

// Records the calls this thread makes while it lives.
class FileCallLog {
public:
    FileCallLog();
    ~FileCallLog();
    FileCallLog(const FileCallLog&) = delete;
    FileCallLog& operator=(const FileCallLog&) = delete;

    std::vector<FileCall> calls;
    // Asked before a flush is made: the error it fails with (EIO, as a faulty
    // disk; EINVAL, as a file system that cannot flush a folder), or 0.
    std::function<int(const struct stat&)> failFlush;
};

} // namespace testing_support
