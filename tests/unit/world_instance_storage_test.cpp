// Instance storage: the pool's blocks never overlap and go back to the heap when free, blocks
// of both paths may be freed whichever path is on, and a room's id index and per-object
// lists, rebuilt in place, answer as a plain scan of the room does, through random runs of
// adding, destroying, deactivating and sorting, with the pool on and off.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "tests/unit/world_fixture.h"
#include "world/instance_pool.h"
#include "world/room.h"

namespace kestrin {
namespace {

using testing::ObjectWith;

TEST(InstancePoolTest, RandomUseKeepsBlocksApartAndGivesEmptyChunksBack) {
    constexpr size_t kPayload = 200;
    InstancePool pool(kPayload);
    std::mt19937 random(5);
    struct Block {
        unsigned char* data;
        unsigned char fill;
    };
    std::vector<Block> live;
    auto check = [&](const Block& b) {
        for (size_t k = 0; k < kPayload; ++k)
            if (b.data[k] != b.fill) return false;
        return true;
    };
    for (int round = 0; round < 20000; ++round) {
        // Grows for a while, then shrinks to nothing, with the plain path now and then.
        const bool grow = (round / 2500) % 2 == 0 ? random() % 4 != 0 : random() % 4 == 0;
        if (grow || live.empty()) {
            pool.SetEnabled(random() % 8 != 0);
            const size_t size = random() % 16 == 0 ? kPayload + 8 : kPayload;
            auto* data = static_cast<unsigned char*>(pool.Allocate(size));
            ASSERT_EQ(reinterpret_cast<uintptr_t>(data) % alignof(std::max_align_t), 0u);
            const auto fill = static_cast<unsigned char>(random());
            std::memset(data, fill, kPayload);
            live.push_back({data, fill});
        } else {
            const size_t at = random() % live.size();
            ASSERT_TRUE(check(live[at])) << "round " << round;
            InstancePool::Free(live[at].data);
            live[at] = live.back();
            live.pop_back();
        }
    }
    for (const Block& b : live) ASSERT_TRUE(check(b));
    for (const Block& b : live) InstancePool::Free(b.data);
    EXPECT_EQ(pool.Count().live, 0u);
    EXPECT_LE(pool.Count().chunks, 1u); // the spare
}

class InstanceStorageTest : public testing::WorldTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        was_ = InstancePoolEnabled();
        SetInstancePoolEnabled(GetParam());
    }
    void TearDown() override {
        SetInstancePoolEnabled(was_);
        WorldTest::TearDown();
    }
    bool was_ = true;
};

// What FindInstance and the per-object lists mean, by walking the room.
const CInstance* ScanForId(const CRoom& room, int32_t id) {
    for (const auto& i : room.r_instance)
        if (i->i_id == id && !i->i_marked) return i.get();
    return nullptr;
}

int32_t ScanCount(const CRoom& room, int32_t object, const std::vector<int32_t>& parents) {
    int32_t n = 0;
    for (const auto& i : room.r_instance)
        for (int32_t o = i->i_objectindex; o >= 0; o = parents[static_cast<size_t>(o)])
            if (o == object) {
                ++n;
                break;
            }
    return n;
}

TEST_P(InstanceStorageTest, RandomRoomsAnswerAsAScanDoes) {
    const int32_t base = AddObject("base", ObjectWith({}));
    const int32_t mid = AddObject("mid", ObjectWith({}, base));
    const int32_t other = AddObject("other", ObjectWith({}));
    const std::vector<int32_t> parents = {-1, base, -1};
    ASSERT_EQ(mid, 1);
    constexpr int32_t kIds = 300;
    const size_t pooledBefore = InstancePoolUse().live;
    std::mt19937 random(GetParam() ? 11 : 12);
    for (int trial = 0; trial < 6; ++trial) {
        CRoom room;
        for (int op = 0; op < 1500; ++op) {
            const int32_t id = kFirstInstanceId + static_cast<int32_t>(random() % kIds);
            switch (random() % 8) {
            case 0:
            case 1:
            case 2:
                // An id is taken again only by an instance that replaces a destroyed one, as
                // when an instance changes object.
                if (!ScanForId(room, id) &&
                    std::none_of(room.r_instance_deact.begin(), room.r_instance_deact.end(),
                                 [&](const auto& i) { return i->i_id == id; }))
                    room.AddInstanceWithId(static_cast<double>(random() % 100), 0, id,
                                           static_cast<int32_t>(random() % 4) - 1);
                break;
            case 3:
                if (room.r_numb() > 0) room.r_instance[random() % room.r_instance.size()]->i_marked = true;
                break;
            case 4:
                room.RemoveMarked();
                break;
            case 5:
                for (auto& i : room.r_instance) i->i_depth = static_cast<double>(random() % 5);
                room.SortInstances();
                break;
            case 6:
                if (room.r_numb() > 0)
                    room.r_instance[random() % room.r_instance.size()]->i_deactivated = true;
                if (room.r_numb_deact() > 0 && random() % 2)
                    room.r_instance_deact[random() % room.r_instance_deact.size()]->i_deactivated = false;
                room.UpdateActive();
                break;
            default:
                if (random() % 20 == 0) room.ClearInstances();
                break;
            }
            for (int32_t probe = kFirstInstanceId - 1; probe <= kFirstInstanceId + kIds; ++probe)
                ASSERT_EQ(room.FindInstance(probe), ScanForId(room, probe)) << "op " << op << " id " << probe;
            for (int32_t object : {base, mid, other})
                ASSERT_EQ(room.Obj_Number_Recursive(object), ScanCount(room, object, parents)) << "op " << op;
        }
    }
    EXPECT_EQ(InstancePoolUse().live, pooledBefore);
}

// The id index keeps neighbouring ids in neighbouring slots; ids in strides of powers of two
// (a table's length apart among them), at the ends of the range and in runs are all found, and
// ids that are not there are not.
TEST_P(InstanceStorageTest, IdsInStridesAndAtTheEndsAreFound) {
    for (int32_t stride : {1, 2, 16, 1024, 32768, 65536, 1 << 20}) {
        CRoom room;
        std::vector<int32_t> ids;
        for (int32_t k = 0; k < 700; ++k) ids.push_back(kFirstInstanceId + k * stride);
        for (int32_t k = 0; k < 20; ++k) ids.push_back(INT32_MAX - k);
        for (int32_t id : ids) room.AddInstanceWithId(0, 0, id, -1);
        for (int32_t id : ids) ASSERT_EQ(room.FindInstance(id), ScanForId(room, id)) << "stride " << stride;
        for (int32_t id : ids) ASSERT_NE(room.FindInstance(id), nullptr) << "stride " << stride << " id " << id;
        for (int32_t k = 0; k < 700; ++k) {
            const int32_t absent = kFirstInstanceId - 1 - k * stride;
            ASSERT_EQ(room.FindInstance(absent), nullptr) << "stride " << stride;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PoolOnAndOff, InstanceStorageTest, ::testing::Bool());

} // namespace
} // namespace kestrin
