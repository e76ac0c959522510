#pragma once
// Services of the application around the game: the data folder, the system language, opening
// addresses in the browser or store, quitting, frame rate and screen orientation.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vm {

// The player's data folder: `overrideDir` when given, else $XDG_DATA_HOME (when absolute) or
// ~/.local/share, then "velmora". Created with its parents; a folder that cannot be created is
// logged and returned anyway (the stores opened in it then keep nothing).
std::filesystem::path DataDirectory(const std::optional<std::filesystem::path>& overrideDir = std::nullopt);

// "Russian" when the first set of LC_ALL, LC_MESSAGES and LANG starts with "ru", else "English".
std::string SystemLanguage();
// The same rule over given values (null or empty = not set).
std::string LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang);

// Only web addresses are opened: http:// and https://, without spaces or control characters
// (store pages too go by their web address).
bool IsOpenableAddress(const std::string& url);

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };

// Which orientations auto-rotation may turn to.
struct AutoRotation {
    bool portrait = false;
    bool portraitUpsideDown = false;
    bool landscapeLeft = true;
    bool landscapeRight = true;
    bool operator==(const AutoRotation&) const = default;
};

class AppServices {
public:
    virtual ~AppServices() = default;

    // False when the address is refused or could not be handed on.
    virtual bool OpenAddress(const std::string& url) = 0;

    // The main loop ends when it sees the request.
    void Quit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }

    virtual bool IsRunningOnMobile() const { return false; }
    bool IsDevelopmentBuild() const;

    // Frames per second the main loop aims at; -1 = the platform's default.
    int TargetFrameRate() const { return targetFrameRate_; }
    void SetTargetFrameRate(int framesPerSecond);

    // Desktop windows do not rotate: these are recorded only.
    ScreenOrientation Orientation() const { return orientation_; }
    void SetOrientation(ScreenOrientation orientation) { orientation_ = orientation; }
    const AutoRotation& AllowedRotations() const { return autoRotation_; }
    void SetAutoRotation(const AutoRotation& allowed) { autoRotation_ = allowed; }

private:
    bool quitRequested_ = false;
    int targetFrameRate_ = -1;
    ScreenOrientation orientation_ = ScreenOrientation::LandscapeLeft;
    AutoRotation autoRotation_;
};

// Hands addresses to the desktop's opener (xdg-open).
class DesktopAppServices : public AppServices {
public:
    bool OpenAddress(const std::string& url) override;
};

// Headless runs and tests: remembers the addresses instead of opening them.
class RecordingAppServices : public AppServices {
public:
    bool OpenAddress(const std::string& url) override;
    const std::string& LastOpenedAddress() const { return lastOpened_; }
    const std::vector<std::string>& OpenedAddresses() const { return opened_; }

private:
    std::string lastOpened_;
    std::vector<std::string> opened_;
};

// The process-wide services; a recording one until the app installs its own.
AppServices& App();
void SetApp(std::shared_ptr<AppServices> services);

} // namespace vm
