#include "tools/project_check.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "base/stream.h"
#include "base/utf.h"
#include "game/compose.h"
#include "game/game_preparation.h"
#include "script/callable.h"
#include "script/code.h"
#include "script/constants.h"
#include "script/registry.h"
#include "script/scripts.h"
#include "script/variable_names.h"
#include "system/extension_main.h"
#include "tools/closest_names.h"
#include "tools/project_json.h"
#include "tools/project_world.h"
#include "world/object_record.h"

namespace fs = std::filesystem;

namespace kestrin {

using namespace project;

namespace {

// Where a piece of code came from: a text file of its own (no field), or a JSON string.
struct Source {
    std::string file;
    std::string field;
};

int32_t Utf16Length(std::string_view text) {
    return static_cast<int32_t>(Utf8ToUtf16(text).size());
}

// A position in the text of a source, kept until the whole project has been compiled.
struct Place {
    Source source;
    std::string text;
    int32_t position = 0;
};

// "FILE:LINE:COLUMN" for a file of its own, "FILE: FIELD:LINE:COLUMN" for a JSON field,
// "FILE: FIELD" for a place that is a field and not a position in code (position 0).
std::string PlaceText(const Place& place) {
    if (place.position == 0) return place.source.file + ": " + place.source.field;
    const std::string at = place.source.field.empty() ? ":" : ": " + place.source.field + ":";
    return place.source.file + at + CodePlace(place.text, place.position);
}

const char* KindName(int32_t kind) {
    for (const FieldName& n : kActionKindNames)
        if (n.value == kind) return n.name;
    return "normal";
}

std::string Arguments(int32_t count) {
    return std::to_string(count) + (count == 1 ? " argument" : " arguments");
}

// Calls `visit` on every node of a compiled tree, parents first.
template <class Visit> void EachNode(const RToken& node, Visit& visit) {
    visit(node);
    for (const RToken& child : node.items) EachNode(child, visit);
}

// The user variable names a tree reads, writes or declares, with their positions.
void EachUserVariable(const RToken& root, const std::function<void(int32_t index, int32_t position)>& note) {
    auto visit = [&](const RToken& node) {
        if (node.kind == kNodeVariable || node.kind == kNodeFixedVariable) {
            if (node.ind >= kFirstUserVariable) note(node.ind, node.position);
        } else if (node.kind == kNodeVar || node.kind == kNodeGlobalvar) {
            for (const RToken& name : node.items) note(name.ind, name.position);
        }
    };
    EachNode(root, visit);
}

class CodeChecker {
public:
    CodeChecker(const fs::path& dir, const GameData& game) : folder_(dir), game_(game), names_(game) {}

    ProjectCheck Run(const Json& manifest) {
        PrepareScriptLanguage(game_.settings);
        UseResourceNames(game_);
        Extensions();
        Constants();
        if (manifest.is_object()) Triggers(manifest);
        if (!LoadScripts(game_.Resources(ResourceKind::Script)))
            errors_.push_back("scripts: a script record cannot be read");
        ExtensionCode();
        const Json* resources = manifest.is_object() ? Find(manifest, "resources") : nullptr;
        Each(resources, "scripts",
             [&](const std::string& file, const Json& json, size_t index) { Script(file, json, index); });
        Each(resources, "objects", [&](const std::string& file, const Json& json, size_t) {
            const Json* events = Find(json, "events");
            if (!events || !events->is_array()) return;
            for (size_t e = 0; e < events->size(); ++e) Actions(file, (*events)[e], ElementPath("events", e));
        });
        Each(resources, "timelines", [&](const std::string& file, const Json& json, size_t) {
            const Json* moments = Find(json, "moments");
            if (!moments || !moments->is_array()) return;
            for (size_t m = 0; m < moments->size(); ++m)
                Actions(file, (*moments)[m], ElementPath("moments", m));
        });
        Each(resources, "rooms",
             [&](const std::string& file, const Json& json, size_t) { Room(file, json); });
        UnknownArgumentNames();
        ScriptCallWarnings();
        return {std::move(errors_), std::move(warnings_)};
    }

private:
    static const Json* Find(const Json& json, const char* key) {
        if (!json.is_object()) return nullptr;
        auto it = json.find(key);
        return it == json.end() ? nullptr : &*it;
    }

    // Calls `visit` with the JSON of every present resource of a kind in readable form.
    template <class Visit> void Each(const Json* resources, const char* kind, Visit visit) {
        const Json* list = resources ? Find(*resources, kind) : nullptr;
        if (!list || !list->is_array()) return;
        for (size_t i = 0; i < list->size(); ++i) {
            if (!(*list)[i].is_string()) continue;
            std::string file = std::string(kind) + "/" + (*list)[i].get<std::string>() + ".json";
            Json json = folder_.ReadJson(file, "game.json", ElementPath(FieldPath("resources", kind), i));
            visit(file, json, i);
        }
    }

    // A code field: inline text or {"file": PATH}.
    bool CodeField(const Json& value, const std::string& file, const std::string& field, std::string& text,
                   Source& source) {
        if (value.is_string()) {
            text = value.get<std::string>();
            source = {file, field};
            return true;
        }
        const Json* path = Find(value, "file");
        if (!path || !path->is_string()) return false;
        source = {path->get<std::string>(), ""};
        text = TextFromBytes(folder_.ReadBytes(source.file, file, FieldPath(field, "file")));
        return true;
    }

    void Report(const Source& source, std::string_view text, int32_t position, const std::string& message) {
        std::string line = source.file;
        line += source.field.empty() ? ":" : ": " + source.field + ":";
        errors_.push_back(line + CodePlace(text, position) + ": " + message);
    }

    // What a compiled piece of code tells about the rest of the project: `Names` for code
    // whose variable names count as the game's variables, `Arguments` for an action argument,
    // whose names must be known elsewhere.
    enum class VariableUse { Names, Arguments };

    // Compiles the text; on an error reports it. `map` turns a position in `text` into a
    // source and a position in that source's text (for code put together from parts).
    // Answers the compiled code, or nullptr after an error.
    template <class Map>
    std::unique_ptr<CCode> Compile(const std::string& text, bool expression, Map map,
                                   VariableUse use = VariableUse::Names) {
        auto code = std::make_unique<CCode>(text, expression);
        ClearCodeError();
        bool ok = false;
        try {
            ok = code->Compile();
        } catch (const std::exception& fault) {
            // Out of memory and the like: reported, the check goes on.
            ClearCodeError();
            auto [source, part, position] = map(1);
            Report(source, part, position, fault.what());
            return nullptr;
        }
        if (ok) {
            Notice(*code, map, use);
            return code;
        }
        std::string message = LastCodeErrorMessage();
        if (message.empty()) message = LastCodeError();
        auto [source, part, position] = map(LastCodeErrorPosition());
        ClearCodeError();
        Report(source, part, position, message);
        return nullptr;
    }

    std::unique_ptr<CCode> Compile(const std::string& text, bool expression, const Source& source,
                                   VariableUse use = VariableUse::Names) {
        return Compile(
            text, expression, [&](int32_t position) { return std::tuple(source, text, position); }, use);
    }

    // Notes the variable names of compiled code and its calls of scripts.
    template <class Map> void Notice(const CCode& code, Map& map, VariableUse use) {
        auto at = [&](int32_t position) {
            auto [source, part, inPart] = map(position);
            return Place{source, std::string(part), inPart};
        };
        EachUserVariable(code.i_token, [&](int32_t index, int32_t position) {
            if (use == VariableUse::Names)
                variables_.insert(index);
            else
                arguments_.push_back({index, at(position), errors_.size()});
        });
        auto visit = [&](const RToken& node) {
            if (node.kind == kNodeCall && CallableKindOf(node.ind) == CallableKind::Script)
                scriptCalls_.push_back({ScriptOfCallable(node.ind), node.itemnumb(), at(node.position)});
        };
        EachNode(code.i_token, visit);
    }

    // An action argument's names that no code of the game gives a value to and that are no
    // resource, constant or built-in (those compile to values or built-in variables).
    void UnknownArgumentNames() {
        std::vector<std::string> known;
        for (int k = 0; k < kResourceKindCount; ++k)
            for (const RawResource& r : game_.resources[static_cast<size_t>(k)])
                if (r.present) known.push_back(r.name);
        for (int32_t i = 0; i < ConstantCount(); ++i) known.emplace_back(ConstantName(i));
        for (int32_t i = 0; i < BuiltinVariableCount(); ++i)
            if (const RBuiltinVariable* v = BuiltinVariable(i)) known.emplace_back(v->name);
        for (int32_t index : variables_) known.emplace_back(VariableName(index));
        // From the last, so that the earlier insertion points stay where they are.
        for (auto it = arguments_.rbegin(); it != arguments_.rend(); ++it) {
            if (variables_.count(it->index)) continue;
            const std::string name(VariableName(it->index));
            const std::string line = PlaceText(it->place) + ": \"" + name +
                                     "\" names no resource, constant, variable or built-in" +
                                     ClosestHint(name, known);
            errors_.insert(errors_.begin() + static_cast<ptrdiff_t>(it->before), line);
        }
    }

    // A script called with fewer arguments than it reads gets the real 0 for the others.
    void ScriptCallWarnings() {
        for (const ScriptCall& call : scriptCalls_) {
            auto read = scriptArguments_.find(call.script);
            if (read == scriptArguments_.end() || call.arguments >= read->second) continue;
            warnings_.push_back(PlaceText(call.place) + ": warning: " + std::string(ScriptName(call.script)) +
                                " reads argument" + std::to_string(read->second - 1) + " but is given " +
                                Arguments(call.arguments));
        }
    }

    // The packages' functions are known to code by name and their constants come before the
    // game's, as when the game runs; no file is written and no library is loaded.
    void Extensions() {
        kestrin::Extensions().Load(game_.extensions, "");
        const auto& packages = kestrin::Extensions().Packages();
        for (size_t p = 0; p < packages.size(); ++p) {
            const std::string package = ElementPath("extensions", p);
            for (size_t f = 0; f < packages[p].s_includes.size(); ++f) {
                const CExtensionFile& file = packages[p].s_includes[f];
                const std::string where = ElementPath(package + ".files", f);
                for (size_t c = 0; c < file.s_constants.size(); ++c) {
                    std::string message;
                    if (!DefineConstant(file.s_constants[c].s_name, file.s_constants[c].s_value, message))
                        errors_.push_back("game.json: " + ElementPath(where + ".constants", c) + ": " + message);
                }
            }
        }
    }

    // The packages' script functions, once the scripts they may call are known.
    void ExtensionCode() {
        const auto& packages = kestrin::Extensions().Packages();
        for (size_t p = 0; p < packages.size(); ++p)
            for (size_t f = 0; f < packages[p].s_includes.size(); ++f) {
                const CExtensionFile& file = packages[p].s_includes[f];
                const std::string where = ElementPath(ElementPath("extensions", p) + ".files", f);
                for (size_t k = 0; k < file.s_functions.size(); ++k)
                    if (!file.s_functions[k].s_script.empty())
                        Compile(file.s_functions[k].s_script, false,
                                Source{"game.json", ElementPath(where + ".functions", k)});
            }
    }

    void Constants() {
        for (size_t i = 0; i < game_.constants.size(); ++i) {
            const UserConstant& c = game_.constants[i];
            std::string message;
            if (DefineConstant(c.name, c.value, message)) continue;
            Source value{"game.json", ElementPath("constants", i) + ".value"};
            size_t before = errors_.size();
            Compile(c.value, true, value);
            if (errors_.size() == before) {
                // It compiles, so the name is wrong or the value cannot be computed.
                errors_.push_back("game.json: " + ElementPath("constants", i) + ": " + message);
            }
        }
    }

    void Triggers(const Json& manifest) {
        const Json* list = Find(manifest, "triggers");
        if (!list || !list->is_array()) return;
        for (size_t i = 0; i < list->size(); ++i) {
            const Json* condition = Find((*list)[i], "condition");
            std::string text;
            Source source;
            if (condition && CodeField(*condition, "game.json", ElementPath("triggers", i) + ".condition", text, source))
                Compile(text, false, source);
        }
    }

    void Script(const std::string& file, const Json& json, size_t index) {
        if (const Json* code = Find(json, "code")) {
            std::string text;
            Source source;
            if (CodeField(*code, file, "code", text, source)) NoteScript(index, Compile(text, false, source));
            return;
        }
        // A script kept as its record: the record's text, placed in the record field.
        if (const CScript* script = ScriptAt(static_cast<int32_t>(index)))
            NoteScript(index, Compile(script->s_text, false, Source{file, "record"}));
    }

    void NoteScript(size_t index, const std::unique_ptr<CCode>& code) {
        if (code) scriptArguments_[static_cast<int32_t>(index)] = code->i_Args;
    }

    // The action's kind and function against the arguments it gives; false when the kind
    // takes other arguments, so its code would be put together from the wrong parts.
    bool ActionShape(const ActionRecord& a, const Json& json, const std::string& file,
                     const std::string& at) {
        const std::string countField =
            FieldPath(at, Find(json, "argument_count") ? "argument_count" : "arguments");
        const int32_t wanted = ActionKindArgumentCount(a.kind);
        if (wanted >= 0 && a.argumentcount != wanted) {
            errors_.push_back(file + ": " + countField + ": an action of kind \"" + KindName(a.kind) +
                              "\" takes " + Arguments(wanted) + ", not " + std::to_string(a.argumentcount));
            return false;
        }
        if (a.kind != kActionNormal || a.exetype != kExecuteFunction) return true;
        const std::string functionField = FieldPath(at, "function");
        int32_t index = -1;
        if (!FindCallable(a.function, index)) {
            errors_.push_back(file + ": " + functionField + ": no action function \"" + a.function + "\"" +
                              ClosestHint(a.function, CallableNames()));
            return true;
        }
        const int32_t expected = CallableArgCount(index);
        if (expected >= 0 && a.argumentcount != expected)
            errors_.push_back(file + ": " + countField + ": " + a.function + " takes " + Arguments(expected) +
                              ", not " + std::to_string(a.argumentcount));
        if (CallableKindOf(index) == CallableKind::Script)
            scriptCalls_.push_back(
                {ScriptOfCallable(index), a.argumentcount, Place{{file, functionField}, "", 0}});
        return true;
    }

    // Every name an action may call: the built-ins and the game's scripts.
    const std::vector<std::string>& CallableNames() {
        if (callableNames_.empty()) {
            for (int32_t i = 0; i < FunctionCount(); ++i)
                if (const RFunction* f = FunctionAt(i)) callableNames_.push_back(f->f_name);
            for (int32_t i = 0; i < ScriptCount(); ++i)
                if (ScriptAt(i)) callableNames_.emplace_back(ScriptName(i));
        }
        return callableNames_;
    }

    // The actions of an event or a moment, with the code of each compiled as the runner does.
    void Actions(const std::string& file, const Json& event, const std::string& path) {
        const Json* actions = Find(event, "actions");
        if (!actions || !actions->is_array()) return;
        const ResourceFiles files(folder_, file.substr(0, file.size() - 5), &names_);
        for (size_t k = 0; k < actions->size(); ++k) {
            const std::string at = ElementPath(FieldPath(path, "actions"), k);
            const Json& ja = (*actions)[k];
            JsonObject reader(ja, file, at);
            ActionRecord a = ReadAction(reader, files);
            a.args.resize(kMaxActionArguments);
            a.argtypes.resize(kMaxActionArguments, 0);
            const Json* args = Find(ja, "arguments");
            auto argSource = [&](size_t i) {
                if (args && args->is_array() && i < args->size())
                    if (const Json* named = Find((*args)[i], "file"); named && named->is_string())
                        return Source{named->get<std::string>(), ""};
                return Source{file, ElementPath(FieldPath(at, "arguments"), i)};
            };
            if (!ActionShape(a, ja, file, at)) continue;
            if (a.kind == kActionVariable) {
                // The runner's code is "NAME = VALUE" (or +=): errors land in either part.
                const std::string op = a.relative ? " += " : " = ";
                const std::string text = a.args[0] + op + a.args[1];
                const int32_t second = Utf16Length(a.args[0]) + Utf16Length(op);
                Compile(text, false, [&](int32_t position) {
                    if (position > second) return std::tuple(argSource(1), a.args[1], position - second);
                    return std::tuple(argSource(0), a.args[0],
                                      std::min(position, Utf16Length(a.args[0]) + 1));
                });
                continue;
            }
            if (a.kind == kActionCode) {
                Compile(a.args[0], false, argSource(0));
                continue;
            }
            if (a.exetype == kExecuteCode) Compile(a.code, false, Source{file, FieldPath(at, "code")});
            for (int32_t i = 0; i < a.argumentcount && i < kMaxActionArguments; ++i) {
                const auto n = static_cast<size_t>(i);
                const std::string& text = a.args[n];
                if (!ActionArgumentIsLiteral(a.argtypes[n], text))
                    Compile(text, true, argSource(n), VariableUse::Arguments);
            }
        }
    }

    void Room(const std::string& file, const Json& json) {
        if (const Json* code = Find(json, "creation_code")) {
            std::string text;
            Source source;
            if (CodeField(*code, file, "creation_code", text, source) && !text.empty())
                Compile(text, false, source);
        }
        const Json* instances = Find(json, "instances");
        if (!instances || !instances->is_array()) return;
        for (size_t i = 0; i < instances->size(); ++i) {
            const Json* code = Find((*instances)[i], "code");
            if (!code) continue;
            std::string text;
            Source source;
            if (CodeField(*code, file, FieldPath(ElementPath("instances", i), "code"), text, source) &&
                !text.empty())
                Compile(text, false, source);
        }
    }

    ProjectFolder folder_;
    const GameData& game_;
    const ResourceNames names_;
    std::vector<std::string> errors_;
    std::vector<std::string> warnings_;

    // A user variable named by an action argument, and how many errors came before it.
    struct ArgumentName {
        int32_t index;
        Place place;
        size_t before;
    };
    struct ScriptCall {
        int32_t script;
        int32_t arguments;
        Place place;
    };
    std::set<int32_t> variables_;
    std::vector<ArgumentName> arguments_;
    std::vector<ScriptCall> scriptCalls_;
    // Per script index: one more than the highest argumentN it reads.
    std::map<int32_t, int32_t> scriptArguments_;
    std::vector<std::string> callableNames_;
};

} // namespace

std::string CodePlace(std::string_view text, int32_t position) {
    const std::u16string units = Utf8ToUtf16(text);
    size_t at = position < 1 ? 0 : static_cast<size_t>(position - 1);
    if (at > units.size()) at = units.size();
    int64_t line = 1, column = 1;
    for (size_t i = 0; i < at; ++i) {
        const char16_t c = units[i];
        if (c == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n') continue;
        if (c == u'\r' || c == u'\n') {
            ++line;
            column = 1;
        } else if (c < 0xDC00 || c > 0xDFFF) {
            ++column; // the second half of a surrogate pair is the same character
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

ProjectCheck CheckProjectCode(const fs::path& dir, const GameData& game) {
    ProjectCheck check;
    try {
        const ProjectFolder folder(dir);
        Json manifest = folder.ReadJson("game.json", "game.json", "");
        check = CodeChecker(dir, game).Run(manifest);
    } catch (const std::exception& e) {
        check.errors.push_back(e.what());
    }
    // The constants, scripts and globals defined for the check are not the game's yet.
    ResetModuleStates();
    return check;
}

} // namespace kestrin
