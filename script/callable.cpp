/*
 * Maps names to function indices and dispatches calls on those indices to scripts, extension
 * functions or built-ins by the index range. FindCallable turns a name into an index once;
 * CallableArgCount and CallCallable then take that index and pick the kind from its range alone,
 * so any index they are given must come from FindCallable or the range helpers.
 */
#include "script/callable.h"

#include "script/registry.h"
#include "script/scripts.h"

namespace kestrin {

bool FindCallable(std::string_view name, int32_t& index) {
    // A script whose number falls outside the script range gets -1 from ScriptCallable, and the
    // name is then tried as an extension function and a built-in.
    if (const int32_t script = FindScript(name); script >= 0 && ScriptCallable(script) >= 0) {
        index = ScriptCallable(script);
        return true;
    }
    if (const ExtensionFunctions* extensions = CurrentExtensionFunctions()) {
        int32_t id, argnumb;
        // The extension table's argument count is read here but not used; CallableArgCount asks
        // the table for it again.
        if (extensions->Find(name, id, argnumb) && ExtensionCallable(id) >= 0) {
            index = ExtensionCallable(id);
            return true;
        }
    }
    if (const int32_t builtin = FindFunction(name); builtin >= 0) {
        index = builtin;
        return true;
    }
    return false;
}

int32_t CallableArgCount(int32_t index) {
    switch (CallableKindOf(index)) {
    case CallableKind::Extension: {
        const ExtensionFunctions* extensions = CurrentExtensionFunctions();
        // With no extension table loaded, an extension index names nothing, as an unknown built-in
        // index does.
        return extensions ? extensions->ArgCount(ExtensionOfCallable(index)) : kNoFunctionArgCount;
    }
    case CallableKind::Script:
        return -1;
    case CallableKind::Builtin:
        break;
    }
    return FunctionArgCount(index);
}

CallOutcome CallCallable(int32_t index, CScriptInstance* self, CScriptInstance* other, int32_t argc,
                         const RValue* args, RValue& result) {
    // A negative index is what an unresolved lookup leaves, so it is refused before the range test
    // would take it for a built-in.
    if (index < 0) return CallOutcome::Missing;
    switch (CallableKindOf(index)) {
    case CallableKind::Extension: {
        ExtensionFunctions* extensions = CurrentExtensionFunctions();
        if (extensions && extensions->Call(ExtensionOfCallable(index), self, other, argc, args, result))
            return CallOutcome::Called;
        return CallOutcome::Failed;
    }
    case CallableKind::Script:
        return CallScript(ScriptOfCallable(index), self, other, result, CheckScriptArguments(), args,
                          argc)
                   ? CallOutcome::Called
                   : CallOutcome::Failed;
    case CallableKind::Builtin:
        break;
    }
    const RFunction* function = FunctionAt(index);
    // A registry slot with no routine is Missing, not Failed: nothing ran and no error was
    // recorded.
    if (!function || !function->f_routine) return CallOutcome::Missing;
    function->f_routine(self, other, argc, args, result);
    return CallOutcome::Called;
}

} // namespace kestrin
