/*
 * Writes analytics events to a size-limited file and holds the process-wide service. FileAnalytics
 * settles its install id in the constructor, then LogEvent appends one line at a time and calls
 * DropOldestHalf once the file exceeds maxBytes_. Failed file writes are logged and the game goes
 * on.
 */
#include "platform/Analytics.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "engine/core/Log.h"
#include "platform/Preferences.h"

namespace vm {
namespace {

bool IsInstallId(const std::string& id) {
    if (id.size() != 32) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// UTC, to the second: when it happened is all the file needs.
std::string NowUtc() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::shared_ptr<Analytics>& Installed() {
    static std::shared_ptr<Analytics> service = std::make_shared<RecordingAnalytics>();
    return service;
}

} // namespace

std::string MakeInstallId() {
    std::random_device device;
    static const char* kHex = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 4; ++i) {
        // Each word supplies eight digits, lowest four bits first: 0x1234abcd becomes "dcba4321".
        // Four words make the 32 characters that IsInstallId requires.
        unsigned int word = device();
        for (int k = 0; k < 8; ++k, word >>= 4) id += kHex[word & 0xf];
    }
    return id;
}

FileAnalytics::FileAnalytics(std::filesystem::path file, Preferences& prefs, std::size_t maxBytes)
    : file_(std::move(file)), maxBytes_(maxBytes < 1024 ? 1024 : maxBytes) {
    installId_ = prefs.GetString(kInstallIdKey, "");
    if (!IsInstallId(installId_)) {
        if (!installId_.empty()) Log::Dev("Analytics: the stored install id is not one; making a new one");
        installId_ = MakeInstallId();
        prefs.SetString(kInstallIdKey, installId_);
        // Written out at once, so a crash later in the session does not lead to a different id on
        // the next start.
        prefs.Flush();
    }
}

void FileAnalytics::LogEvent(const std::string& name, const nlohmann::json& parameters) {
    nlohmann::json line = {{"name", name},
                           {"parameters", parameters.is_object() ? parameters : nlohmann::json::object()},
                           {"time", NowUtc()},
                           {"install", installId_}};
    {
        std::ofstream out(file_, std::ios::app | std::ios::binary);
        // Compact output escapes line breaks inside strings, which keeps one event on one line.
        // The replace handler substitutes invalid UTF-8, where the default would throw.
        out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        // Flushed before the test, since a full disk may only show when the buffer is written.
        out.flush();
        if (!out) {
            // Analytics never stops the game; say so once.
            if (!warned_) Log::Warn("Analytics: cannot write %s", file_.string().c_str());
            warned_ = true;
            return;
        }
    }
    std::error_code ec;
    // The block above has closed the stream, so the size includes the new line. With the
    // error_code form a failure skips the trimming instead of throwing.
    const auto size = std::filesystem::file_size(file_, ec);
    if (!ec && size > maxBytes_) DropOldestHalf();
}

void FileAnalytics::DropOldestHalf() {
    std::ifstream in(file_, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) lines.push_back(std::move(l));
    in.close();
    // Keep the newer half by size, whole lines only; at least the newest line stays.
    std::size_t total = 0;
    for (const auto& l : lines) total += l.size() + 1;
    // Lines go from the front until half the bytes are gone: of ten lines of 100 bytes each,
    // newline included, five go. Comparing first + 1 with the size keeps the last line and also
    // handles an empty list.
    std::size_t first = 0, dropped = 0;
    while (first + 1 < lines.size() && dropped < total / 2) dropped += lines[first++].size() + 1;
    // The kept lines go to a neighbouring file that then replaces the original by rename, so a
    // failed write leaves the full log untouched.
    std::filesystem::path tmp = file_;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc | std::ios::binary);
        for (std::size_t i = first; i < lines.size(); ++i) out << lines[i] << '\n';
        out.flush();
        if (!out) {
            Log::Warn("Analytics: cannot shorten %s", file_.string().c_str());
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            return;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, file_, ec);
    if (ec) Log::Warn("Analytics: cannot shorten %s (%s)", file_.string().c_str(), ec.message().c_str());
}

Analytics& AnalyticsService() { return *Installed(); }

void SetAnalytics(std::shared_ptr<Analytics> service) {
    Installed() = service ? std::move(service) : std::make_shared<RecordingAnalytics>();
}

} // namespace vm
