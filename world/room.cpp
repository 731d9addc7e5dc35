/*
 * Holds a room's settings, background layers, views, tiles, and its active and deactivated
 * instances, and keeps derived lookups over the active ones: an id hash index, per-object lists
 * and per-ancestor lists. Assign and AppendInstance add instances to those lookups, and anything
 * that removes or reorders active instances calls RebuildLists, which clears and refills them. New
 * instance and tile ids come from runner-wide counters in LastIds. The ListChanges counters are
 * bumped on each rebuild, on room destruction and on each reorder. r_lasttile caches a tile index
 * and is reset by every step that removes or moves tiles.
 */
#include "world/room.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "base/stream.h"
#include "world/object.h"

namespace kestrin {

namespace {

// The hook starts null; while it is unset, BackgroundSizeOf answers false and stretched layers
// keep their scale.
BackgroundSizeHook& BackgroundSize() {
    static BackgroundSizeHook hook = nullptr;
    return hook;
}

// blend_alpha packs the blend colour into its low 24 bits and the alpha into its top 8. Example:
// 0x80FFFFFF gives blend 0xFFFFFF and alpha 128/255, about 0.502.
int32_t StoredBlend(uint32_t blendAlpha) {
    return static_cast<int32_t>(blendAlpha & 0xFFFFFFu);
}
double StoredAlpha(uint32_t blendAlpha) {
    return static_cast<double>(blendAlpha >> 24) / 255.0;
}

} // namespace

// Instance and tile ids are drawn from these shared counters, so they keep rising from room to
// room.
WorldIds& LastIds() {
    static WorldIds ids;
    return ids;
}

void SetBackgroundSizeHook(BackgroundSizeHook hook) {
    BackgroundSize() = hook;
}

bool BackgroundSizeOf(int32_t background, int32_t& width, int32_t& height) {
    // Answers false when no hook is set or when the hook answers false; with no hook, width and
    // height are left untouched.
    return BackgroundSize() && BackgroundSize()(background, width, height);
}

// The counters only rise: StartLists and ~CRoom add to rebuilt, and SortInstances adds to
// reordered.
RoomListChanges& ListChanges() {
    static RoomListChanges changes;
    return changes;
}

namespace {

// Freeing a room of thousands of instances walks memory that has left the caches: each
// instance, then its variables. Asking for the instances a few places ahead, and for their
// variables once they are there, overlaps those misses instead of waiting on each in turn.
// The order is the list's, as destroying the vector would free them.
void FreeInstances(std::vector<std::unique_ptr<CInstance>>& list) {
    // Three prefetch distances, one per stage. While instance n is freed, instance n+8 is
    // requested, then the variable block of n+4, then the texts and rows of n+2. Each stage
    // therefore reads memory that an earlier step already asked for.
    constexpr size_t kAhead = 8;
    const size_t count = list.size();
    for (size_t n = 0; n < count; ++n) {
        if (n + kAhead < count) {
            // The destructor reads the variables at the front and the creation code at the back.
            const CInstance* ahead = list[n + kAhead].get();
            __builtin_prefetch(ahead);
            __builtin_prefetch(&ahead->i_initcode);
        }
        if (n + kAhead / 2 < count) {
            // Reading i_vars of n+4 touches an instance that was prefetched four steps earlier.
            const auto& variables = list[n + kAhead / 2]->i_vars.Variables();
            if (!variables.empty()) __builtin_prefetch(variables.data());
        }
        if (n + kAhead / 4 < count) {
            // Then the texts and array rows the variables hold.
            for (const RVariable& v : list[n + kAhead / 4]->i_vars.Variables()) {
                if (const RText* text = v.simplevalue.Text()) __builtin_prefetch(text);
                if (!v.value.empty()) __builtin_prefetch(v.value.data());
            }
        }
        // reset frees the instances in list order; the clear afterwards only drops the emptied
        // pointers.
        list[n].reset();
    }
    list.clear();
}

} // namespace

CRoom::~CRoom() {
    ++ListChanges().rebuilt;
    // The large blocks go first: the general heap tidies its small free blocks whenever a
    // large one is freed, and would otherwise do so with every block of the instances.
    by_id_.Release();
    // Assigning {} frees the per-object lists' blocks outright, whereas StartLists only empties
    // them.
    obj_instance_ = {};
    obj_instance_recursive_ = {};
    FreeInstances(r_instance);
    FreeInstances(r_instance_deact);
}

void CRoom::Clear() {
    r_caption.clear();
    r_speed = 30;
    r_width = 640;
    r_height = 480;
    r_persistent = false;
    r_color = 12632256;
    r_showcolor = true;
    r_background.fill(CBack());
    r_enableviews = false;
    r_clearViewBackground = true;
    r_view.fill(CView());
    r_code.clear();
    // ClearInstances also resets the id index and the lists to empty.
    ClearInstances();
    // Deactivated instances are in none of the lists, so they are simply dropped.
    r_instance_deact.clear();
    ClearTiles();
}

void CRoom::Assign(const CRoom& other) {
    // Without this guard, copy() would clear the source's vectors before reading them.
    if (this == &other) return;
    r_caption = other.r_caption;
    r_speed = other.r_speed;
    r_width = other.r_width;
    r_height = other.r_height;
    r_persistent = other.r_persistent;
    r_color = other.r_color;
    r_showcolor = other.r_showcolor;
    r_background = other.r_background;
    r_enableviews = other.r_enableviews;
    r_clearViewBackground = other.r_clearViewBackground;
    r_view = other.r_view;
    r_code = other.r_code;
    auto copy = [](const std::vector<std::unique_ptr<CInstance>>& from,
                   std::vector<std::unique_ptr<CInstance>>& to) {
        to.clear();
        to.reserve(from.size());
        for (const auto& instance : from) {
            // Each instance is deep-copied through CInstance::Assign, so the two rooms share no
            // instances. Deactivated copies stay outside the lists and the id index.
            auto clone = std::make_unique<CInstance>();
            clone->Assign(*instance);
            to.push_back(std::move(clone));
        }
    };
    copy(other.r_instance, r_instance);
    copy(other.r_instance_deact, r_instance_deact);
    r_tile = other.r_tile;
    r_lasttile = other.r_lasttile;
    // The lists are rebuilt from this room's own instances, because the copied pointers must not
    // refer to the other room.
    RebuildLists();
}

void CRoom::Assign(const RoomRecord& r) {
    Clear();
    r_caption = r.caption;
    r_width = r.width;
    r_height = r.height;
    r_speed = r.speed;
    r_persistent = r.persistent;
    r_color = r.colour;
    // Bit 0 of flags shows the room colour, and a set bit 1 turns off clearing of the view
    // background.
    r_showcolor = (r.flags & 1) != 0;
    r_clearViewBackground = (r.flags & 2) == 0;
    r_code = r.code;
    // Only as many layers as both sides hold are copied; extra stored layers are ignored, and
    // missing ones keep the defaults from Clear.
    for (size_t n = 0; n < r_background.size() && n < r.layers.size(); ++n) {
        const RoomRecord::Layer& l = r.layers[n];
        CBack& b = r_background[n];
        b.visible = l.visible;
        b.foreground = l.foreground;
        b.index = l.index;
        b.x = l.x;
        b.y = l.y;
        b.htiled = l.htiled;
        b.vtiled = l.vtiled;
        b.hspeed = l.hspeed;
        b.vspeed = l.vspeed;
        int32_t w = 0, h = 0;
        // A stretched layer is scaled to the room size. Example: a 320x240 background in a 640x480
        // room gets scale 2 on both axes. With no hook, a failing hook or a zero size, that axis
        // keeps the scale set by Clear.
        if (l.stretch && BackgroundSize() && BackgroundSize()(l.index, w, h)) {
            if (w > 0) b.xscale = static_cast<double>(r.width) / w;
            if (h > 0) b.yscale = static_cast<double>(r.height) / h;
        }
    }
    r_enableviews = r.enable_views;
    for (size_t n = 0; n < r_view.size() && n < r.views.size(); ++n) {
        const RoomRecord::View& v = r.views[n];
        CView& view = r_view[n];
        // Only the stored view fields are copied, through the base part; CView's other members
        // keep their defaults.
        static_cast<RoomRecord::View&>(view) = v;
    }
    r_instance.reserve(r.instances.size());
    for (const RoomRecord::Instance& stored : r.instances) {
        auto instance = std::make_unique<CInstance>();
        // Stored ids are used as they are; LastIds is not advanced here.
        instance->Create(stored.x, stored.y, stored.id, stored.object);
        instance->i_initcode = stored.code;
        instance->i_imagescalex = stored.xscale;
        instance->i_imagescaley = stored.yscale;
        instance->i_imageblend = static_cast<uint32_t>(StoredBlend(stored.blend_alpha));
        instance->i_imagealpha = StoredAlpha(stored.blend_alpha);
        instance->i_imageangle = stored.angle;
        // The box is computed only after every field above has been set.
        instance->Compute_BoundingBox();
        r_instance.push_back(std::move(instance));
    }
    r_tile.reserve(r.tiles.size());
    for (const RoomRecord::Tile& stored : r.tiles) {
        RTile& t = r_tile.emplace_back();
        t.x = stored.x;
        t.y = stored.y;
        t.index = stored.background;
        t.xo = stored.xo;
        t.yo = stored.yo;
        t.w = stored.w;
        t.h = stored.h;
        t.depth = stored.depth;
        t.id = stored.id;
        t.xscale = stored.xscale;
        t.yscale = stored.yscale;
        t.blend = StoredBlend(stored.blend_alpha);
        t.alpha = StoredAlpha(stored.blend_alpha);
    }
    // The lists and index are built once, after all instances exist.
    RebuildLists();
}

bool CRoom::LoadFromStream(CStream& in) {
    RoomRecord record;
    // A RunnerFault thrown while reading becomes false, and the room is unchanged, because Assign
    // runs only after a complete read.
    try {
        if (!record.LoadFromStream(in)) return false;
    } catch (const RunnerFault&) {
        return false;
    }
    Assign(record);
    return true;
}

// ---- Instances ----

CInstance* CRoom::AddInstance(double x, double y, int32_t objectind) {
    int32_t& last = LastIds().last_instance;
    // Once the counter reaches INT32_MAX, no instance is made and null is answered, so ids never
    // wrap to negative.
    if (last == std::numeric_limits<int32_t>::max()) return nullptr;
    return AddInstanceWithId(x, y, ++last, objectind);
}

CInstance* CRoom::AddInstanceWithId(double x, double y, int32_t id, int32_t objectind) {
    auto instance = std::make_unique<CInstance>();
    instance->Create(x, y, id, objectind);
    return AppendInstance(std::move(instance));
}

CInstance* CRoom::AppendInstance(std::unique_ptr<CInstance> instance) {
    CInstance* added = instance.get();
    r_instance.push_back(std::move(instance));
    // Appending needs no rebuild: the new instance goes at the end of each list it belongs to.
    AddToLists(added);
    return added;
}

void CRoom::ClearInstances() {
    r_instance.clear();
    RebuildLists();
}

void CRoom::IdIndex::Resize(size_t capacity) {
    // Resize rehashes each live entry into a fresh table. The capacity must be a power of two for
    // the mask in Set and for shift_; for example, 64 entries give shift 26.
    std::vector<Entry> old = std::move(entries_);
    entries_.assign(capacity, Entry());
    shift_ = 32 - static_cast<uint32_t>(std::countr_zero(capacity));
    used_ = 0;
    for (const Entry& e : old)
        if (e.instance) Set(e.id, e.instance);
}

void CRoom::IdIndex::Reset(size_t expected) {
    // The smallest power of two that is at least 16 and at least twice expected; for example,
    // expected 100 gives 256.
    size_t capacity = 16;
    while (capacity < expected * 2) capacity *= 2;
    // A table far larger than needed (the room emptied) is given back.
    if (entries_.size() < capacity || entries_.size() > capacity * 4) {
        entries_.clear();
        Resize(capacity);
    } else if (used_ > 0) {
        std::fill(entries_.begin(), entries_.end(), Entry());
        used_ = 0;
    }
}

void CRoom::IdIndex::Set(int32_t id, CInstance* instance) {
    // Load stays at most half: with 16 entries, the call made while 8 are used doubles the table
    // to 32 first. This happens even when the id is already present.
    if ((used_ + 1) * 2 > entries_.size()) Resize(entries_.empty() ? 16 : entries_.size() * 2);
    const size_t mask = entries_.size() - 1;
    size_t i = Slot(id);
    while (entries_[i].instance && entries_[i].id != id) i = (i + 1) & mask;
    // used_ counts only newly filled slots, not overwrites.
    if (!entries_[i].instance) ++used_;
    entries_[i] = {id, instance};
}

void CRoom::AddToLists(CInstance* instance) {
    by_id_.Set(instance->i_id, instance);
    // Order numbers follow the calls to AddToLists and restart at 0 with each StartLists.
    instance->i_listorder = next_list_order_++;
    instance->i_listobject = -1;
    instance->i_listpos = -1;
    const CObjectTable& objects = Objects();
    int32_t objind = instance->i_objectindex;
    // An instance whose object does not exist enters only the id index, and its list fields stay
    // -1.
    if (!objects.Exists(objind)) return;
    const auto need = static_cast<size_t>(objects.Count());
    // Both list tables grow to the object count when needed, so an index from a newer object still
    // fits.
    if (obj_instance_.size() < need) {
        obj_instance_.resize(need);
        obj_instance_recursive_.resize(need);
    }
    auto& own = obj_instance_[static_cast<size_t>(objind)];
    instance->i_listobject = objind;
    // i_listpos is the instance's position in its own object's list.
    instance->i_listpos = static_cast<int32_t>(own.size());
    own.push_back(instance);
    // A parent cycle brings the walk back to a list that already ends with this instance.
    while (objind >= 0) {
        auto& list = obj_instance_recursive_[static_cast<size_t>(objind)];
        // Example cycle: object 3 has parent 5 and 5 has parent 3. The walk adds to 3 and then 5,
        // reaches 3 again and stops, because 3's list already ends with this instance.
        if (!list.empty() && list.back() == instance) break;
        list.push_back(instance);
        objind = objects.ParentOf(objind);
    }
}

void CRoom::RebuildLists() {
    StartLists(r_instance.size());
    for (const auto& instance : r_instance) AddToLists(instance.get());
}

void CRoom::StartLists(size_t expected) {
    // The lists keep their blocks: a rebuild follows every destroy and refills them at once.
    for (auto& list : obj_instance_) list.clear();
    for (auto& list : obj_instance_recursive_) list.clear();
    by_id_.Reset(expected);
    next_list_order_ = 0;
    // rebuilt is bumped on every rebuild, including one that ends with the same contents.
    ++ListChanges().rebuilt;
}

int32_t CRoom::Obj_Number_Recursive(int32_t objind) const {
    const auto* list = ListOf(obj_instance_recursive_, objind);
    return list ? static_cast<int32_t>(list->size()) : 0;
}

CInstance* CRoom::Obj_Instance_Recursive(int32_t objind, int32_t numb) const {
    const auto* list = ListOf(obj_instance_recursive_, objind);
    return list && numb >= 0 && static_cast<size_t>(numb) < list->size() ? (*list)[static_cast<size_t>(numb)]
                                                                         : nullptr;
}

size_t CRoom::ObjectInstanceCount(int32_t object) const {
    return static_cast<size_t>(Obj_Number_Recursive(object));
}

CScriptInstance* CRoom::ObjectInstanceAt(int32_t object, size_t position) const {
    // Positions above INT32_MAX answer null instead of wrapping in the cast below.
    if (position > static_cast<size_t>(INT32_MAX)) return nullptr;
    return Obj_Instance_Recursive(object, static_cast<int32_t>(position));
}

CScriptInstance* CRoom::FindInstance(int32_t id) const {
    CInstance* found = by_id_.Find(id);
    if (found && !found->i_marked) return found;
    // Ids repeat briefly while an instance changes object (the old one is marked); the
    // index holds the newest, so a marked hit falls back to the list.
    if (!found) return nullptr;
    // The scan answers the first unmarked instance with that id, in list order.
    for (const auto& instance : r_instance)
        if (instance->i_id == id && !instance->i_marked) return instance.get();
    return nullptr;
}

void CRoom::SortInstances() {
    bool sorted = true;
    // A pass checks for falling depth order; an already sorted list returns without moving
    // anything or bumping reordered.
    for (size_t i = 1; i < r_instance.size() && sorted; ++i)
        sorted = !(r_instance[i]->i_depth > r_instance[i - 1]->i_depth);
    if (sorted) return;
    ++ListChanges().reordered;
    // A stable insertion sort with higher depths first. Example: depths 0, 10, 10 become 10, 10,
    // 0, with the two 10s in their old order.
    for (size_t i = 1; i < r_instance.size(); ++i) {
        auto moving = std::move(r_instance[i]);
        size_t j = i;
        for (; j > 0 && r_instance[j - 1]->i_depth < moving->i_depth; --j)
            r_instance[j] = std::move(r_instance[j - 1]);
        r_instance[j] = std::move(moving);
    }
}

void CRoom::RemoveMarked() {
    const size_t before = r_instance.size();
    // Marked instances are freed here, and the lists are rebuilt only if some were removed, since
    // the lists would otherwise keep pointers to freed instances.
    std::erase_if(r_instance, [](const std::unique_ptr<CInstance>& i) { return i->i_marked; });
    if (r_instance.size() != before) RebuildLists();
}

void CRoom::UpdateActive() {
    std::vector<std::unique_ptr<CInstance>> stay;
    // First, instances no longer flagged move from the deactivated list to the end of r_instance.
    // Then instances now flagged leave r_instance, and each group keeps its relative order.
    for (auto& instance : r_instance_deact) {
        if (instance->i_deactivated)
            stay.push_back(std::move(instance));
        else
            r_instance.push_back(std::move(instance));
    }
    r_instance_deact = std::move(stay);
    std::vector<std::unique_ptr<CInstance>> active;
    for (auto& instance : r_instance) {
        if (instance->i_deactivated)
            r_instance_deact.push_back(std::move(instance));
        else
            active.push_back(std::move(instance));
    }
    r_instance = std::move(active);
    // The lists are rebuilt every time, even when no instance moved.
    RebuildLists();
}

void CRoom::ScrollBackground() {
    for (CBack& b : r_background) {
        // Each call moves every layer by one step of its speed.
        b.x += b.hspeed;
        b.y += b.vspeed;
    }
}

// ---- Tiles ----

int32_t CRoom::AddTile(const RTile& tile) {
    // Tile ids, too, never wrap to negative ones; once all are taken no tile is added.
    int32_t& last = LastIds().last_tile;
    if (last == std::numeric_limits<int32_t>::max()) return -1;
    RTile& added = r_tile.emplace_back(tile);
    added.id = ++last;
    // r_lasttile caches the new tile, whose index is also the answer.
    r_lasttile = r_tnumb() - 1;
    return r_lasttile;
}

void CRoom::ClearTiles() {
    r_tile.clear();
    r_lasttile = -1;
}

void CRoom::DeleteTile(int32_t ind) {
    if (ind < 0 || ind >= r_tnumb()) return;
    r_tile.erase(r_tile.begin() + ind);
    // Erasing shifts later tiles, so the cached index is dropped.
    r_lasttile = -1;
}

int32_t CRoom::FindTile(int32_t id) {
    // The cached index is tried first. A miss scans from the start and caches the found index, so
    // repeated lookups of one id cost nothing.
    if (r_lasttile >= 0 && r_lasttile < r_tnumb() && r_tile[static_cast<size_t>(r_lasttile)].id == id)
        return r_lasttile;
    for (int32_t i = 0; i < r_tnumb(); ++i)
        if (r_tile[static_cast<size_t>(i)].id == id) return r_lasttile = i;
    return -1;
}

namespace {

bool Under(const RTile& t, double x, double y, bool inclusive) {
    const double right = t.x + t.w * t.xscale, bottom = t.y + t.h * t.yscale;
    // Inclusive counts the right and bottom edges. Example: for a tile at x 0 with w 16 and scale
    // 1, x 16 is under it only when inclusive.
    if (inclusive) return t.x <= x && x <= right && t.y <= y && y <= bottom;
    return t.x <= x && x < right && t.y <= y && y < bottom;
}

} // namespace

int32_t CRoom::FindTileAt(double x, double y, bool foreground) const {
    for (int32_t i = 0; i < r_tnumb(); ++i) {
        const RTile& t = r_tile[static_cast<size_t>(i)];
        // Foreground means depth below 0, and background means depth 0 or more.
        if ((foreground ? t.depth < 0 : t.depth >= 0) && Under(t, x, y, false)) return i;
    }
    return -1;
}

void CRoom::DeleteTilesAt(double x, double y, bool foreground) {
    std::erase_if(r_tile, [&](const RTile& t) {
        // Unlike FindTileAt, depth 0 counts as both foreground and background here, and the edges
        // are inclusive.
        return (foreground ? t.depth <= 0 : t.depth >= 0) && Under(t, x, y, true);
    });
    r_lasttile = -1;
}

void CRoom::SortTiles() {
    // Insertion keeps equal depths in order and never trusts a comparison with NaN.
    for (size_t i = 1; i < r_tile.size(); ++i) {
        RTile moving = r_tile[i];
        size_t j = i;
        // Higher depths move ahead of lower ones, and equal depths keep their order.
        for (; j > 0 && r_tile[j - 1].depth < moving.depth; --j) r_tile[j] = r_tile[j - 1];
        r_tile[j] = moving;
    }
    r_lasttile = -1;
}

void CRoom::HideTilesDepth(double depth) {
    for (RTile& t : r_tile)
        if (t.depth == depth) t.visible = false;
}

void CRoom::ShowTilesDepth(double depth) {
    for (RTile& t : r_tile)
        if (t.depth == depth) t.visible = true;
}

void CRoom::DeleteTilesDepth(double depth) {
    std::erase_if(r_tile, [&](const RTile& t) { return t.depth == depth; });
    r_lasttile = -1;
}

void CRoom::ShiftTilesDepth(double depth, double x, double y) {
    for (RTile& t : r_tile)
        if (t.depth == depth) {
            t.x += x;
            t.y += y;
        }
}

int32_t CRoom::FindTileAtDepth(double depth, double x, double y) const {
    for (int32_t i = 0; i < r_tnumb(); ++i) {
        const RTile& t = r_tile[static_cast<size_t>(i)];
        if (t.depth == depth && Under(t, x, y, false)) return i;
    }
    return -1;
}

void CRoom::DeleteTilesAtDepth(double depth, double x, double y) {
    std::erase_if(r_tile, [&](const RTile& t) { return t.depth == depth && Under(t, x, y, false); });
    r_lasttile = -1;
}

void CRoom::ChangeTilesDepth(double olddepth, double newdepth) {
    for (RTile& t : r_tile)
        if (t.depth == olddepth) t.depth = newdepth;
}

} // namespace kestrin
