/*
 * Takes the folder's lock in the constructor without waiting, and keeps the descriptor open only
 * when that worked. The lock lives as long as the descriptor, so the destructor's close gives the
 * folder up.
 */
#include "platform/DataFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vm {

DataFolderLock::DataFolderLock(const std::filesystem::path& dataDir) {
    const std::filesystem::path file = dataDir / kFileName;
    // Close-on-exec: a browser started by the game must not keep the folder locked after it.
    fd_ = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        why_ = std::string("cannot open ") + file.string() + ": " + std::strerror(errno);
        return;
    }
    int rc;
    while ((rc = flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        if (errno == EWOULDBLOCK) {
            state_ = State::InUse;
            char buf[32] = {};
            if (pread(fd_, buf, sizeof buf - 1, 0) > 0) holder_ = std::strtol(buf, nullptr, 10);
        } else {
            why_ = std::string("cannot lock ") + file.string() + ": " + std::strerror(errno);
        }
        close(fd_);
        fd_ = -1;
        return;
    }
    state_ = State::Held;
    const std::string pid = std::to_string(static_cast<long>(getpid())) + "\n";
    // The file is emptied only once the lock is held, not by open, so a process that loses can
    // still read the holder's id. A failed write here does not change the Held state.
    if (ftruncate(fd_, 0) == 0) {
        [[maybe_unused]] ssize_t n = pwrite(fd_, pid.data(), pid.size(), 0);
    }
}

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0) close(fd_);
}

} // namespace vm
