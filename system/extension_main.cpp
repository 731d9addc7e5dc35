/*
 * Installs the game's extension packages as the script engine's extension function table. Load
 * writes each package's native and other files into a folder under the temporary folder, turns
 * script files into scripts and fills a slot per function id. Prepare then defines the constants
 * and the native functions, CompileScripts compiles the script functions, and Init and Final run
 * the packages' start and end functions. Call sends an id to the compiled script when its slot has
 * one, and otherwise to the native function. folders_ runs parallel to packages_, and the slots
 * point at names held inside packages_, so both stay valid only until the next Clear or Load.
 */
#include "system/extension_main.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/file_access.h"
#include "script/code.h"
#include "script/constants.h"
#include "script/errors.h"
#include "script/interpreter.h"
#include "script/scripts.h"
#include "system/extension_messages.h"
#include "system/support_dll.h"
#include "world/instance.h"

namespace fs = std::filesystem;

namespace kestrin {

namespace {

constexpr int32_t kCdeclKind = 12;

// Splits on both slash kinds and always returns at least one part: "" gives {""}, "a/b" gives
// {"a","b"}, and a trailing separator gives an empty last part, as in "a/" giving {"a",""}.
std::vector<std::string_view> NameParts(std::string_view name) {
    std::vector<std::string_view> parts;
    size_t from = 0;
    while (from <= name.size()) {
        size_t end = name.find_first_of("/\\", from);
        if (end == std::string_view::npos) end = name.size();
        parts.push_back(name.substr(from, end - from));
        from = end + 1;
    }
    return parts;
}

bool UsablePart(std::string_view part) {
    return !part.empty() && part != "." && part != "..";
}

// The package's folder inside the temporary folder. Names come from the game data, so
// parts that would climb out of it (".." or a root) are dropped.
std::string PackageFolderIn(const std::string& temp, std::string_view folder) {
    std::string path = temp;
    for (std::string_view part : NameParts(folder)) {
        // Any part with a colon is also dropped, which removes drive roots. For example, temp "/t"
        // with folder "../pkg\C:x" gives "/t/pkg". A leading separator only yields an empty part,
        // which is skipped too.
        if (!UsablePart(part) || part.find(':') != std::string_view::npos) continue;
        path += "/";
        path += part;
    }
    return path;
}

// Only the bare name of a package file is used, for the same reason.
std::string BareFileName(std::string_view name) {
    const std::vector<std::string_view> parts = NameParts(name);
    // parts is never empty, so back() is valid. A name ending in a separator, or ending in "." or
    // "..", gives "", and the caller then writes nothing.
    return UsablePart(parts.back()) ? std::string(parts.back()) : std::string();
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // A write failure is only traced; loading goes on without the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) TraceLine("Could not write the extension file " + path);
}

} // namespace

void ExtensionPackages::Clear() {
    // What extension function names find changes even while the table stays installed.
    AdvanceNameGeneration();
    packages_.clear();
    folders_.clear();
    slots_.clear();
    // highest_ returns to 0 rather than to some lowest id, so Call refuses every id until a later
    // Load raises it.
    highest_ = 0;
}

void ExtensionPackages::Load(std::vector<CExtensionPackage> packages, const std::string& temp_folder) {
    // Clear runs first, so slot names from a previous Load never point into the replaced packages.
    Clear();
    packages_ = std::move(packages);
    for (CExtensionPackage& p : packages_) {
        NormaliseExtensionFunctions(p);
        std::string folder;
        if (!temp_folder.empty()) {
            folder = PackageFolderIn(temp_folder, p.s_folder);
            std::error_code ec;
            // The error_code form does not throw. A folder that cannot be made shows up later as a
            // failed write in WriteBytes.
            fs::create_directories(folder, ec);
        }
        for (CExtensionFile& file : p.s_includes) {
            if (file.s_kind == kExtensionScript) {
                CreateExtensionScripts(file, file.data);
            } else if ((file.s_kind == kExtensionDll || file.s_kind == kExtensionOther) && !folder.empty()) {
                const std::string name = BareFileName(file.s_filename);
                if (!name.empty()) WriteBytes(folder + "/" + name, file.data);
            }
            // The bytes are in the file now (or in the scripts); the records are what stays.
            std::vector<uint8_t>().swap(file.data);
        }
        // The folder is pushed even when it is empty, so folders_[i] always belongs to
        // packages_[i]; PackageFolder and Prepare index it that way.
        folders_.push_back(std::move(folder));
    }
    for (const CExtensionPackage& p : packages_)
        for (const CExtensionFile& file : p.s_includes)
            for (const CExtensionFunction& f : file.s_functions) {
                // Starting from 0 means negative ids never raise highest_, and Call rejects them
                // by its range check.
                if (f.s_id > highest_) highest_ = f.s_id;
                Slot& slot = slots_[f.s_id];
                // When several functions share an id, the slot keeps the first one's name. The
                // pointer stays valid because packages_ is not changed again until Clear.
                if (!slot.name) slot.name = &f.s_name;
            }
    SetExtensionFunctions(this);
}

const std::string& ExtensionPackages::PackageFolder(size_t index) const {
    // A static empty string, so the returned reference stays valid for out-of-range indexes.
    static const std::string none;
    return index < folders_.size() ? folders_[index] : none;
}

void ExtensionPackages::Prepare(const std::function<void(const std::string&)>& show) {
    for (const CExtensionPackage& p : packages_)
        for (const CExtensionFile& file : p.s_includes)
            for (const CExtensionConstant& c : file.s_constants) {
                std::string message;
                if (!DefineConstant(c.s_name, c.s_value, message) && show) show(message);
            }
    // Loading a library runs its own start-up code, which secure mode must not allow.
    if (SecureMode()) return;
    for (size_t i = 0; i < packages_.size(); ++i) {
        const std::string& folder = folders_[i];
        for (const CExtensionFile& file : packages_[i].s_includes) {
            if (file.s_kind != kExtensionDll) continue;
            const std::string name = BareFileName(file.s_filename);
            // With no package folder, the bare file name is passed on as it is.
            const std::string path = folder.empty() ? name : folder + "/" + name;
            for (const CExtensionFunction& f : file.s_functions) {
                int32_t types[17];
                // The 16 argument types are reduced to 1 or 0 (anything but 1 becomes 0), and the
                // 17th entry is always 0.
                for (size_t k = 0; k < 17; ++k) types[k] = k < 16 && f.s_argtype[k] == 1 ? 1 : 0;
                // A file whose name reduces to "" gets -1 without any library being asked.
                // Convention 0 is used only for kCdeclKind, and 1 for every other kind.
                const int32_t id = name.empty()
                                       ? -1
                                       : DefineDllFunction(path, f.s_extname, f.s_kind == kCdeclKind ? 0 : 1,
                                                           f.s_returntype == 1 ? 1 : 0, types, f.s_argcount);
                slots_[f.s_id].dll = id;
            }
        }
    }
}

bool ExtensionPackages::CompileScripts() {
    for (CExtensionPackage& p : packages_)
        for (CExtensionFile& file : p.s_includes) {
            if (file.s_kind != kExtensionScript) continue;
            for (CExtensionFunction& f : file.s_functions) {
                if (f.s_script.empty()) continue;
                auto code = std::make_unique<CCode>(f.s_script, false);
                // The script text is released once the code object holds it.
                std::string().swap(f.s_script);
                if (!code->Compile()) {
                    ReportError(msg::kExtensionCompile + p.s_name + "\r" + LastCodeError(), true);
                    ClearCodeError();
                    // The functions compiled before the failure keep their code in their slots.
                    return false;
                }
                slots_[f.s_id].code = std::move(code);
            }
        }
    return true;
}

bool ExtensionPackages::RunEnds(bool init) {
    for (const CExtensionPackage& p : packages_)
        for (const CExtensionFile& file : p.s_includes) {
            const std::string& name = init ? file.s_init : file.s_final;
            if (name.empty()) continue;
            // The secure check only fires when some file names a start or end function, so
            // packages without them pass in secure mode.
            if (SecureMode()) {
                ReportError(msg::kSecureExtensions, true);
                return false;
            }
            const CExtensionFunction* function = nullptr;
            // The function is looked up only among the same file's functions, by name.
            for (const CExtensionFunction& f : file.s_functions)
                if (f.s_name == name) {
                    function = &f;
                    break;
                }
            if (!function) {
                ReportError((init ? msg::kNoInitFunction : msg::kNoFinalFunction) + name, true);
                return false;
            }
            CInstance temporary;
            // A throwaway instance serves as both self and other, and the call has no arguments.
            temporary.Create(0, 0, 0, 0);
            RValue result;
            if (!Call(function->s_id, &temporary, &temporary, 0, nullptr, result)) {
                ReportError(LastCodeError(), true);
                return false;
            }
        }
    return true;
}

bool ExtensionPackages::Init() {
    return RunEnds(true);
}

bool ExtensionPackages::Final() {
    return RunEnds(false);
}

bool ExtensionPackages::Find(std::string_view name, int32_t& id, int32_t& argnumb) const {
    for (const CExtensionPackage& p : packages_)
        for (const CExtensionFile& file : p.s_includes)
            for (const CExtensionFunction& f : file.s_functions)
                if (f.s_name == name && f.s_id >= 0) {
                    id = f.s_id;
                    argnumb = f.s_argcount;
                    return true;
                }
    return false;
}

const CExtensionFunction* ExtensionPackages::FindId(int32_t id) const {
    for (const CExtensionPackage& p : packages_)
        for (const CExtensionFile& file : p.s_includes)
            for (const CExtensionFunction& f : file.s_functions)
                if (f.s_id == id) return &f;
    return nullptr;
}

int32_t ExtensionPackages::ArgCount(int32_t id) const {
    const CExtensionFunction* f = FindId(id);
    return f ? f->s_argcount : kNoFunctionArgCount;
}

std::string_view ExtensionPackages::FunctionName(int32_t id) const {
    const CExtensionFunction* f = FindId(id);
    return f ? std::string_view(f->s_name) : std::string_view();
}

bool ExtensionPackages::Call(int32_t id, CScriptInstance* self, CScriptInstance* other, int32_t argc,
                             const RValue* args, RValue& result) {
    // This also turns away every id before any Load, because highest_ is 0 and slots_ is empty.
    if (id < 0 || id > highest_) return false;
    if (SecureMode()) {
        SetLastCodeError(msg::kSecureExtensions);
        return false;
    }
    // argc is clamped to 0 .. kMaxArguments. Only that many args are read, and CallDllFunction
    // receives the clamped count.
    if (argc < 0) argc = 0;
    if (argc > kMaxArguments) argc = kMaxArguments;
    const auto it = slots_.find(id);
    if (it == slots_.end() || !it->second.code) {
        // An id with no slot goes to native index -1. This path reports success whatever the
        // native call did.
        CallDllFunction(it == slots_.end() ? -1 : it->second.dll, argc, args, result);
        return true;
    }
    // A slot with code always has a name, because Load sets one for every id it creates.
    const std::string& name = *it->second.name;
    CallFrame frame;
    RValue* slots = frame.Fill(argc);
    for (int32_t i = 0; i < argc; ++i) slots[i] = args[i];
    ArgumentScope scope(frame.frame(), argc, &name);
    // result is cleared before the script runs, so a script that returns nothing leaves it empty.
    result.Clear();
    const bool ok = RunCodeValue(self, other, *it->second.code, result);
    // The error is prefixed with the function's name, so the report shows which extension function
    // failed.
    if (!ok) WrapLastCodeError(msg::kInExtensionFunction + name + ":\r" + LastCodeError());
    return ok;
}

ExtensionPackages& Extensions() {
    // Created on first use and shared by every caller.
    static ExtensionPackages packages;
    return packages;
}

void ResetExtensions() {
    // The lookup is uninstalled only when it is this table, so a table installed by someone else
    // stays.
    if (CurrentExtensionFunctions() == &Extensions()) SetExtensionFunctions(nullptr);
    Extensions().Clear();
    FreeAllDlls();
}

} // namespace kestrin
