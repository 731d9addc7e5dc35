// Priority queues: the first of equal extremes wins, removal moves the last pair into the
// gap, and the stored text holds priorities then values.

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "script/ds_priority.h"
#include "tests/unit/ds_fixture.h"

using namespace kestrin;
using namespace kestrin::testing;

namespace {

std::string Pairs(const CDS_Priority& p) {
    std::string out;
    for (size_t i = 0; i < p.i_val.size(); ++i)
        out += (out.empty() ? "" : " ") + Show(p.i_val[i]) + ":" + Show(p.i_priority[i]);
    return out;
}

TEST_F(DsTest, PriorityDeleteMinMovesTheLastPairIntoTheGap) {
    const RValue q = Call("ds_priority_create", {});
    Call("ds_priority_add", {q, S("a"), R(1)});
    Call("ds_priority_add", {q, S("b"), R(0)});
    Call("ds_priority_add", {q, S("c"), R(2)});
    EXPECT_EQ(Text("ds_priority_find_min", {q}), "\"b\"");
    EXPECT_EQ(Text("ds_priority_find_max", {q}), "\"c\"");
    EXPECT_EQ(Text("ds_priority_delete_min", {q}), "\"b\"");
    EXPECT_EQ(Pairs(*CDS_Priority::Table().Find(0)), "\"a\":1 \"c\":2");
    EXPECT_EQ(Text("ds_priority_delete_max", {q}), "\"c\"");
    EXPECT_EQ(Text("ds_priority_delete_max", {q}), "\"a\"");
    EXPECT_EQ(Real("ds_priority_empty", {q}), 1);
    for (const char* name :
         {"ds_priority_delete_min", "ds_priority_find_min", "ds_priority_delete_max", "ds_priority_find_max"})
        EXPECT_EQ(Text(name, {q}), "0") << name;
    EXPECT_TRUE(errors().empty());
}

TEST_F(DsTest, PriorityTiesAndValueOperations) {
    CDS_Priority p;
    p.Add(S("x"), R(5));
    p.Add(S("y"), R(1));
    p.Add(S("z"), R(1.000000001)); // equal to 1 within the precision
    p.Add(S("w"), R(5));
    EXPECT_EQ(Show(p.FindMin()), "\"y\"");
    EXPECT_EQ(Show(p.FindMax()), "\"x\"");
    EXPECT_EQ(p.Find(S("z")).val(), 1.000000001);
    EXPECT_EQ(Show(p.Find(S("none"))), "0");
    p.Change(S("z"), R(0));
    EXPECT_EQ(Show(p.FindMin()), "\"z\"");
    p.Change(S("none"), R(-9));
    p.Delete(S("x")); // the last pair takes its place
    EXPECT_EQ(Pairs(p), "\"w\":5 \"y\":1 \"z\":0");
    p.Delete(S("none"));
    EXPECT_EQ(p.Size(), 3u);
    // Priorities may be strings: above every real.
    p.Add(R(7), S("p"));
    EXPECT_EQ(Show(p.FindMax()), "7");
}

TEST_F(DsTest, PriorityTextHoldsPrioritiesThenValues) {
    const RValue q = Call("ds_priority_create", {});
    EXPECT_EQ(Call("ds_priority_write", {q}).str(), "F501000000000000");
    Call("ds_priority_add", {q, S("v"), R(2)});
    const std::string expected = HexInt(501) + HexInt(1) + HexValue(R(2)) + HexValue(S("v"));
    const RValue text = Call("ds_priority_write", {q});
    EXPECT_EQ(text.str(), expected);
    const RValue r = Call("ds_priority_create", {});
    Call("ds_priority_read", {r, text});
    EXPECT_EQ(Text("ds_priority_find_priority", {r, S("v")}), "2");
}

// The heaps against the scans: random operation sequences on an indexed queue and a
// scanning one, compared after every step. Priorities are mostly distinct reals, with
// repeats, texts, neighbours closer or farther than three times the precision, NaN and
// infinities, so that the index is built, kept up, dropped and built again; the precision
// changes now and then, and texts are read back.
TEST_F(DsTest, PriorityIndexMatchesTheScans) {
    std::mt19937 random(5);
    bool noisy = false;
    std::vector<int> noise; // values added with noisy priorities
    const auto priority = [&]() {
        const auto pick = random() % 400;
        if (pick == 1) return R(random() % 2 ? HUGE_VAL : -HUGE_VAL);
        if (pick < 12) return RValue("p" + std::to_string(random() % 20));
        const double base = static_cast<double>(random() % 5000);
        if (!noisy || pick > 30) return R(base);
        if (pick == 0) return R(std::numeric_limits<double>::quiet_NaN());
        return R(base + DsPrecision() * static_cast<double>(random() % 8) * 0.5);
    };
    CDS_Priority fast;
    CDS_Priority plain(false);
    int value = 0, indexed = 0;
    constexpr int kSteps = 20000;
    for (int op = 0; op < kSteps; ++op) {
        if (op % 1000 == 0) {
            // Every fourth phase is noisy; the next one deletes what it added.
            noisy = op % 4000 == 3000;
            if (!noisy) {
                for (int v : noise) {
                    fast.Delete(R(v));
                    plain.Delete(R(v));
                }
                noise.clear();
            }
        }
        const auto pick = random() % 1000;
        const bool shrinking = op % 5000 > 4000;
        if (pick < (shrinking ? 200u : 450u)) {
            const RValue p = priority();
            fast.Add(R(value), p);
            plain.Add(R(value), p);
            if (noisy) noise.push_back(value);
            ++value;
        } else if (pick < 800) {
            const bool min = pick % 2 == 0;
            ASSERT_EQ(Show(min ? fast.DeleteMin() : fast.DeleteMax()),
                      Show(min ? plain.DeleteMin() : plain.DeleteMax()))
                << op;
        } else if (pick < 900) {
            const RValue v = R(static_cast<double>(random() % static_cast<unsigned>(value + 1)));
            const RValue p = priority();
            fast.Change(v, p);
            plain.Change(v, p);
            if (noisy) noise.push_back(static_cast<int>(v.val()));
        } else if (pick < 950) {
            const RValue v = R(static_cast<double>(random() % static_cast<unsigned>(value + 1)));
            fast.Delete(v);
            plain.Delete(v);
        } else if (pick < 953) {
            SetDsPrecision(std::array{1e-8, 0.0, 0.3, 1e-8, 1e-8}[random() % 5]);
        } else if (pick == 953) {
            const std::string text = plain.WriteToString();
            ASSERT_EQ(fast.ReadFromString(text), DsReadStatus::Read);
            ASSERT_EQ(plain.ReadFromString(text), DsReadStatus::Read);
        } else if (pick == 954) {
            CDS_Priority copy;
            copy.Assign(fast);
            fast.Clear();
            fast.Assign(copy);
        }
        ASSERT_EQ(Show(fast.FindMin()), Show(plain.FindMin())) << op;
        ASSERT_EQ(Show(fast.FindMax()), Show(plain.FindMax())) << op;
        indexed += fast.Indexed() ? 1 : 0;
        if (op % 250 == 0) {
            ASSERT_EQ(fast.WriteToString(), plain.WriteToString()) << op;
        }
    }
    EXPECT_EQ(Pairs(fast), Pairs(plain));
    // Both paths were taken.
    EXPECT_GT(indexed, kSteps / 3);
    EXPECT_LT(indexed, kSteps);
}

} // namespace
