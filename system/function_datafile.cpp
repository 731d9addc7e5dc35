/*
 * Runs the included-file built-ins on the list and export settings handed to SetIncludedFiles.
 * Each built-in looks up a file by the string form of its first argument. It reports a non-fatal
 * run error when the file is not found, then prepares, exports or discards the file.
 */
#include "system/function_datafile.h"

#include <string>

#include "script/builtin_args.h"
#include "script/run_error.h"
#include "script/value.h"
#include "world/messages.h"

namespace kestrin {

namespace {

CDataFileList* g_files = nullptr;
DataFileContext g_context;

CDataFile* Find(const RValue& name) {
    // With no list set, every built-in reports the file as missing.
    if (!g_files) return nullptr;
    return g_files->Get(g_files->Find(std::string(name.str())));
}

void ReportToScript(const std::string& text) { ReportRunError(text, false); }

ROUTINE(export_include_file) {
    CDataFile* file = Find(a[0]);
    if (!file) {
        ReportRunError(msg::kExportMissing, false);
        return;
    }
    // A copy is made so this call's errors go to the script as non-fatal errors, while the stored
    // context keeps its own report hook.
    DataFileContext context = g_context;
    context.report = ReportToScript;
    (void)file->Prepare(context);
}

ROUTINE(export_include_file_location) {
    CDataFile* file = Find(a[0]);
    if (!file) {
        ReportRunError(msg::kExportMissing, false);
        return;
    }
    // The file is looked up before the secure check, so in secure mode a missing file is reported
    // as missing, not as refused.
    if (g_context.secure_mode) {
        ReportRunError(msg::kSecureExportLocation, false);
        return;
    }
    (void)file->ExportIt(std::string(a[1].str()));
}

ROUTINE(discard_include_file) {
    CDataFile* file = Find(a[0]);
    if (!file) {
        ReportRunError(msg::kDiscardMissing, false);
        return;
    }
    file->Discard();
}

constexpr RFunctionSpec kFunctions[] = {
    {"export_include_file", export_include_file, 1},
    {"export_include_file_location", export_include_file_location, 2},
    {"discard_include_file", discard_include_file, 1},
};

} // namespace

void SetIncludedFiles(CDataFileList* files, const DataFileContext& context) {
    g_files = files;
    g_context = context;
}

std::span<const RFunctionSpec> IncludedFileFunctions() { return kFunctions; }

} // namespace kestrin
