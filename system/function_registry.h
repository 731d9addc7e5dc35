#pragma once
// The registry built-ins (the game's own key and any key under the chosen root) and the
// secure-mode values start-up reads.

#include <span>
#include <string>

#include "script/builtin_routine.h"
#include "system/registry_store.h"

namespace kestrin {

std::span<const RFunctionSpec> RegistryFunctions();

// The store the built-ins use (by default the user's, found from the environment when first
// used); tests point it at a temporary folder.
void SetRegistryStore(const RegistryStore& store);
RegistryStore& CurrentRegistryStore();
// The root back to the current user.
void ResetRegistryState();

// The key of the running game's own values (registry_write_string and the like), under the
// current user.
std::string GameKey();

// The key of the secure-mode values, under the current user.
inline constexpr const char* kPreferencesKey = "\\Software\\Kestrin\\Version 8.1\\Preferences";
// Off without the key; else the value "Warning", and when "KestrinRunning" exists as well,
// on only when both are. Preferences that exist but cannot be read whole (a values file that
// is unreadable, or has lines that do not parse or are too long) keep secure mode on, and say
// why in `problem`.
struct SecureModeReading {
    bool on = false;
    std::string problem;
};
SecureModeReading ReadSecureMode(const RegistryStore& store);

} // namespace kestrin
