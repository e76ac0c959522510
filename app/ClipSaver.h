#pragma once
// The HUD's "Save clip" and the pause menu's "Save last round": the round the recorder kept is
// drawn into an MP4 in the player's videos folder ($XDG_VIDEOS_DIR/Velmora, else
// ~/Videos/Velmora) by a second velmora (--clip, at low priority) that a worker thread starts
// and follows, so the fight's own frames never wait for the encoder. The panel shows the
// progress and then where the file is, or one line of why not.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

class RoundRecorder;

class ClipSaver {
public:
    ClipSaver(RoundRecorder& recorder, std::filesystem::path program, std::filesystem::path dataDir);
    ~ClipSaver();
    ClipSaver(const ClipSaver&) = delete;
    ClipSaver& operator=(const ClipSaver&) = delete;

    // Each frame on the main thread: starts what was asked for, shows how it goes.
    void Update();
    bool busy() const { return running_.load(); }
    // At the end of the run: a clip on its way is stopped and its files removed (`cancel`, a
    // player quitting), or finished first (a headless run that reached its end). The
    // destructor cancels.
    void Close(bool cancel);

    // $XDG_VIDEOS_DIR/Velmora, else ~/Videos/Velmora (empty without a home).
    static std::filesystem::path VideosFolder();

private:
    void Start();
    void Work(std::filesystem::path replay, std::filesystem::path out);

    RoundRecorder& recorder_;
    std::filesystem::path program_, dataDir_;
    bool wanted_ = false;        // asked for; waits for the round to end when it is still on
    bool waitForRoundEnd_ = false;
    std::thread worker_;
    std::atomic<bool> running_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int> progress_{0};
    std::atomic<int> child_{-1};
    std::atomic<bool> cancel_{false};
    bool closed_ = false;
    std::mutex mutex_;
    bool ok_ = false;
    std::string result_; // the file, or why not
    std::string target_; // the file the clip on its way goes to
};
