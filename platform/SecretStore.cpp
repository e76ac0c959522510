/*
 * Keeps account passwords in memory and, when libsecret is built in and a session bus offers a
 * secret service, in that service as well. SystemSecretStore writes to its MemorySecretStore first
 * and reads from it first, turning to the service only after Available() has found one. Storing a
 * secret in memory, or taking a non-empty one from the environment, also makes the process
 * non-dumpable.
 */
#include "platform/SecretStore.h"

#include <sys/prctl.h>

#include <cstdlib>
#include <cstring>

#include "engine/core/Log.h"

#if VELMORA_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace vm {

void KeepSecretsOutOfCoreDumps() {
    static bool done = false;
    if (done) return;
    // Set before the attempt, so a failure is logged once and not tried again.
    done = true;
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) Log::Warn("secrets: core dumps could not be switched off");
}

std::string TakeSecretFromEnvironment(const char* name) {
    char* value = std::getenv(name);
    if (!value) return {};
    // Copied out first, because the loop below zeroes the bytes `value` points to.
    std::string secret = value;
    // The bytes themselves, not only the pointer: the kernel shows the original block.
    volatile char* p = value;
    // Must come before unsetenv(), which drops the entry but need not wipe its bytes. Writing
    // through volatile keeps the compiler from removing stores that nothing reads back.
    for (size_t i = 0, n = secret.size(); i < n; ++i) p[i] = '\0';
    unsetenv(name);
    if (!secret.empty()) KeepSecretsOutOfCoreDumps();
    return secret;
}

void MemorySecretStore::Store(const std::string& address, const std::string& user, const std::string& secret) {
    KeepSecretsOutOfCoreDumps();
    std::lock_guard<std::mutex> lock(mutex_);
    secrets_[{address, user}] = secret;
}

// Hands out a copy, so the result stays valid after the lock is released or the entry is
// forgotten.
std::optional<std::string> MemorySecretStore::Lookup(const std::string& address, const std::string& user) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = secrets_.find({address, user});
    if (it == secrets_.end()) return std::nullopt;
    return it->second;
}

void MemorySecretStore::Forget(const std::string& address, const std::string& user) {
    std::lock_guard<std::mutex> lock(mutex_);
    secrets_.erase({address, user});
}

namespace {

#if VELMORA_HAVE_LIBSECRET
const SecretSchema* Schema() {
    // Lookups match on the schema name and both attributes, so renaming any of them would hide
    // passwords stored earlier. The null name ends the attribute list.
    static const SecretSchema schema = {
        "org.velmora.CloudPassword",
        SECRET_SCHEMA_NONE,
        {{"address", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"user", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// The error's text only: it never holds the secret.
void LogAndFree(const char* what, GError* error) {
    if (!error) return;
    Log::Warn("secret store: %s failed: %s", what, error->message);
    g_error_free(error);
}
#endif

class SystemSecretStore : public SecretStore {
public:
    void Store(const std::string& address, const std::string& user, const std::string& secret) override {
        // Memory comes first, so the password works for this run even if the service is absent or
        // refuses it.
        memory_.Store(address, user, secret);
#if VELMORA_HAVE_LIBSECRET
        if (!Available()) return;
        GError* error = nullptr;
        secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, "Velmora cloud save", secret.c_str(), nullptr,
                                   &error, "address", address.c_str(), "user", user.c_str(), nullptr);
        LogAndFree("storing the password", error);
#endif
    }
    std::optional<std::string> Lookup(const std::string& address, const std::string& user) override {
        if (auto s = memory_.Lookup(address, user)) return s;
#if VELMORA_HAVE_LIBSECRET
        if (!Available()) return std::nullopt;
        GError* error = nullptr;
        gchar* found = secret_password_lookup_sync(Schema(), nullptr, &error, "address", address.c_str(), "user",
                                                   user.c_str(), nullptr);
        LogAndFree("looking the password up", error);
        // Null without an error means that no such password is stored; only real failures were
        // logged above.
        if (!found) return std::nullopt;
        std::string secret = found;
        secret_password_free(found);
        // Later lookups are then answered from memory, without another blocking call to the
        // service.
        memory_.Store(address, user, secret);
        return secret;
#else
        return std::nullopt;
#endif
    }
    void Forget(const std::string& address, const std::string& user) override {
        // Both copies must go: Lookup() asks memory first and would still return a password
        // cleared only from the service.
        memory_.Forget(address, user);
#if VELMORA_HAVE_LIBSECRET
        if (!Available()) return;
        GError* error = nullptr;
        secret_password_clear_sync(Schema(), nullptr, &error, "address", address.c_str(), "user", user.c_str(), nullptr);
        LogAndFree("forgetting the password", error);
#endif
    }
    // Does not probe, so it says "memory" until Available() has run once.
    const char* Kind() const override { return available_ == 1 ? "system" : "memory"; }
    bool OutlivesRun() override { return Available(); }

private:
    // Asking libsecret without a session bus would try to start one; without a bus address
    // there is no secret service to ask.
    bool Available() {
        // Held through the whole probe, so a second caller waits for the one answer instead of
        // probing too.
        std::lock_guard<std::mutex> lock(probe_);
        // -1 is not asked yet, 0 none, 1 found. The answer stands for the run, so a service that
        // starts later goes unnoticed.
        if (available_ >= 0) return available_ == 1;
        available_ = 0;
#if VELMORA_HAVE_LIBSECRET
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (bus && *bus) {
            GError* error = nullptr;
            SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
            if (service) {
                available_ = 1;
                // Only whether a service answered matters here; the password calls above are given
                // no service object.
                g_object_unref(service);
            }
            if (error) g_error_free(error);
        }
#endif
        Log::Info("cloud password kept %s", available_ == 1 ? "by the system's secret service" : "in memory for this run only");
        return available_ == 1;
    }

    MemorySecretStore memory_;
    std::mutex probe_;
    int available_ = -1;
};

} // namespace

// Nothing is probed at creation; the first call that needs the service does it and may block.
std::shared_ptr<SecretStore> MakeSystemSecretStore() { return std::make_shared<SystemSecretStore>(); }

} // namespace vm
