#pragma once
// Where the cloud password is kept: the desktop's secret service (libsecret) when one runs,
// otherwise only in memory for as long as the game runs. Never the preferences store or a file.
// Calls may block (a keyring can ask to be unlocked): use them off the main thread.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vm {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // An account is the pair (address, user).
    virtual void Store(const std::string& address, const std::string& user, const std::string& secret) = 0;
    virtual std::optional<std::string> Lookup(const std::string& address, const std::string& user) = 0;
    virtual void Forget(const std::string& address, const std::string& user) = 0;
    // "system" or "memory", for the log.
    virtual const char* Kind() const = 0;
    // Whether what is stored now is still there at the next start. May block (it asks the
    // system's secret service the first time).
    virtual bool OutlivesRun() { return false; }
};

class MemorySecretStore : public SecretStore {
public:
    void Store(const std::string& address, const std::string& user, const std::string& secret) override;
    std::optional<std::string> Lookup(const std::string& address, const std::string& user) override;
    void Forget(const std::string& address, const std::string& user) override;
    const char* Kind() const override { return "memory"; }

private:
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> secrets_;
};

// From the first secret the process holds on, a core dump of it would hold that secret too:
// the process is made non-dumpable (no core file, no ptrace by the same user). Idempotent.
void KeepSecretsOutOfCoreDumps();
// Takes a secret out of the environment before anything is started that could inherit it: its
// value is overwritten where the environment keeps it (what /proc/self/environ shows), the
// variable removed, and core dumps switched off. Empty when the variable is not set.
std::string TakeSecretFromEnvironment(const char* name);

// The system's secret service when a session bus offers one (checked on first use), with a
// memory copy either way so a keyring that goes away loses nothing during the run.
std::shared_ptr<SecretStore> MakeSystemSecretStore();

} // namespace vm
