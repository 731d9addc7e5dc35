/*
 * Holds the game's source map as one flat list of places. It writes the map as a tagged, versioned
 * sub-stream after the other game data and reads it back, and it turns the running event, plus the
 * code that raised an error, into a place text. SourcePlaceText first matches the code by pointer
 * against every script's compiled code. Failing that, it looks the event up by owner, index, type,
 * number and action, and then matches the current action's own code and argument codes by pointer.
 * The map is one module-wide object reached through GameSources, so loading replaces what every
 * later lookup sees.
 */
#include "world/source_map.h"

#include "base/stream.h"
#include "script/errors.h"
#include "script/scripts.h"
#include "world/object.h"
#include "world/timeline.h"

namespace kestrin {

namespace {

// "KSrc" as a little-endian word: tells the piece from anything a later runner appends.
constexpr int32_t kSourceMapTag = 0x6372534B;
// LoadFromStream accepts only this value; a piece with another version is skipped and leaves the
// map empty.
constexpr int32_t kSourceMapVersion = 1;
// Five integers and four string lengths: the least a place takes in the stream.
constexpr size_t kLeastPlaceBytes = 9 * 4;

// For a time line, event.object is the time line's index and event.number the moment's step;
// otherwise it is the object's event of that type and number. Any missing owner, moment or event,
// or an action index outside the list, answers nullptr, and the caller then falls back to the
// action's field alone.
const CAction* CurrentAction(const EventContext& event) {
    const CEvent* holder = nullptr;
    if (event.type == kTimeLineEventType) {
        if (const CTimeLine* timeline = TimeLine_Get(event.object)) {
            const int32_t k = timeline->Find(event.number);
            if (k >= 0) holder = timeline->Event(k);
        }
    } else if (CObject* object = Objects().Get(event.object)) {
        holder = object->GetEventDirect(event.type, event.number);
    }
    if (!holder || event.action < 0 || event.action >= holder->e_number()) return nullptr;
    return &holder->e_actions[static_cast<size_t>(event.action)];
}

std::string Field(const SourcePlace& place, const std::string& field) {
    return place.file + ": " + field;
}

// The place of a piece of code: its own file, or its field; with the line in it.
std::string CodePlace(const SourcePlace& place, int32_t line) {
    const std::string at = ":" + std::to_string(line);
    if (!place.code_file.empty()) return place.code_file + at;
    if (!place.code_field.empty()) return Field(place, place.code_field) + at;
    return place.field.empty() ? place.file : Field(place, place.field);
}

} // namespace

// The scan does not stop at the first match, so a later duplicate place replaces an earlier one;
// an empty map answers nullptr.
const SourcePlace* SourceMap::Find(SourceOwner owner, int32_t index, int32_t type, int32_t number,
                                   int32_t action) const {
    // Of two events with the same number, the runner keeps the last.
    const SourcePlace* found = nullptr;
    for (const SourcePlace& p : places)
        if (p.owner == owner && p.index == index && p.type == type && p.number == number &&
            p.action == action)
            found = &p;
    return found;
}

void SourceMap::LoadFromStream(CStream& in) {
    places.clear();
    // Tag and version take 8 bytes, so a stream that ends here (a game without a map) gives an
    // empty map without throwing.
    if (in.Remaining() < 8) return;
    // The || stops before reading the version when the tag differs; either mismatch returns with
    // the map already cleared.
    if (in.ReadInteger() != kSourceMapTag || in.ReadInteger() != kSourceMapVersion) return;
    CStream body = in.ReadStreamC();
    // The count is weighed against the least bytes a place takes before it sizes the vector.
    const size_t count = body.CheckCount(body.ReadInteger(), kLeastPlaceBytes);
    places.resize(count);
    for (SourcePlace& p : places) {
        const int32_t owner = body.ReadInteger();
        // An owner outside 0 to 2 is rejected rather than cast to a value no lookup would match.
        if (owner < 0 || owner > static_cast<int32_t>(SourceOwner::Script))
            throw StreamError("a source place of an unknown owner");
        p.owner = static_cast<SourceOwner>(owner);
        p.index = body.ReadInteger();
        p.type = body.ReadInteger();
        p.number = body.ReadInteger();
        p.action = body.ReadInteger();
        // The strings are read in the order SaveToStream writes them; changing either side needs
        // the other side and kSourceMapVersion changed with it.
        p.file = body.ReadString();
        p.field = body.ReadString();
        p.code_file = body.ReadString();
        p.code_field = body.ReadString();
    }
}

void SourceMap::SaveToStream(CStream& out) const {
    if (places.empty()) return;
    out.WriteInteger(kSourceMapTag);
    out.WriteInteger(kSourceMapVersion);
    CStream body;
    // The places go into a separate body stream that WriteStreamC appends whole, matching
    // ReadStreamC in LoadFromStream.
    body.WriteInteger(static_cast<int32_t>(places.size()));
    for (const SourcePlace& p : places) {
        body.WriteInteger(static_cast<int32_t>(p.owner));
        body.WriteInteger(p.index);
        body.WriteInteger(p.type);
        body.WriteInteger(p.number);
        body.WriteInteger(p.action);
        body.WriteString(p.file);
        body.WriteString(p.field);
        body.WriteString(p.code_file);
        body.WriteString(p.code_field);
    }
    out.WriteStreamC(body);
}

SourceMap& GameSources() {
    // A function-local static, built on first use and shared by the loader and by error reporting.
    static SourceMap map;
    return map;
}

std::string SourcePlaceText(const EventContext& event, const CCode* code, int32_t line) {
    const SourceMap& map = GameSources();
    // A game without a map answers empty at once, before the script search.
    if (map.places.empty()) return "";
    if (code)
        for (int32_t i = 0; i < ScriptCount(); ++i)
            if (const CScript* script = ScriptAt(i); script && script->s_code.get() == code) {
                const SourcePlace* place = map.Find(SourceOwner::Script, i, 0, 0, 0);
                // Once the code is found to be a script's, the event is not consulted, even when
                // the script has no place.
                return place ? CodePlace(*place, line) : "";
            }
    // Outside any event there is no action to name.
    if (!event.active) return "";
    const bool timeline = event.type == kTimeLineEventType;
    // Time-line places are stored with type 0 and the step in number, so the event's type is
    // replaced by 0 here.
    const SourcePlace* place = map.Find(timeline ? SourceOwner::TimeLine : SourceOwner::Object, event.object,
                                        timeline ? 0 : event.type, event.number, event.action);
    if (!place) return "";
    if (const CAction* action = code ? CurrentAction(event) : nullptr) {
        if (action->act_codecode.get() == code) return CodePlace(*place, line);
        for (size_t n = 0; n < action->act_argcode.size(); ++n)
            if (action->act_argcode[n].get() == code)
                return Field(*place, place->field + ".arguments[" + std::to_string(n) + "]") + ":" +
                       std::to_string(line);
    }
    // Without code, or for code belonging to neither the action nor its arguments, the answer is
    // the action's field with no line.
    return Field(*place, place->field);
}

} // namespace kestrin
