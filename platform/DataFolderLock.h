#pragma once
// One process owns a data folder at a time: an advisory lock (flock) on "velmora.lock" inside
// it, held until the process ends. The kernel lets go of the lock when its holder dies, however
// it dies, so a killed game never blocks the next one. The file keeps the holder's process id
// for the message a second process shows.
#include <filesystem>
#include <string>

namespace vm {

class DataFolderLock {
public:
    static constexpr const char* kFileName = "velmora.lock";
    enum class State {
        Held,        // this process owns the folder
        InUse,       // another process holds the lock
        Unavailable, // no lock could be made (the folder is not writable); nothing is held
    };

    explicit DataFolderLock(const std::filesystem::path& dataDir);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    State state() const { return state_; }
    // The process id written by the holder when InUse (0 when unknown); the reason when Unavailable.
    long holder() const { return holder_; }
    const std::string& why() const { return why_; }

private:
    int fd_ = -1;
    State state_ = State::Unavailable;
    long holder_ = 0;
    std::string why_;
};

} // namespace vm
