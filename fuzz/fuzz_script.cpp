// The script language's readers of outside data: the lexer (code from files and strings)
// and the saved forms of variable lists and globals (saved games); and the interpreter, whose
// fast paths must run a program as the plain reference interpreter does. The first byte picks
// the mode; a saved form that loads must save and load again to the same bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "base/stream.h"
#include "fuzz/fuzz_check.h"
#include "script/code.h"
#include "script/interpreter.h"
#include "script/lexer.h"
#include "script/scripts.h"
#include "script/simple_world.h"
#include "script/value.h"
#include "script/variables.h"

using namespace kestrin;
using kestrin::fuzz::Check;

namespace {

void Lex(std::string_view text) {
    RTokenList1 list;
    int32_t errorPosition = 0;
    if (Tokenize(text, list, errorPosition) != ScriptMessage::None) {
        Check(list.n() == 0 && errorPosition >= 1);
        return;
    }
    Check(list.n() >= 1 && list.items.back().symbol == kSymEnd);
    int32_t last = 0;
    for (const RToken1& token : list.items) {
        Check(token.position > last);
        last = token.position;
        if (token.symbol == kSymNumber) (void)NumberLiteralValue(token.str);
    }
}

template <typename Record> void RoundTrip(const uint8_t* data, size_t size) {
    CStream in(data, size);
    Record record;
    try {
        record.LoadFromStream(in);
    } catch (const StreamError&) {
        return;
    }
    CStream first;
    record.SaveToStream(first);
    first.Seek(0);
    Record again;
    again.LoadFromStream(first);
    CStream second;
    again.SaveToStream(second);
    Check(first.Bytes() == second.Bytes());
}

// Programs that end by themselves and touch nothing outside their instance: no loops, no
// `with`, names of one letter (the instance's variables, or locals after `var`) or of an
// argument slot (argument0 .. argument15, which both runs start with cleared), and only these
// built-ins and the scripts below. Short, with short strings: a text added to itself doubles
// at every statement, so a long program could grow one past any memory.
bool IsArgumentName(std::string_view name) {
    constexpr std::string_view kPrefix = "argument";
    if (!name.starts_with(kPrefix)) return false;
    const std::string_view n = name.substr(kPrefix.size());
    if (n.size() == 1) return n[0] >= '0' && n[0] <= '9';
    return n.size() == 2 && n[0] == '1' && n[1] >= '0' && n[1] <= '5';
}

// Scripts a program may call, with any number of arguments: recursion bounded by its own
// count (a NaN count ends it too), argument slots written, a loop over a local limit, exit, every kind of
// value and errors inside the call.
constexpr std::string_view kScripts[][2] = {
    {"scr_r", "var d; d = argument0; if (d >= 1) { if (d > 4) d = 4; argument0 = d - 1; "
              "return scr_r(argument0, argument1) * 2 + scr_r(argument0 - 1) - argument1; } "
              "return argument_count;"},
    {"scr_e",
     "var t, n, m; m = argument1; t[1] = 0; for (n = 0; n < m; n += 1) { t[1] += n; if (n > 5) exit; } "
     "if (argument0) return t[argument0]; return argument2;"},
};

bool IsScriptName(std::string_view name) {
    return std::any_of(std::begin(kScripts), std::end(kScripts), [&](const auto& s) { return s[0] == name; });
}

bool Contained(std::string_view text) {
    constexpr size_t kMaxTokens = 80, kMaxLiteral = 16;
    static constexpr std::string_view kPure[] = {
        "abs",         "sqrt",    "sqr",       "floor", "round", "frac", "sign",
        "min",         "max",     "string",    "real",  "chr",   "ord",  "string_length",
        "string_copy", "is_real", "is_string", "power", "ln",    "sin"};
    RTokenList1 list;
    int32_t errorPosition = 0;
    if (Tokenize(text, list, errorPosition) != ScriptMessage::None || list.items.size() > kMaxTokens)
        return false;
    for (size_t i = 0; i < list.items.size(); ++i) {
        const RToken1& t = list.items[i];
        switch (t.symbol) {
        case kSymWhile:
        case kSymDo:
        case kSymFor:
        case kSymUntil:
        case kSymRepeat:
        case kSymWith:
            return false;
        case kSymString:
            if (t.str.size() > kMaxLiteral) return false;
            break;
        case kSymIdentifier: {
            const bool call = i + 1 < list.items.size() && list.items[i + 1].symbol == kSymOpenParen;
            if (call ? std::find(std::begin(kPure), std::end(kPure), t.str) == std::end(kPure) &&
                           !IsScriptName(t.str)
                     : t.str.size() != 1 && !IsArgumentName(t.str))
                return false;
            break;
        }
        default:
            break;
        }
    }
    return true;
}

std::string RunOnce(std::string_view text, bool reference) {
    SetReferenceInterpreter(reference);
    // Scripts are linked when compiled, so each run compiles them its own way. The
    // argument-count check (reported after a call has run) is on for texts of odd length.
    ClearScripts();
    for (const auto& script : kScripts) (void)AddScript(script[0], script[1]);
    Check(CompileScripts());
    SetCheckScriptArguments(text.size() % 2 == 1);
    // The slots outside any call keep what a run wrote; each run starts from zeros.
    for (int32_t n = 0; n < kMaxArguments; ++n) ArgumentSlotForWrite(n).Clear();
    SimpleWorld world;
    CScriptInstance* self = world.Add(100001, 0);
    SetInstanceWorld(&world);
    CCode code(text, false);
    std::string out;
    if (!code.Compile()) {
        out = "compile: " + LastCodeError();
    } else {
        RValue result;
        out = RunCode(self, self, code, result) ? (result.IsString() ? "s:" + std::string(result.str())
                                                                     : "r:" + std::to_string(result.val()))
                                                : "run: " + LastCodeError();
    }
    ClearCodeError();
    SetInstanceWorld(nullptr);
    SetReferenceInterpreter(false);
    SetCheckScriptArguments(false);
    ClearScripts();
    return out;
}

void Differential(std::string_view text) {
    if (!Contained(text)) return;
    Check(RunOnce(text, false) == RunOnce(text, true));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0] % 4;
    ++data;
    --size;
    switch (mode) {
    case 0:
        Lex(std::string_view(reinterpret_cast<const char*>(data), size));
        break;
    case 1:
        RoundTrip<CVariableList>(data, size);
        break;
    case 3:
        Differential(std::string_view(reinterpret_cast<const char*>(data), size));
        break;
    default:
        RoundTrip<CGlobalVariables>(data, size);
        break;
    }
    return 0;
}
