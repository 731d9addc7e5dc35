#pragma once
// Where the code of a game built from a text project came from: for every action of an
// object's event or a time line's moment, and for every script, the project file and the field
// in it. The builder keeps the map beside the game data as an optional last piece, which
// runners and games without it never look at; run-time errors name the place with it.

#include <cstdint>
#include <string>
#include <vector>

namespace kestrin {

class CStream;
class CCode;
struct EventContext;

// ORDER SourceOwner: stored.
enum class SourceOwner : int32_t { Object = 0, TimeLine = 1, Script = 2 };

struct SourcePlace {
    SourceOwner owner = SourceOwner::Object;
    int32_t index = 0;  // of the object, time line or script
    int32_t type = 0;   // event type (objects)
    int32_t number = 0; // event number (objects), step (time lines)
    int32_t action = 0; // position in the event's or moment's list
    std::string file;   // the resource's JSON file
    std::string field;  // the action in it ("events[2].actions[0]"); empty for a script
    // Where the action's or the script's code is: a file of its own, or else a field of
    // `file` ("events[2].actions[0].arguments[0]", "code"); both empty when it has none.
    std::string code_file;
    std::string code_field;
};

struct SourceMap {
    std::vector<SourcePlace> places;

    // The place of an action (for a script: type, number and action are 0), or nullptr.
    const SourcePlace* Find(SourceOwner owner, int32_t index, int32_t type, int32_t number,
                            int32_t action) const;

    // The piece after the room order: a tag, a version and the compressed places. Reads
    // nothing at the end of the stream, and ignores a piece of another tag or version (a later
    // runner's). A piece that cannot be read is a StreamError, which the game data reader
    // turns into no map at all: the map only adds detail to messages.
    void LoadFromStream(CStream& in);
    // Writes nothing for an empty map, so games without one keep their bytes.
    void SaveToStream(CStream& out) const;
};

// The map of the game being played (a module state).
SourceMap& GameSources();

// "FILE:LINE" or "FILE: FIELD:LINE" of the code with the last error when `code` is the code
// of a script or of the current action (`line` in it, from 1), else "FILE: FIELD" of the
// current action; empty when the map does not know the event.
std::string SourcePlaceText(const EventContext& event, const CCode* code, int32_t line);

} // namespace kestrin
