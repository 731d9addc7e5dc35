/*
 * Builds the markdown reference pages from the runner's registered tables: the function manifest
 * filtered by the function registry, the built-in variables and constants, the event type names
 * and dispatch names, the action kinds and the key names. Each page opens with its title and the
 * kGenerated banner, then one or more tables. Functions() feeds the functions page, the action
 * functions on the actions page and BuiltinFunctionList, so all three agree. The tables must
 * already be filled when ReferencePages or BuiltinFunctionList is called, since every page reads
 * them at that moment.
 */
#include "tools/reference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "script/constants.h"
#include "script/errors.h"
#include "script/function_manifest.h"
#include "script/registry.h"
#include "script/variable_names.h"
#include "tools/project_world.h"
#include "world/event_dispatch.h"
#include "world/event_table.h"
#include "world/object_record.h"

namespace kestrin {

namespace {

// An HTML comment, so rendered markdown hides it; each page puts it straight after its title.
constexpr const char* kGenerated =
    "<!-- Generated from the runner's tables; the test Reference.PagesMatchTheTables fails when they "
    "differ.\n"
    "     Regenerate: kestrin_tests --gtest_also_run_disabled_tests --gtest_filter='Reference.*' -->\n\n";

// A negative count stands for a variable number of arguments: -1 gives "any", 2 gives "2".
std::string Count(int32_t argnumb) {
    return argnumb < 0 ? "any" : std::to_string(argnumb);
}

struct Function {
    std::string name;
    int32_t argnumb;
};

// The functions of the manifest the runner implements, by name, with the argument count a
// call is compiled against. (A name registered outside the manifest is a fault `kestrin info
// --builtins` reports, not a function of the language.)
std::vector<Function> Functions() {
    // Manifest entries that FindFunction does not find (index below 0) are left out, so only
    // functions the runner registers are listed.
    std::vector<Function> list;
    for (const ManifestFunction& f : FunctionManifest())
        if (const int32_t index = FindFunction(f.name); index >= 0)
            list.push_back({std::string(f.name), FunctionArgCount(index)});
    // Sorting by name and then std::unique drops a name the manifest lists twice; both copies were
    // looked up by the same name, so they carry the same count and either may stay.
    std::sort(list.begin(), list.end(), [](const Function& a, const Function& b) { return a.name < b.name; });
    list.erase(std::unique(list.begin(), list.end(),
                           [](const Function& a, const Function& b) { return a.name == b.name; }),
               list.end());
    return list;
}

struct Constant {
    std::string name;
    RValue value;
};

// Only the first kBuiltinConstantCount entries are taken, also capped by ConstantCount(), so any
// constants registered past that count are left out.
std::vector<Constant> BuiltinConstants() {
    std::vector<Constant> list;
    for (int32_t i = 0; i < kBuiltinConstantCount && i < ConstantCount(); ++i)
        list.push_back({std::string(ConstantName(i)), ConstantValue(i)});
    return list;
}

// Strings are quoted as they are, with no escaping. A whole real under 1e15 prints as an integer
// (65.0 gives "65", -3.0 gives "-3"); any other real uses 15 significant digits (0.5 gives "0.5",
// 1e20 gives "1e+20").
std::string ValueText(const RValue& value) {
    if (!value.IsReal()) return "\"" + std::string(value.str()) + "\"";
    const double v = value.val();
    if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<int64_t>(v));
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// The constants of one value among those a test picks.
template <class Pick>
std::string ConstantsOf(const std::vector<Constant>& constants, double value, Pick pick) {
    // Keeps the constants' own order and joins them as "`a`, `b`"; the result is empty when no
    // real-valued constant has this value and passes the pick.
    std::string out;
    for (const Constant& c : constants)
        if (c.value.IsReal() && c.value.val() == value && pick(c.name))
            out += (out.empty() ? "`" : ", `") + c.name + "`";
    return out;
}

// A name the runner writes in angle brackets ("<Space>") is code to markdown, not a tag.
std::string Shown(std::string name) {
    while (name.starts_with(' ')) name.erase(0, 1);
    // Leading spaces are dropped first, so " <Space>" becomes "`<Space>`"; a name with no '<' is
    // returned bare.
    return name.find('<') == std::string::npos ? name : "`" + name + "`";
}

bool Has(const std::string& name, const char* part) {
    return name.find(part) != std::string::npos;
}

// A type constant is "ev_" plus a type's project name, so the type "create" matches "ev_create".
// The type names are fetched again on each call.
bool IsTypeConstant(const std::string& name) {
    for (const project::NamedValue& type : project::EventTypeNames())
        if (name == std::string("ev_") + type.name) return true;
    return false;
}

bool IsStepConstant(const std::string& name) {
    return name.starts_with("ev_step_");
}

bool IsMouseConstant(const std::string& name) {
    // The test is by substrings; "ev_close_button" contains "button" but is excluded here, so it
    // falls to IsOtherConstant.
    return name.starts_with("ev_") && name != "ev_close_button" &&
           (Has(name, "button") || Has(name, "press") || Has(name, "release") || Has(name, "mouse") ||
            Has(name, "joystick"));
}

bool IsOtherConstant(const std::string& name) {
    // Whatever "ev_" constant the type, step and mouse tests all reject counts as an other-event
    // constant.
    return name.starts_with("ev_") && !IsTypeConstant(name) && !IsStepConstant(name) &&
           !IsMouseConstant(name);
}

std::string FunctionsPage() {
    // The map keeps the first module for a name, and std::map orders the sections by module name;
    // inside a section, functions keep the name order of Functions().
    std::map<std::string_view, FunctionModule> modules;
    for (const ManifestFunction& f : FunctionManifest()) modules.emplace(f.name, f.module);
    std::map<std::string, std::vector<Function>> byModule;
    for (const Function& f : Functions()) {
        auto it = modules.find(f.name);
        // A function whose name has no manifest entry is filed under "Other".
        byModule[it == modules.end() ? std::string("Other") : std::string(FunctionModuleName(it->second))]
            .push_back(f);
    }
    std::string out = "# Built-in functions\n\n";
    out += kGenerated;
    out += "Every function a game's code (and a drag-and-drop action) can call, by the module that\n"
           "provides it, with the number of arguments it takes (\"any\": up to 16). A call with another\n"
           "number of arguments does not compile. `kestrin info --builtins --list` prints the same list.\n";
    for (const auto& [module, list] : byModule) {
        out += "\n## " + module + "\n\n| function | arguments |\n|---|---|\n";
        for (const Function& f : list) out += "| `" + f.name + "` | " + Count(f.argnumb) + " |\n";
    }
    return out;
}

std::string VariablesPage() {
    std::vector<std::pair<std::string, std::string>> list;
    for (int32_t i = 0; i < BuiltinVariableCount(); ++i)
        if (const RBuiltinVariable* v = BuiltinVariable(i))
            list.emplace_back(std::string(v->name), !v->read   ? "not available in this runner"
                                                    : v->write ? "read and write"
                                                               : "read only");
    // Sorts by name, with access breaking ties; null entries were skipped above.
    std::sort(list.begin(), list.end());
    std::string out = "# Built-in variables\n\n";
    out += kGenerated;
    out += "Every built-in variable, by name. Most belong to an instance (`x`, `speed`, `alarm[0]`);\n"
           "the others are the game's (`score`, `room`, `mouse_x`). Assigning a read-only variable is\n"
           "a run-time error.\n\n| variable | access |\n|---|---|\n";
    for (const auto& [name, access] : list) out += "| `" + name + "` | " + access + " |\n";
    return out;
}

std::string ConstantsPage() {
    std::string out = "# Built-in constants\n\n";
    out += kGenerated;
    out += "Every built-in constant with its value, in the runner's order (related constants stand\n"
           "together). A project may write a constant's name wherever an event number is expected\n"
           "(`\"number\": \"vk_space\"`).\n\n| constant | value |\n|---|---|\n";
    // No sorting here: constants appear in registration order.
    for (const Constant& c : BuiltinConstants()) out += "| `" + c.name + "` | " + ValueText(c.value) + " |\n";
    return out;
}

std::string EventsPage() {
    const std::vector<Constant> constants = BuiltinConstants();
    std::string out = "# Events\n\n";
    out += kGenerated;
    out += "An object's event is a type and a number. In a project, `type` is the name below or the\n"
           "type's number, and `number` an integer or one of the constants listed with it.\n\n"
           "| type | number | constant | numbers |\n|---|---|---|---|\n";
    const project::NamedValues types = project::EventTypeNames();
    for (const project::NamedValue& type : types) {
        std::string numbers;
        // The numbers column depends on the type: types not named here have a single event, number
        // 0, and step, mouse and other get their own tables below.
        switch (type.value) {
        case ev_alarm:
            numbers = "0 to 11, the alarm";
            break;
        case ev_collision:
            numbers = "the other object (its name or index)";
            break;
        case ev_keyboard:
        case ev_keypress:
        case ev_keyrelease:
            numbers = "the key code (reference-keys.md)";
            break;
        case ev_trigger:
            numbers = "the trigger's index";
            break;
        case ev_step:
        case ev_mouse:
        case ev_other:
            numbers = "below";
            break;
        default:
            numbers = "0";
            break;
        }
        // A type's row lists only the type constants whose value equals the type's number.
        out += "| `\"" + std::string(type.name) + "\"` | " + std::to_string(type.value) + " | " +
               ConstantsOf(constants, type.value, IsTypeConstant) + " | " + numbers + " |\n";
    }
    // The same number is the value of constants from different families, so each numbered table
    // filters the constants with its own pick function.
    struct Numbered {
        int32_t type;
        const char* title;
        bool (*pick)(const std::string&);
    } const numbered[] = {
        {ev_step, "Step events", IsStepConstant},
        {ev_mouse, "Mouse events", IsMouseConstant},
        {ev_other, "Other events", IsOtherConstant},
    };
    for (const Numbered& n : numbered) {
        out += "\n## " + std::string(n.title) + "\n\n| number | event | constant |\n|---|---|---|\n";
        // Numbers run from 0 up to and including MaxDispatchNumber for the type.
        for (int32_t number = 0; number <= MaxDispatchNumber(n.type); ++number) {
            const std::string name = EventName(n.type, number);
            const std::string names = ConstantsOf(constants, number, n.pick);
            // A number is skipped only when the runner has no name for it ("<unknown>" anywhere in
            // the name) and no constant of this family carries it.
            if (Has(name, "<unknown>") && names.empty()) continue;
            out += "| " + std::to_string(number) + " | " + Shown(name) + " | " + names + " |\n";
        }
    }
    return out;
}

std::string ActionsPage() {
    std::string out = "# Actions\n\n";
    out += kGenerated;
    out += "A drag-and-drop action (project-format.md, Objects) is of a kind; the kinds that stand for\n"
           "themselves take a fixed number of arguments:\n\n| kind | arguments |\n|---|---|\n";
    for (const FieldName& kind : kActionKindNames) {
        // A negative count means the arguments follow the called function or code, not the kind.
        const int32_t count = ActionKindArgumentCount(kind.value);
        out += "| `\"" + std::string(kind.name) + "\"` | " +
               (count < 0 ? std::string("as its function or code takes them") : std::to_string(count)) +
               " |\n";
    }
    out += "\nEach argument is taken by its entry in `argument_kinds` (0 when missing):\n\n"
           "| kind | the argument is |\n|---|---|\n";
    // Kind 0 is listed because a missing entry counts as 0. Each kind is probed with a plain "x"
    // and a quoted "\"x\"": literal for both means text as written, literal only for the plain one
    // means a leading quote turns it into an expression, and neither means an expression.
    for (const int32_t kind : {0, kArgumentString, kArgumentStringOrExpression, kArgumentText}) {
        const bool text = ActionArgumentIsLiteral(kind, "x");
        const bool quoted = ActionArgumentIsLiteral(kind, "\"x\"");
        out += "| " + std::to_string(kind) + " | " +
               (text && quoted ? "text, as written"
                : text         ? "text, unless it starts with a quote: then an expression"
                               : "an expression (every other kind too)") +
               " |\n";
    }
    out += "\nAn action that calls a function (`\"execute\": \"function\"`) names a built-in or a script\n"
           "and gives exactly as many arguments as a built-in takes. The action library's functions:\n\n"
           "| function | arguments |\n|---|---|\n";
    // The action library is picked out of the same function list by its "action_" prefix.
    for (const Function& f : Functions())
        if (f.name.starts_with("action_")) out += "| `" + f.name + "` | " + Count(f.argnumb) + " |\n";
    // FIXME: the runner's tables do not record the kind each action function expects of each
    // argument; the kinds above are the action's own.
    return out;
}

std::string KeysPage() {
    const std::vector<Constant> constants = BuiltinConstants();
    std::string out = "# Key codes\n\n";
    out += kGenerated;
    out += "The number of a keyboard, key press or key release event is a key code; the `vk_`\n"
           "constants name most of them, and letters and digits are their upper-case character\n"
           "codes (`ord(\"A\")` is 65).\n\n| code | key | constant |\n|---|---|---|\n";
    // Codes run from 0 to kDispatchKeyCount - 1; a code is skipped when KeyName gives exactly
    // "<unknown>" and no "vk_" constant has that value.
    for (int32_t code = 0; code < kDispatchKeyCount; ++code) {
        const std::string key = KeyName(code);
        const std::string names =
            ConstantsOf(constants, code, [](const std::string& name) { return name.starts_with("vk_"); });
        if (key == "<unknown>" && names.empty()) continue;
        out += "| " + std::to_string(code) + " | " + Shown(key) + " | " + names + " |\n";
    }
    return out;
}

} // namespace

// Every call builds all six pages anew from the current tables.
std::vector<ReferencePage> ReferencePages() {
    return {
        {"reference-functions.md", FunctionsPage()}, {"reference-variables.md", VariablesPage()},
        {"reference-constants.md", ConstantsPage()}, {"reference-events.md", EventsPage()},
        {"reference-actions.md", ActionsPage()},     {"reference-keys.md", KeysPage()},
    };
}

std::string BuiltinFunctionList() {
    std::string out;
    // One "NAME COUNT" line per function, in name order: a function taking two arguments gives
    // "name 2", a variadic one "name any".
    for (const Function& f : Functions()) out += f.name + " " + Count(f.argnumb) + "\n";
    return out;
}

} // namespace kestrin
