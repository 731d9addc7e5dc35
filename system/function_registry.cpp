/*
 * Exposes a registry-style value store to scripts as built-in routines and reads the secure-mode
 * preference at start-up. Every routine reaches the store through CurrentRegistryStore, which
 * builds a default store on first use unless SetRegistryStore installed one earlier. The plain
 * routines always address the running game's own key under the current user; the _ext routines
 * take a whole key under g_root, which registry_set_root changes and ResetRegistryState restores.
 * String writes are first checked against the store's size limit, and _ext writes are refused in
 * secure mode, both reported through ReportRunError.
 */
#include "system/function_registry.h"

#include <memory>

#include "base/file_access.h"
#include "base/numeric.h"
#include "script/builtin_args.h"
#include "script/run_error.h"
#include "script/value.h"
#include "system/file_messages.h"
#include "world/game_variables.h"

namespace kestrin {

// Built again on each call from the current game id, so a game id 42 gives a key ending in "\42"
// and a later change of id moves where values go.
std::string GameKey() {
    return "\\Software\\Kestrin\\" + std::to_string(GameValues().game_id);
}

namespace {

using namespace builtin_args;


// A function-local static, so the pointer exists before any caller uses it whatever the order of
// static initialisation; it stays empty until SetRegistryStore or the first CurrentRegistryStore.
std::unique_ptr<RegistryStore>& Store() {
    static std::unique_ptr<RegistryStore> store;
    return store;
}

// Read only by the _ext routines; the plain routines always pass CurrentUser.
RegistryRoot g_root = RegistryRoot::CurrentUser;


ROUTINE(registry_write_real) {
    (void)CurrentRegistryStore().WriteReal(RegistryRoot::CurrentUser, GameKey(), a[0].str(), a[1].val());
}
// A text the store could not read back is refused with a message; the key's other values stay.
bool FitsString(std::string_view name, std::string_view text) {
    // Built exactly as WriteString builds it, so Fits measures the same line the write would
    // produce.
    RegistryValue v;
    v.type = RegistryValue::Type::String;
    v.text = std::string(text);
    if (RegistryStore::Fits(name, v)) return true;
    ReportRunError(std::string(msg::kRegistryValueTooLarge) + std::string(name), false);
    return false;
}

ROUTINE(registry_write_string) {
    if (FitsString(a[0].str(), a[1].str()))
        (void)CurrentRegistryStore().WriteString(RegistryRoot::CurrentUser, GameKey(), a[0].str(), a[1].str());
}
ROUTINE(registry_read_real) {
    r.SetReal(CurrentRegistryStore().ReadReal(RegistryRoot::CurrentUser, GameKey(), a[0].str()));
}
ROUTINE(registry_read_string) {
    r.SetString(CurrentRegistryStore().ReadString(RegistryRoot::CurrentUser, GameKey(), a[0].str()));
}
ROUTINE(registry_exists) {
    r.SetReal(CurrentRegistryStore().Exists(RegistryRoot::CurrentUser, GameKey(), a[0].str()) ? 1 : 0);
}
ROUTINE(registry_set_root) {
    // Any number other than 1, 2 or 3 after the conversion selects the current user.
    g_root = RegistryRootFromNumber(RoundToInt32Saturated(a[0].val()));
}

// Only writes pass through here; the _ext reads and exists checks stay allowed in secure mode.
bool MayWrite(std::string_view key) {
    if (!SecureMode()) return true;
    ReportRunError(std::string(msg::kSecureRegistry) + std::string(key), false);
    return false;
}

ROUTINE(registry_write_real_ext) {
    if (MayWrite(a[0].str()))
        (void)CurrentRegistryStore().WriteReal(g_root, a[0].str(), a[1].str(), a[2].val());
}
ROUTINE(registry_write_string_ext) {
    // The secure-mode check runs first, so in secure mode only that message is reported.
    if (MayWrite(a[0].str()) && FitsString(a[1].str(), a[2].str()))
        (void)CurrentRegistryStore().WriteString(g_root, a[0].str(), a[1].str(), a[2].str());
}
ROUTINE(registry_exists_ext) {
    r.SetReal(CurrentRegistryStore().Exists(g_root, a[0].str(), a[1].str()) ? 1 : 0);
}
ROUTINE(registry_read_real_ext) {
    r.SetReal(CurrentRegistryStore().ReadReal(g_root, a[0].str(), a[1].str()));
}
ROUTINE(registry_read_string_ext) {
    r.SetString(CurrentRegistryStore().ReadString(g_root, a[0].str(), a[1].str()));
}

constexpr RFunctionSpec kFunctions[] = {
    {"registry_write_real", registry_write_real, 2},
    {"registry_write_string", registry_write_string, 2},
    {"registry_read_real", registry_read_real, 1},
    {"registry_read_string", registry_read_string, 1},
    {"registry_exists", registry_exists, 1},
    {"registry_set_root", registry_set_root, 1},
    {"registry_write_real_ext", registry_write_real_ext, 3},
    {"registry_write_string_ext", registry_write_string_ext, 3},
    {"registry_exists_ext", registry_exists_ext, 2},
    {"registry_read_real_ext", registry_read_real_ext, 2},
    {"registry_read_string_ext", registry_read_string_ext, 2},
};

} // namespace

std::span<const RFunctionSpec> RegistryFunctions() {
    return kFunctions;
}

void SetRegistryStore(const RegistryStore& store) {
    Store() = std::make_unique<RegistryStore>(store);
}

RegistryStore& CurrentRegistryStore() {
    // The lazily made default keeps every routine working when no store was ever installed.
    if (!Store()) Store() = std::make_unique<RegistryStore>();
    return *Store();
}

void ResetRegistryState() {
    g_root = RegistryRoot::CurrentUser;
}

SecureModeReading ReadSecureMode(const RegistryStore& store) {
    SecureModeReading out;
    // No preferences key at all: secure mode off and no problem reported.
    if (!store.KeyExists(RegistryRoot::CurrentUser, kPreferencesKey)) return out;
    if (!store.KeyReadsWhole(RegistryRoot::CurrentUser, kPreferencesKey)) {
        // Failing closed: a damaged preference must not switch the player's protection off.
        out.on = true;
        out.problem = "the secure-mode preferences in " +
                      store.KeyFolder(RegistryRoot::CurrentUser, kPreferencesKey) +
                      " cannot be read whole; secure mode stays on";
        return out;
    }
    const auto warning = store.ReadBool(RegistryRoot::CurrentUser, kPreferencesKey, "Warning");
    if (!warning) return out;
    const auto running = store.ReadBool(RegistryRoot::CurrentUser, kPreferencesKey, "KestrinRunning");
    // Warning=1 with KestrinRunning=0 gives off; Warning=1 with no KestrinRunning gives on.
    out.on = running ? *warning && *running : *warning;
    return out;
}

} // namespace kestrin
