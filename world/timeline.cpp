/*
 * Keeps the game's time lines, each as parallel vectors of strictly increasing steps and shared
 * moment events, in a module table of named slots indexed as in the game data. Loading builds each
 * time line from its record, and compiling resolves action functions and compiles the moments.
 * Each step, TimeLine_AdvanceAll moves every unmarked instance's position and runs the moments it
 * passed. Code in a moment may delete or change its own time line or add code to it. Shared
 * ownership, the g_running stack and the g_waiting queue keep such changes from freeing or moving
 * what is being run.
 */
#include "world/timeline.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/stream.h"
#include "script/errors.h"
#include "world/event_dispatch.h"
#include "world/game_data.h"
#include "world/game_world.h"
#include "world/instance.h"
#include "world/messages.h"
#include "world/object.h"
#include "world/room.h"

namespace kestrin {

namespace {

// A slot may hold a null time line (an absent record or a deleted one) while keeping its index, so
// the indices of the others never shift.
struct Slot {
    std::string name;
    std::shared_ptr<CTimeLine> timeline;
};
std::vector<Slot> g_timelines;

// The moment events being performed (innermost last), and the code actions added to one of
// them meanwhile: appending to an action list the interpreter is walking would move the
// action under it, so those wait until the moment has finished.
std::vector<const CEvent*> g_running;
std::vector<std::pair<std::shared_ptr<CEvent>, CAction>> g_waiting;

bool Running(const CEvent* event) {
    return std::find(g_running.begin(), g_running.end(), event) != g_running.end();
}

// Runs after each moment finishes, appending queued actions in queue order; an action for a moment
// still running further out stays queued. i advances only when an entry stays, because erase moves
// the next entry into place i.
void AppendWaiting() {
    for (size_t i = 0; i < g_waiting.size();) {
        if (Running(g_waiting[i].first.get())) {
            ++i;
            continue;
        }
        g_waiting[i].first->e_actions.push_back(std::move(g_waiting[i].second));
        g_waiting.erase(g_waiting.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

} // namespace

CTimeLine::~CTimeLine() = default;

void CTimeLine::Clear() {
    s_event.clear();
    s_step.clear();
}

// For example, moments at steps 10, 5 and 10 give s_step {5, 10}, with step 10 holding the first
// moment's actions and then the third's.
void CTimeLine::Assign(const TimeLineRecord& record) {
    Clear();
    // Data written by other tools may list moments out of order or repeat a step; the binary
    // searches need strictly increasing steps, and no action is dropped.
    std::map<int32_t, std::shared_ptr<CEvent>> byStep;
    for (const TimeLineRecord::Moment& moment : record.moments) {
        // operator[] creates a null pointer for a step not yet seen, which tells the first moment
        // at a step from later ones.
        auto& event = byStep[moment.step];
        CEvent part;
        part.Assign(moment.event);
        if (!event) {
            event = std::make_shared<CEvent>(std::move(part));
        } else {
            // Only the actions are merged; anything else the later moment's event held is
            // discarded with part.
            for (CAction& action : part.e_actions) event->e_actions.push_back(std::move(action));
        }
    }
    // std::map iterates in increasing key order, which gives the sorted, duplicate-free s_step
    // that the searches need.
    for (auto& [step, event] : byStep) {
        s_step.push_back(step);
        s_event.push_back(std::move(event));
    }
}

bool CTimeLine::LoadFromStream(CStream& in) {
    TimeLineRecord record;
    if (!record.LoadFromStream(in)) return false;
    Assign(record);
    return true;
}

// A missing function is only reported; only a moment that fails to compile stops the loop, leaving
// later moments uncompiled.
bool CTimeLine::Compile(int32_t index, const std::function<void(const std::string&)>& missing) {
    for (size_t k = 0; k < s_event.size(); ++k) {
        CEvent& event = *s_event[k];
        for (CAction& action : event.e_actions) {
            action.ResolveFunction();
            if (action.act_exetype == kExecuteFunction && action.act_functionid < 0 && missing)
                missing(msg::kMissingActionFunction + action.act_functionname);
        }
        // The scope names this time line as the object and the moment's step as the number, so a
        // compile message can name the moment; it ends with each turn.
        EventScope scope({true, kTimeLineEventType, s_step[k], index, 0});
        if (!event.Compile()) return false;
    }
    return true;
}

// With steps {5, 10}, Find(10) is 1 and Find(7) is -1.
int32_t CTimeLine::Find(int32_t step) const {
    const auto it = std::lower_bound(s_step.begin(), s_step.end(), step);
    return it != s_step.end() && *it == step ? static_cast<int32_t>(it - s_step.begin()) : -1;
}

// With steps {5, 10}: a position of 7.5 gives 1, 10 gives 1, and 12 gives 2 (the count).
int32_t CTimeLine::FindLarger(double step) const {
    if (s_step.empty()) return -1;
    const auto it =
        std::lower_bound(s_step.begin(), s_step.end(), step, [](int32_t s, double v) { return s < v; });
    return static_cast<int32_t>(it - s_step.begin());
}

// upper_bound finds the first step above the position, and one is taken off it. With steps {5,
// 10}: 7.5 gives 0, 10 gives 1, and 3 gives -1.
int32_t CTimeLine::FindSmaller(double step) const {
    if (s_step.empty()) return -1;
    const auto it =
        std::upper_bound(s_step.begin(), s_step.end(), step, [](double v, int32_t s) { return v < s; });
    return static_cast<int32_t>(it - s_step.begin()) - 1;
}

// Most steps pass no moment: the first moment at or past the old position lies beyond the
// new one too, so the second search only runs when a moment is passed.
double CTimeLine::Advance(double pos, double speed, bool loop, std::vector<int32_t>& steps) const {
    // An empty time line leaves the position unchanged, even when it loops.
    if (s_step.empty()) return pos;
    const int32_t n = Count();
    if (speed > 0) {
        const int32_t first = FindLarger(pos);
        pos += speed;
        // Going forward, the moments passed have steps in [pos, pos+speed). With steps {5, 10},
        // pos 4 and speed 2, first is 0 and 5 < 6, so FindLarger(6) = 1 and step 5 is appended.
        // From pos 6, step 10 is not below 8, so nothing is appended and no second search runs.
        const int32_t past = first < n && s_step[static_cast<size_t>(first)] < pos ? FindLarger(pos) : first;
        for (int32_t k = first; k < past; ++k) steps.push_back(s_step[static_cast<size_t>(k)]);
        // The wrap happens only past the last step: last step 10 and pos 11 become 0. A moment at
        // step 0 is then performed on the next call, since FindLarger(0) starts at it.
        if (s_step.back() < pos && loop) pos = 0;
    } else {
        const int32_t first = FindSmaller(pos);
        pos += speed;
        // Going backward, the moments passed have steps in (pos+speed, pos], appended from the
        // highest down. With steps {5, 10}, pos 10 and speed -6, first is 1, and 10 > 4 gives past
        // = FindSmaller(4) = -1, so 10 and then 5 are appended.
        const int32_t past =
            first >= 0 && s_step[static_cast<size_t>(first)] > pos ? FindSmaller(pos) : first;
        for (int32_t k = first; k > past; --k) steps.push_back(s_step[static_cast<size_t>(k)]);
        // The wrap lands on the last step, not on 0, so that moment is passed again on the next
        // call.
        if (pos < 0 && loop) pos = s_step.back();
    }
    return pos;
}

// Its steps and new position must equal Advance's for any input.
double CTimeLine::AdvanceBySearch(double pos, double speed, bool loop, std::vector<int32_t>& steps) const {
    if (s_step.empty()) return pos;
    if (speed > 0) {
        const int32_t first = FindLarger(pos);
        pos += speed;
        const int32_t past = FindLarger(pos);
        for (int32_t k = first; k < past; ++k) steps.push_back(s_step[static_cast<size_t>(k)]);
        if (s_step.back() < pos && loop) pos = 0;
    } else {
        const int32_t first = FindSmaller(pos);
        pos += speed;
        const int32_t past = FindSmaller(pos);
        for (int32_t k = first; k > past; --k) steps.push_back(s_step[static_cast<size_t>(k)]);
        if (pos < 0 && loop) pos = s_step.back();
    }
    return pos;
}

// Inserting at the same index in both vectors keeps them parallel and s_step sorted; the indices
// of later moments grow by one, so an index held across this call may name another moment.
int32_t CTimeLine::AddMoment(int32_t step) {
    const auto it = std::lower_bound(s_step.begin(), s_step.end(), step);
    const auto k = it - s_step.begin();
    if (it != s_step.end() && *it == step) return static_cast<int32_t>(k);
    s_step.insert(it, step);
    s_event.insert(s_event.begin() + k, std::make_shared<CEvent>());
    return static_cast<int32_t>(k);
}

// A step without a moment is ignored; a moment being performed stays alive through the shared
// pointer Perform holds.
void CTimeLine::DeleteMoment(int32_t step) {
    const int32_t k = Find(step);
    if (k < 0) return;
    s_step.erase(s_step.begin() + k);
    s_event.erase(s_event.begin() + k);
}

CEvent* CTimeLine::Event(int32_t k) const {
    return k >= 0 && k < Count() ? s_event[static_cast<size_t>(k)].get() : nullptr;
}

// ---- The table ----

bool TimeLine_Exists(int32_t ind) {
    return TimeLine_Get(ind) != nullptr;
}

CTimeLine* TimeLine_Get(int32_t ind) {
    return ind >= 0 && ind < TimeLine_Count() ? g_timelines[static_cast<size_t>(ind)].timeline.get()
                                              : nullptr;
}

std::string TimeLine_GetName(int32_t ind) {
    return TimeLine_Exists(ind) ? g_timelines[static_cast<size_t>(ind)].name : std::string("<undefined>");
}

// Slots emptied by deletion are skipped even though their names remain.
int32_t TimeLine_Find(std::string_view name) {
    for (int32_t i = 0; i < TimeLine_Count(); ++i) {
        const Slot& slot = g_timelines[static_cast<size_t>(i)];
        if (slot.timeline && slot.name == name) return i;
    }
    return -1;
}

int32_t TimeLine_Count() {
    return static_cast<int32_t>(g_timelines.size());
}

int32_t TimeLine_AddNew() {
    const int32_t ind = TimeLine_Count();
    // The name carries the index, for example "__newtimeline3" for index 3. Slots are only
    // appended or emptied, so the index holds until the table is cleared.
    g_timelines.push_back({"__newtimeline" + std::to_string(ind), std::make_shared<CTimeLine>()});
    return ind;
}

bool TimeLine_Delete(int32_t ind) {
    if (!TimeLine_Exists(ind)) return false;
    // The slot and its name stay, so no other index moves; a Perform running this time line stops
    // at its next moment.
    g_timelines[static_cast<size_t>(ind)].timeline.reset();
    return true;
}

void TimeLine_ClearAll() {
    g_timelines.clear();
    // The queued actions belong to events of the table being dropped, so the queue goes with it.
    g_waiting.clear();
}

bool TimeLine_LoadRecords(const std::vector<RawResource>& records) {
    TimeLine_ClearAll();
    for (const RawResource& record : records) {
        // One slot is appended per record, present or not, so the indices match the game data. A
        // failed record, or one that throws StreamError, clears the whole table, including the
        // time lines loaded before it.
        Slot& slot = g_timelines.emplace_back();
        if (!record.present) continue;
        slot.name = record.name;
        slot.timeline = std::make_shared<CTimeLine>();
        bool loaded = false;
        try {
            CStream in(record.record);
            loaded = slot.timeline->LoadFromStream(in);
        } catch (const StreamError&) {
            loaded = false;
        }
        if (!loaded) {
            TimeLine_ClearAll();
            return false;
        }
    }
    return true;
}

bool TimeLine_CompileAll(const std::function<void(const std::string&)>& missing) {
    for (int32_t i = 0; i < TimeLine_Count(); ++i)
        if (CTimeLine* timeline = TimeLine_Get(i); timeline && !timeline->Compile(i, missing)) return false;
    return true;
}

bool TimeLine_AddCode(int32_t ind, int32_t step, std::string_view code) {
    CTimeLine* timeline = TimeLine_Get(ind);
    if (!timeline) return false;
    const int32_t k = timeline->AddMoment(step);
    // The event's shared pointer is copied, so a queued action still has its event if the moment
    // is deleted meanwhile.
    std::shared_ptr<CEvent> event = timeline->s_event[static_cast<size_t>(k)];
    CAction action;
    action.CreateCode(code);
    {
        // The action index is the count of actions now, the place the action takes when it is
        // appended at once.
        EventScope scope({true, kTimeLineEventType, step, ind, event->e_number()});
        if (!action.Compile()) return false;
    }
    // Appending to a running moment could reallocate the action list the interpreter is walking,
    // so the action waits until Perform finishes that moment.
    if (Running(event.get())) {
        g_waiting.emplace_back(std::move(event), std::move(action));
    } else {
        event->e_actions.push_back(std::move(action));
    }
    return true;
}

// ---- Advancing ----

namespace {

bool Requested() {
    return World().room_request != kRequestNone;
}

// `timeline` is a copy of the table's pointer, which a moment may reset.
void Perform(CInstance& instance, int32_t ind, std::shared_ptr<CTimeLine> timeline,
             const std::vector<int32_t>& steps) {
    for (int32_t step : steps) {
        // Checked before each moment: once a room change is requested, the rest of this step's
        // moments are not performed.
        if (Requested()) return;
        // A moment may have deleted or cleared its time line, or moved the moments after it.
        if (TimeLine_Get(ind) != timeline.get()) return;
        // The step is looked up again because earlier moments may have added or deleted moments
        // and shifted indices; a deleted moment is skipped.
        const int32_t k = timeline->Find(step);
        if (k < 0) continue;
        // The copy keeps the event alive when its own code deletes it.
        const std::shared_ptr<CEvent> event = timeline->s_event[static_cast<size_t>(k)];
        // While pushed, TimeLine_AddCode queues actions for this moment instead of appending them;
        // nested moments push above it.
        g_running.push_back(event.get());
        RunEvent(&instance, &instance, *event, ind, kTimeLineEventType, step);
        g_running.pop_back();
        // Queued actions are appended only after the pop, once their moment has stopped running.
        AppendWaiting();
    }
}

} // namespace

void TimeLine_Advance(CInstance& instance) {
    const int32_t ind = instance.i_timelineindex;
    // A speed of 0 is ruled out here, as Advance requires.
    if (ind < 0 || !instance.i_timelinerunning || instance.i_timelinespeed == 0) return;
    const CTimeLine* timeline = TimeLine_Get(ind);
    // A deleted slot or a time line without moments leaves the position unchanged.
    if (!timeline || timeline->Count() == 0) return;
    std::vector<int32_t> steps;
    // Code in a moment sees the new position.
    instance.i_timelineposition = timeline->Advance(instance.i_timelineposition, instance.i_timelinespeed,
                                                    instance.i_timelineloop, steps);
    // Held while its moments run, so that one deleting it cannot free it under the others.
    if (!steps.empty()) Perform(instance, ind, g_timelines[static_cast<size_t>(ind)].timeline, steps);
}

void TimeLine_AdvanceAll() {
    CRoom* room = World().Current();
    if (!room) return;
    const size_t count = room->r_instance.size();
    // Instances are separate allocations the hardware cannot guess the next of, and most of
    // this phase is waiting for them: the one a few places ahead is asked for early.
    constexpr size_t kAhead = 6;
    // The count taken first keeps instances created by moments out of this pass, and the live size
    // bounds each access because the list may shrink.
    for (size_t i = 0; i < count && i < room->r_instance.size(); ++i) {
        if (i + kAhead < room->r_instance.size()) {
            const CInstance* next = room->r_instance[i + kAhead].get();
            // These calls only hint the processor; they do not change behaviour.
            __builtin_prefetch(&next->i_marked);
            __builtin_prefetch(&next->i_timelineindex);
        }
        CInstance& instance = *room->r_instance[i];
        if (!instance.i_marked) TimeLine_Advance(instance);
    }
}

} // namespace kestrin
