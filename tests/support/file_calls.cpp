/*
 * Replaces the C library's openat, fsync and renameat: each finds the next definition once and
 * forwards to it, recording the call first when a FileCallLog lives on the calling thread. A log's
 * constructor makes it that thread's active one; its destructor clears it.
 */
#include "support/file_calls.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Not a stack: destroying any log leaves the thread unwatched, even if an outer log still lives.
thread_local testing_support::FileCallLog* active = nullptr;

// The function this program's own takes the place of: the C library's, or a
// sanitizer's that leads to it.
template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

void record(testing_support::FileCall::Kind kind, int fd) {
    if (active == nullptr) return;
    testing_support::FileCall call{kind, {}};
    // A rename passes -1 and a failed open returns -1, so their stat stays zeroed.
    if (fd >= 0) ::fstat(fd, &call.file);
    active->calls.push_back(call);
}

} // namespace

namespace testing_support {

FileCallLog::FileCallLog() {
    active = this;
}

FileCallLog::~FileCallLog() {
    active = nullptr;
}

} // namespace testing_support

extern "C" {

int openat(int folder, const char* name, int flags, ...) {
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    mode_t mode = 0;
    // O_TMPFILE shares bits with O_DIRECTORY, so all its bits must match before a mode argument is
    // read.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    const int fd = real(folder, name, flags, mode);
    record(testing_support::FileCall::Kind::open, fd);
    return fd;
}

int fsync(int fd) {
    static const auto real = next<int (*)(int)>("fsync");
    record(testing_support::FileCall::Kind::flush, fd);
    if (active != nullptr && active->failFlush) {
        // back() is the flush just recorded, because record pushed it whenever a log is active; a
        // nonzero answer skips the real fsync.
        if (const int error = active->failFlush(active->calls.back().file); error != 0) {
            errno = error;
            return -1;
        }
    }
    return real(fd);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    record(testing_support::FileCall::Kind::rename, -1);
    return real(fromFolder, from, toFolder, to);
}
}
