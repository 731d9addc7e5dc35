/*
 * Keeps the table of built-in functions, which is filled on first use by calling the registrar set
 * with SetBuiltinRegistrar. Every lookup goes through Functions(), which starts the registrar
 * while the table is still empty. Each registration appends the function and maps its name to its
 * position; lookups then turn names into indexes and indexes into entries. FunctionRoutine alone
 * reads the table without triggering registration. Changing the registrar, the extensions or the
 * table advances the name generation.
 */
#include "script/registry.h"

#include <unordered_map>
#include <vector>

#include "script/code.h"

namespace kestrin {

namespace {

// Functions hold entries in registration order, and their positions are the indexes returned to
// callers; index maps each name to the first position registered under it.
struct Registry {
    std::vector<RFunction> functions;
    std::unordered_map<std::string, int32_t> index;
    bool registering = false;
    BuiltinRegistrar registrar = nullptr;
};

Registry& Raw() {
    static Registry registry;
    return registry;
}

// The families register on first use, so the table is complete before any lookup.
Registry& Functions() {
    Registry& r = Raw();
    // The registrar calls RegisterFunction, which comes back through Functions(); the registering
    // flag stops that nested call from starting the registrar again while the table is still
    // empty. A registrar that registers nothing is run again on every later lookup.
    if (r.functions.empty() && !r.registering && r.registrar) {
        r.registering = true;
        r.registrar();
        r.registering = false;
    }
    return r;
}

ExtensionFunctions* g_extensions = nullptr;

} // namespace

void SetBuiltinRegistrar(BuiltinRegistrar registrar) {
    Raw().registrar = registrar;
    AdvanceNameGeneration();
}

void SetExtensionFunctions(ExtensionFunctions* functions) {
    g_extensions = functions;
    AdvanceNameGeneration();
}

ExtensionFunctions* CurrentExtensionFunctions() {
    return g_extensions;
}

void RegisterFunction(std::string_view name, BuiltinRoutine routine, int32_t argnumb) {
    Registry& r = Functions();
    AdvanceNameGeneration();
    RFunction entry;
    // Names longer than kMaxFunctionName are cut, so two long names sharing that prefix collide
    // and only the first is found.
    entry.f_name = std::string(name.substr(0, kMaxFunctionName));
    entry.f_routine = routine;
    entry.f_argnumb = argnumb;
    // The first registration of a name is the one lookups find.
    r.index.emplace(entry.f_name, static_cast<int32_t>(r.functions.size()));
    r.functions.push_back(std::move(entry));
}

void RegisterFunctions(std::span<const RFunctionSpec> table) {
    for (const RFunctionSpec& spec : table) RegisterFunction(spec.name, spec.routine, spec.argnumb);
}

int32_t FindFunction(std::string_view name) {
    const Registry& r = Functions();
    const auto it = r.index.find(std::string(name));
    return it == r.index.end() ? -1 : it->second;
}

int32_t FunctionArgCount(int32_t index) {
    const RFunction* f = FunctionAt(index);
    // Out-of-range indexes give kNoFunctionArgCount rather than failing.
    return f ? f->f_argnumb : kNoFunctionArgCount;
}

const RFunction* FunctionAt(int32_t index) {
    const Registry& r = Functions();
    if (index < 0 || static_cast<size_t>(index) >= r.functions.size()) return nullptr;
    return &r.functions[static_cast<size_t>(index)];
}

int32_t FunctionCount() {
    return static_cast<int32_t>(Functions().functions.size());
}

BuiltinRoutine FunctionRoutine(int32_t index) {
    // No range check and no registration here: the index must come from an earlier lookup on the
    // filled table.
    return Raw().functions[static_cast<size_t>(index)].f_routine;
}

} // namespace kestrin
