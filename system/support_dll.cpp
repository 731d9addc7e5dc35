/*
 * Keeps one process-wide table of native library functions, loads libraries with dlopen, resolves
 * their symbols with dlsym and calls them through a call prepared from the signature.
 * DefineDllFunction reuses the handle of the latest entry with the same library name (case
 * ignored) or opens the library from the paths DllCandidates lists, and the entry's index becomes
 * its id. CallDllFunction checks the id, the argument count and the handle before building native
 * arguments, and each refusal is traced and kept as the last error. FreeDll and FreeAllDlls close
 * handles, and only FreeAllDlls removes entries.
 */
#include "system/support_dll.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "base/file_access.h"
#include "script/errors.h"
#include "world/game_variables.h"

namespace fs = std::filesystem;

namespace kestrin {

namespace {

// The state shared by every function here; an entry's id is its index in entries.
struct DllTable {
    std::vector<RDllFunction> entries;
    // Text arguments of the last call, kept until the next one: a library may hold on to them.
    std::vector<std::vector<char>> texts;
    // Set only by Refuse, so it describes the last refused call, not a failed definition.
    std::string last_error;
};

DllTable& Table() {
    static DllTable table;
    return table;
}

// Folds only ASCII letters, so "Tools.DLL" matches "tools.dll" while other bytes must be equal.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool EndsWithDll(std::string_view name) {
    // The size must be above 4 so that ".dll" alone, which would leave an empty stem, does not
    // count.
    return name.size() > 4 && SameNameIgnoringCase(name.substr(name.size() - 4), ".dll");
}

// dlerror gives null when nothing failed since it was last called.
std::string DlError() {
    const char* text = dlerror();
    return text ? text : "unknown error";
}

void Refuse(std::string text) {
    TraceLine(text);
    Table().last_error = std::move(text);
}

// Tries the candidates that exist as files, then the library search; the error text of the
// first library that was found but did not load is the one reported.
void* OpenLibrary(std::string_view dll, std::string& error) {
    std::string firstFailure;
    for (const std::string& candidate : DllCandidates(dll)) {
        // A name with no slash goes to dlopen's own search, while a path is first checked as a
        // regular file, and a missing path is skipped without setting any error.
        const bool search = candidate.find('/') == std::string::npos;
        std::string path = candidate;
        if (!search) {
            path = ResolveFile(candidate).path;
            std::error_code ec;
            if (!fs::is_regular_file(path, ec)) continue;
        }
        (void)dlerror();
        if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
        std::string text = DlError();
        // If "./tools.dll" exists but fails and the bare "tools.dll" search later fails too, the
        // first text is reported, since it names the file that was actually found.
        if (firstFailure.empty() && !search) firstFailure = text;
        error = std::move(text);
    }
    if (!firstFailure.empty()) error = firstFailure;
    // Reached only when no candidate gave an error, for example when the name yields no file part
    // and so no candidates.
    if (error.empty()) error = "file not found";
    return nullptr;
}

} // namespace

std::vector<std::string> DllCandidates(std::string_view dll) {
    const std::string native = NativeFileName(dll);
    const size_t slash = native.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : native.substr(0, slash);
    const std::string file = slash == std::string::npos ? native : native.substr(slash + 1);
    std::vector<std::string> out;
    if (file.empty()) return out;
    std::vector<std::string> names{file};
    // For "bin/Tools.DLL" the names are Tools.DLL, Tools.so and libTools.so, tried in bin, then
    // the game folder, then the program folder, then bare.
    if (EndsWithDll(file)) {
        const std::string stem = file.substr(0, file.size() - 4);
        names.push_back(stem + ".so");
        names.push_back("lib" + stem + ".so");
    }
    auto addIn = [&](const std::string& base) {
        for (const std::string& name : names) {
            std::string path = base.empty() ? name : base + "/" + name;
            // Without a slash dlopen searches the library path: keep such names for the end.
            if (path.find('/') == std::string::npos) path = "./" + path;
            out.push_back(std::move(path));
        }
    };
    // "/x.dll" leaves an empty folder part, which stands for the root.
    if (slash != std::string::npos) addIn(folder.empty() ? "/" : folder);
    const std::string& game = CurrentFileAccess().game_folder;
    addIn(game.empty() ? "." : game);
    const std::string& program = GameValues().program_directory;
    // This skips the program folder when it equals the game folder, so no path is tried twice.
    if (!program.empty() && program != game) addIn(program);
    for (const std::string& name : names) out.push_back(name);
    return out;
}

int32_t DefineDllFunction(std::string_view dll, std::string_view name, int32_t calltype, int32_t resulttype,
                          const int32_t* argtype, int32_t argnumb) {
    // More than four arguments are accepted only when every one is of type 0, and a negative
    // argnumb passes both checks.
    if (argnumb > kMaxNativeArguments) return -1;
    if (argnumb > 4)
        for (int32_t i = 0; i < argnumb; ++i)
            if (argtype[i] != 0) return -1;
    DllTable& t = Table();
    void* handle = nullptr;
    // The latest entry decides: after FreeDll its handle is null, so the library is opened again.
    for (auto it = t.entries.rbegin(); it != t.entries.rend(); ++it) {
        if (SameNameIgnoringCase(it->dll_name, dll)) {
            handle = it->dll_handle;
            break;
        }
    }
    // Only a load made by this call is closed when the definition fails.
    const bool loadedHere = handle == nullptr;
    if (loadedHere) {
        std::string error;
        handle = OpenLibrary(dll, error);
        if (!handle) {
            TraceLine("LoadLibrary on DLL " + std::string(dll) + " failed - error - " + error);
            return -1;
        }
    }
    (void)dlerror();
    void* entry = dlsym(handle, std::string(name).c_str());
    if (!entry) {
        TraceLine("GetProcAddress for " + std::string(name) + " on DLL " + std::string(dll) +
                  " failed - error - " + DlError());
        // The load made for this definition is given back; entries holding the library keep it.
        if (loadedHere) dlclose(handle);
        return -1;
    }
    RDllFunction f;
    f.dll_name = std::string(dll);
    f.dll_handle = handle;
    f.function_name = std::string(name);
    f.function_addr = entry;
    f.calltype = calltype;
    f.argnumb = argnumb;
    for (int32_t i = 0; i < argnumb; ++i)
        f.argtype[static_cast<size_t>(i)] = argtype[i] == kDllTypeString ? 1 : 0;
    f.resulttype = resulttype == kDllTypeString ? 1 : 0;
    // A function of any number of arguments is never called, so it needs no prepared call.
    if (argnumb >= 0) {
        NativeSignature signature;
        signature.argc = argnumb;
        for (int32_t i = 0; i < argnumb; ++i)
            signature.text_argument[i] = f.argtype[static_cast<size_t>(i)] == 1;
        signature.text_result = f.resulttype == 1;
        f.call = CurrentNativeCaller().Prepare(signature);
        if (!f.call) {
            TraceLine("Native calls of " + std::string(name) + " on DLL " + std::string(dll) +
                      " are not available in this build");
            if (loadedHere) dlclose(handle);
            return -1;
        }
    }
    // Ids stay valid because entries are removed only by FreeAllDlls.
    t.entries.push_back(std::move(f));
    return static_cast<int32_t>(t.entries.size() - 1);
}

void CallDllFunction(int32_t id, int32_t argc, const RValue* args, RValue& result) {
    result.Clear();
    DllTable& t = Table();
    if (id < 0 || static_cast<size_t>(id) >= t.entries.size()) {
        Refuse("Unable to find DLL function with id=" + std::to_string(id));
        return;
    }
    const RDllFunction& f = t.entries[static_cast<size_t>(id)];
    if (argc != f.argnumb) {
        Refuse("Calling DLL function with wrong number of arguments.");
        return;
    }
    if (!f.dll_handle || !f.call) {
        Refuse("Calling DLL function - unable to load DLL");
        return;
    }
    NativeArgument native[kMaxNativeArguments];
    // Kept local until the call returns, then moved into the table, replacing the previous call's
    // texts only when this call has text arguments.
    std::vector<std::vector<char>> texts;
    for (int32_t i = 0; i < argc; ++i) {
        if (f.argtype[static_cast<size_t>(i)] == 1) {
            const std::string_view s = args[i].str();
            // Copied with a terminating NUL because the library reads a C string.
            std::vector<char>& buffer = texts.emplace_back(s.begin(), s.end());
            buffer.push_back('\0');
            native[i].text = buffer.data();
        } else {
            native[i].real = args[i].val();
        }
    }
    NativeResult out{};
    // The library may call back into the runner, which may grow the table: nothing of the
    // entry is read after the call.
    const bool textResult = f.resulttype == 1;
    f.call->Invoke(f.function_addr, native, out);
    if (!texts.empty()) t.texts = std::move(texts);
    if (textResult)
        result.SetString(out.text ? std::string_view(out.text) : std::string_view());
    else
        result.SetReal(out.real);
}

void FreeDll(std::string_view dll) {
    bool released = false;
    for (RDllFunction& f : Table().entries) {
        if (!f.dll_handle || !SameNameIgnoringCase(f.dll_name, dll)) continue;
        // Entries sharing a library share one handle from one dlopen, so it is closed once, and
        // every matching entry loses its handle.
        if (!released) dlclose(f.dll_handle);
        released = true;
        f.dll_handle = nullptr;
    }
}

void FreeAllDlls() {
    DllTable& t = Table();
    for (size_t i = 0; i < t.entries.size(); ++i)
        if (t.entries[i].dll_handle) FreeDll(std::string(t.entries[i].dll_name));
    t.entries.clear();
    t.texts.clear();
    t.last_error.clear();
}

int32_t DllFunctionCount() {
    return static_cast<int32_t>(Table().entries.size());
}

const RDllFunction* DllFunctionAt(int32_t id) {
    const DllTable& t = Table();
    if (id < 0 || static_cast<size_t>(id) >= t.entries.size()) return nullptr;
    return &t.entries[static_cast<size_t>(id)];
}

const std::string& LastDllError() {
    return Table().last_error;
}

} // namespace kestrin
