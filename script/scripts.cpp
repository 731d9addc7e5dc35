/*
 * Holds the game's scripts as two parallel lists, script objects and names, and runs them as calls
 * with arguments. CallScript copies the arguments into a frame, and CallScriptFrame creates the
 * script's code if needed and installs the frame and name for the run. It then runs the code and
 * passes the outcome to FinishScriptCall, which adds the script name to errors and optionally
 * checks the argument count. The argument variables bound here read and write the current frame.
 * RealText and ValueText turn values into the text shown to games.
 */
#include "script/scripts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/file_io.h"
#include "base/numeric.h"
#include "base/stream.h"
#include "script/code.h"
#include "script/code_messages.h"
#include "script/compiler.h"
#include "script/errors.h"
#include "script/interpreter.h"
#include "script/run_error.h"
#include "script/variable_names.h"
#include "script/variables.h"

namespace kestrin {

// State shared with other files through detail; argument-count checking starts off.
detail::ArgumentState detail::g_arguments;
detail::ScriptTable detail::g_scripts;
bool detail::g_checkArguments = false;

namespace {

constexpr std::string_view kUndefinedName = "<undefined>";

using detail::ScriptTable;

ScriptTable& Table() {
    return detail::g_scripts;
}

detail::ArgumentState& Arguments() {
    return detail::g_arguments;
}

using detail::g_checkArguments;

// Failure text is the in-script message, the name, a colon and a carriage return, followed by the
// inner error.
std::string ScriptFailurePrefix(std::string_view name) {
    std::string text(CodeText(CodeMessage::InScript));
    text += name;
    text += ":\r";
    return text;
}

} // namespace

// ---- CScript ----

void CScript::Clear() {
    s_code.reset();
    s_text.clear();
}

bool CScript::LoadFromStream(CStream& stream) {
    Clear();
    // On a version mismatch the script stays cleared and loading fails.
    if (stream.ReadInteger() != kScriptVersion) return false;
    s_text = SanitizeUtf8(stream.ReadString());
    return true;
}

void CScript::SaveToStream(CStream& stream) const {
    stream.WriteInteger(kScriptVersion);
    stream.WriteString(s_text);
}

bool CScript::Compile() {
    s_code = std::make_unique<CCode>(s_text, false);
    return s_code->Compile();
}

// ---- The table ----

void ClearScripts() {
    // The whole table is replaced, so every earlier script index becomes invalid.
    Table() = ScriptTable();
    AdvanceNameGeneration();
    // Values written to the argument slots outside any call belong to the game that wrote
    // them; a new script table starts a new game.
    detail::ArgumentState& a = detail::g_arguments;
    // Outside slots are cleared only when no call is in progress (top is zero), so a call under
    // way keeps its arguments.
    if (a.top == 0) {
        for (RValue& slot : a.outside.slots) slot.Clear();
        a.outside.used = 0;
    }
}

int32_t AddScript(std::string_view name, std::string_view text) {
    ScriptTable& t = Table();
    AdvanceNameGeneration();
    auto script = std::make_unique<CScript>();
    script->s_text = std::string(text);
    t.scripts.push_back(std::move(script));
    // Duplicate names are allowed; FindScript returns the lowest index holding the name.
    t.names.emplace_back(name);
    return static_cast<int32_t>(t.scripts.size() - 1);
}

int32_t AddEmptyScriptSlot() {
    ScriptTable& t = Table();
    AdvanceNameGeneration();
    // An empty slot holds a null script and an empty name; ScriptAt returns null for it, so
    // lookups, ScriptName and CompileScripts treat it as absent.
    t.scripts.emplace_back();
    t.names.emplace_back();
    return static_cast<int32_t>(t.scripts.size() - 1);
}

int32_t ScriptCount() {
    return static_cast<int32_t>(Table().scripts.size());
}

CScript* ScriptAt(int32_t index) {
    ScriptTable& t = Table();
    if (index < 0 || static_cast<size_t>(index) >= t.scripts.size()) return nullptr;
    return t.scripts[static_cast<size_t>(index)].get();
}

int32_t FindScript(std::string_view name) {
    const ScriptTable& t = Table();
    for (size_t i = 0; i < t.scripts.size(); ++i)
        if (t.scripts[i] && t.names[i] == name) return static_cast<int32_t>(i);
    return -1;
}

std::string_view ScriptName(int32_t index) {
    if (!ScriptAt(index)) return kUndefinedName;
    return Table().names[static_cast<size_t>(index)];
}

bool CompileScripts() {
    ScriptTable& t = Table();
    for (size_t i = 0; i < t.scripts.size(); ++i) {
        CScript* script = t.scripts[i].get();
        // Null slots are skipped. The first script that fails is reported with its name and the
        // compiler's message, and compiling stops there, leaving later scripts uncompiled.
        if (!script || script->Compile()) continue;
        std::string text(CodeText(CodeMessage::ScriptCompilationError));
        text += t.names[i];
        text += '\r';
        text += LastCodeError();
        ReportError(text, true);
        return false;
    }
    return true;
}

bool CheckScriptArguments() {
    return g_checkArguments;
}

void SetCheckScriptArguments(bool on) {
    g_checkArguments = on;
}

// ---- Arguments ----

int32_t ArgumentCount() {
    return Arguments().count;
}

std::string_view CurrentScriptName() {
    return Arguments().name;
}

double ArgumentRelative() {
    return Arguments().relative;
}

void SetArgumentRelative(double relative) {
    Arguments().relative = relative;
}

void CallFrame::AddFrame() {
    detail::g_arguments.frames.push_back(std::make_unique<ArgumentFrame>());
}

bool CallScriptFrame(int32_t index, CScriptInstance* self, CScriptInstance* other, RValue& result, bool check,
                     ArgumentFrame* frame, int32_t argc) {
    CScript* script = ScriptAt(index);
    if (!script) return false;
    // A script called before CompileScripts gets its code object built from the text here.
    if (!script->s_code) script->s_code = std::make_unique<CCode>(script->s_text, false);
    const CCode& code = *script->s_code;
    const std::string& name = Table().names[static_cast<size_t>(index)];

    // The scope lasts until return, so the frame, count and name stay installed through
    // FinishScriptCall's checks too.
    ArgumentScope scope(frame, argc, &name);
    result.Clear();
    // A run that must end calls no further scripts (recursion without loops ends too).
    if (CodeStopRequested()) return true;
    const bool ok = RunCodeValue(self, other, code, result);
    return FinishScriptCall(code, name, ok, check, argc, result);
}

bool FinishScriptCall(const CCode& code, const std::string& name, bool ok, bool check, int32_t argc,
                      RValue& result) {
    if (!ok) WrapLastCodeError(ScriptFailurePrefix(name) + LastCodeError());
    if (check && g_checkArguments) {
        // With an argument array, the script needs at least i_Args values, otherwise exactly
        // i_Args: for i_Args 2 and argc 3 the first passes and the second fails. A count error
        // replaces any run error and sets the result to ERROR even after a good run.
        const bool wrong = code.i_ArgArray ? argc < code.i_Args : argc != code.i_Args;
        if (wrong) {
            std::string text(CodeText(CodeMessage::IllegalArgumentCount));
            text += name;
            text += "\".\r";
            text +=
                CodeText(code.i_ArgArray ? CodeMessage::ScriptRequiresAtLeast : CodeMessage::ScriptRequires);
            text += std::to_string(code.i_Args);
            text += CodeText(CodeMessage::ArgumentsSupplied);
            text += std::to_string(argc);
            text += " have been supplied.";
            SetLastCodeError(std::move(text));
            result.SetString("ERROR");
            ok = false;
        }
    }
    return ok;
}

bool CallScript(int32_t index, CScriptInstance* self, CScriptInstance* other, RValue& result, bool check,
                const RValue* args, int32_t argc) {
    if (!ScriptAt(index)) return false;
    // The count is clamped to 0..kMaxArguments; values past kMaxArguments are dropped without
    // error. args must hold at least the clamped count.
    if (argc < 0) argc = 0;
    if (argc > kMaxArguments) argc = kMaxArguments;
    CallFrame frame;
    RValue* slots = frame.Fill(argc);
    for (int32_t i = 0; i < argc; ++i) slots[i] = args[i];
    return CallScriptFrame(index, self, other, result, check, frame.frame(), argc);
}

// ---- Text of values ----

std::string RealText(double value) {
    // Non-finite values and values whose rounding leaves the int64 range give ERROR; whole numbers
    // print without decimals, so 3.0 gives 3.
    if (!std::isfinite(value) || !FitsInt64(std::nearbyint(value))) return "ERROR";
    const int64_t rounded = RoundToInt64(value);
    if (static_cast<double>(rounded) == value) return std::to_string(rounded);
    // Ten significant digits first; the two decimals are then rounded in decimal, half away
    // from zero, so 2.675 (stored a little below) still shows as 2.68.
    char buffer[64];
    // The %.9e form is d.ddddddddde±XX: digit 0 and digits 2 to 10 make a ten-digit mantissa, and
    // the exponent starts at offset 12. For 2.675 that is mantissa 2675000000 and exponent 0.
    std::snprintf(buffer, sizeof buffer, "%.9e", std::fabs(value));
    int64_t mantissa = buffer[0] - '0';
    for (int i = 2; i <= 10; ++i) mantissa = mantissa * 10 + (buffer[i] - '0');
    const int exponent = std::atoi(buffer + 12);
    const char* sign = value < 0 ? "-" : "";
    // Non-integers of 1e10 or more print in scientific form with nine decimals; larger doubles are
    // whole and returned above.
    if (exponent >= 10) {
        std::snprintf(buffer, sizeof buffer, "%s%.9E", sign, std::fabs(value));
        return buffer;
    }
    // mantissa * 10^(exponent - 9) in hundredths: mantissa * 10^(exponent - 7).
    int64_t hundredths;
    // For exponents 7 to 9, the mantissa is scaled up: exponent 8 gives mantissa times 10.
    if (exponent >= 7) {
        hundredths = mantissa;
        for (int i = 7; i < exponent; ++i) hundredths *= 10;
    } else if (7 - exponent > 10) {
        hundredths = 0;
    } else {
        int64_t divisor = 1;
        for (int i = exponent; i < 7; ++i) divisor *= 10;
        // Adding half the divisor rounds half away from zero: for 2.675 the divisor is 10^7, and
        // (2675000000 + 5000000) / 10^7 gives 268, shown as 2.68.
        hundredths = (mantissa + divisor / 2) / divisor;
    }
    // The sign is printed separately because the digits came from the absolute value.
    std::snprintf(buffer, sizeof buffer, "%s%lld.%02lld", sign, static_cast<long long>(hundredths / 100),
                  static_cast<long long>(hundredths % 100));
    return buffer;
}

std::string ValueText(const RValue& value) {
    return value.IsString() ? std::string(value.str()) : RealText(value.val());
}

namespace {

// ---- Argument variables ----

template <int N> bool ReadArgumentN(CScriptInstance*, int32_t, RValue& value) {
    // Unlike the argument array, argumentN reads its slot with no count check.
    value = ArgumentSlots()[N];
    return true;
}

template <int N> bool WriteArgumentN(CScriptInstance*, int32_t, const RValue& value) {
    ArgumentSlotForWrite(N) = value;
    return true;
}

// The fold binds argument0 up to argument(kMaxArguments-1), each with its own instance of the read
// and write templates.
template <int... N> void BindArguments(std::integer_sequence<int, N...>) {
    ((void)BindBuiltinVariable("argument" + std::to_string(N), ReadArgumentN<N>, WriteArgumentN<N>), ...);
}

bool ReadArgumentArray(CScriptInstance*, int32_t element, RValue& value) {
    const detail::ArgumentState& a = Arguments();
    // With checking on, an index at or past the count is a run-time error; negative indexes are
    // not caught here.
    if (g_checkArguments && element >= a.count) {
        std::string text(CodeText(CodeMessage::IllegalArrayIndex));
        text += a.name;
        text += "\".\r";
        text += CodeText(CodeMessage::ArrayIndexAccess);
        text += std::to_string(element);
        text += "], but only ";
        text += std::to_string(a.count);
        text += CodeText(CodeMessage::ArgumentsHaveBeenSupplied);
        ReportRunError(text, false);
        return false;
    }
    // Indexes outside 0..kMaxArguments-1 read slot 0 instead.
    value = a.frame->slots[element >= 0 && element < kMaxArguments ? element : 0];
    return true;
}

bool WriteArgumentArray(CScriptInstance*, int32_t element, const RValue& value) {
    // Writes clamp bad indexes to slot 0 the same way.
    ArgumentSlotForWrite(element >= 0 && element < kMaxArguments ? element : 0) = value;
    return true;
}

bool ReadArgumentCount(CScriptInstance*, int32_t, RValue& value) {
    value.SetReal(Arguments().count);
    return true;
}

bool ReadArgumentRelative(CScriptInstance*, int32_t, RValue& value) {
    value.SetReal(Arguments().relative);
    return true;
}

} // namespace

void BindArgumentVariables() {
    // argument_count and argument_relative get no writer, so games can only read them.
    BindArguments(std::make_integer_sequence<int, kMaxArguments>());
    (void)BindBuiltinVariable("argument", ReadArgumentArray, WriteArgumentArray);
    (void)BindBuiltinVariable("argument_count", ReadArgumentCount, nullptr);
    (void)BindBuiltinVariable("argument_relative", ReadArgumentRelative, nullptr);
}

} // namespace kestrin
