// Maps: key order with duplicates, the two searches (checked against plain scans on maps
// large enough to halve), previous/next, and the stored text.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include "script/ds_map.h"
#include "tests/unit/ds_fixture.h"

using namespace kestrin;
using namespace kestrin::testing;

namespace {

// The fast map and the plain one answer every search for `k` alike.
void SameSearches(const CDS_Map& fast, const DsPlainMap& plain, const RValue& k) {
    ASSERT_EQ(fast.LowerIndex(k), plain.LowerIndex(k));
    ASSERT_EQ(fast.UpperIndex(k), plain.UpperIndex(k));
    ASSERT_EQ(fast.Exists(k), plain.Exists(k));
    ASSERT_EQ(Show(fast.Find(k)), Show(plain.Find(k)));
    ASSERT_EQ(Show(fast.FindPrevious(k)), Show(plain.FindPrevious(k)));
    ASSERT_EQ(Show(fast.FindNext(k)), Show(plain.FindNext(k)));
}

std::string Keys(const CDS_Map& map) {
    std::string out;
    for (size_t i = 0; i < map.Size(); ++i)
        out += (out.empty() ? "" : " ") + Show(map.KeyAt(i)) + "=" + Show(map.ValueAt(i));
    return out;
}

TEST_F(DsTest, MapKeepsKeysInOrderWithDuplicatesBehind) {
    const RValue m = Call("ds_map_create", {});
    Call("ds_map_add", {m, S("b"), R(1)});
    Call("ds_map_add", {m, R(10), R(2)});
    Call("ds_map_add", {m, S("a"), R(3)});
    Call("ds_map_add", {m, R(-5), R(4)});
    Call("ds_map_add", {m, R(10), R(5)});
    const CDS_Map& map = *CDS_Map::Table().Find(0);
    EXPECT_EQ(Keys(map), "-5=4 10=2 10=5 \"a\"=3 \"b\"=1");
    EXPECT_EQ(Real("ds_map_size", {m}), 5);
    EXPECT_EQ(Real("ds_map_find_value", {m, R(10)}), 2); // the first of the equal keys
    EXPECT_EQ(Real("ds_map_exists", {m, S("a")}), 1);
    EXPECT_EQ(Real("ds_map_exists", {m, S("c")}), 0);
    EXPECT_EQ(Text("ds_map_find_value", {m, S("c")}), "0");
    Call("ds_map_replace", {m, R(10), S("r")});
    Call("ds_map_replace", {m, R(11), S("none")}); // no pair is added
    Call("ds_map_delete", {m, R(10)});
    EXPECT_EQ(Keys(map), "-5=4 10=5 \"a\"=3 \"b\"=1");
    Call("ds_map_delete", {m, R(12)});
    EXPECT_EQ(Real("ds_map_size", {m}), 4);
    EXPECT_EQ(Text("ds_map_find_first", {m}), "-5");
    EXPECT_EQ(Text("ds_map_find_last", {m}), "\"b\"");
    Call("ds_map_clear", {m});
    EXPECT_EQ(Text("ds_map_find_first", {m}), "0");
    EXPECT_EQ(Text("ds_map_find_last", {m}), "0");
    EXPECT_EQ(Real("ds_map_empty", {m}), 1);
    EXPECT_TRUE(errors().empty());
}

TEST_F(DsTest, MapPreviousAndNextTable) {
    const RValue m = Call("ds_map_create", {});
    for (double k : {10.0, 20.0, 30.0}) Call("ds_map_add", {m, R(k), R(0)});
    Call("ds_map_add", {m, S("s"), R(0)});
    const struct {
        RValue key;
        const char* previous;
        const char* next;
    } cases[] = {
        {R(5), "0", "10"},  // below all keys
        {R(10), "0", "20"}, // the first key: nothing before it
        {R(15), "10", "20"},     {R(20), "10", "30"},    {R(30), "20", "\"s\""},
        {S("a"), "30", "\"s\""}, {S("t"), "\"s\"", "0"}, // above all keys: the last key
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text("ds_map_find_previous", {m, c.key}), c.previous) << Show(c.key);
        EXPECT_EQ(Text("ds_map_find_next", {m, c.key}), c.next) << Show(c.key);
    }
    const RValue e = Call("ds_map_create", {});
    EXPECT_EQ(Text("ds_map_find_previous", {e, R(1)}), "0");
    EXPECT_EQ(Text("ds_map_find_next", {e, R(1)}), "0");
}

// On maps of distinct, well separated keys the halving searches must agree with scans.
TEST_F(DsTest, MapSearchesAgreeWithScans) {
    std::mt19937 random(11);
    for (int round = 0; round < 100; ++round) {
        CDS_Map map;
        const int n = static_cast<int>(random() % 70);
        for (int i = 0; i < n; ++i) map.Add(R(static_cast<double>(random() % 50)), R(i));
        for (size_t i = 1; i < map.Size(); ++i) ASSERT_LE(CompareValues(map.KeyAt(i - 1), map.KeyAt(i)), 0);
        for (int k = -1; k <= 51; ++k) {
            int64_t lower = -1, upper = -1;
            for (size_t a = 0; a < map.Size(); ++a) {
                if (lower < 0 && map.KeyAt(a).val() >= k) lower = static_cast<int64_t>(a);
                if (map.KeyAt(a).val() <= k) upper = static_cast<int64_t>(a);
            }
            EXPECT_EQ(map.LowerIndex(R(k)), lower) << round << " " << k;
            EXPECT_EQ(map.UpperIndex(R(k)), upper) << round << " " << k;
        }
    }
}

// Keys added equal are found in the order they were added, also past the scan of eight.
TEST_F(DsTest, MapDuplicateKeysInALargeMap) {
    CDS_Map map;
    for (int i = 0; i < 40; ++i) map.Add(R(i % 4), R(i));
    EXPECT_EQ(map.Find(R(2)).val(), 2);
    map.Delete(R(2));
    EXPECT_EQ(map.Find(R(2)).val(), 6);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(map.ValueAt(static_cast<size_t>(i)).val(), 4 * i); // key 0, in order
}

TEST_F(DsTest, MapTextHoldsKeysThenValues) {
    const RValue m = Call("ds_map_create", {});
    EXPECT_EQ(Call("ds_map_write", {m}).str(), "9101000000000000");
    Call("ds_map_add", {m, S("k"), R(2)});
    Call("ds_map_add", {m, R(1), S("v")});
    const std::string expected =
        HexInt(401) + HexInt(2) + HexValue(R(1)) + HexValue(S("k")) + HexValue(S("v")) + HexValue(R(2));
    EXPECT_EQ(expected, "9101000002000000"
                        "00000000000000000000F03F00000000"
                        "01000000000000000000000001000000"
                        "6B"
                        "01000000000000000000000001000000"
                        "76"
                        "00000000000000000000004000000000");
    const RValue text = Call("ds_map_write", {m});
    EXPECT_EQ(text.str(), expected);
    const RValue n = Call("ds_map_create", {});
    Call("ds_map_read", {n, text});
    EXPECT_EQ(Text("ds_map_find_value", {n, S("k")}), "2");
    EXPECT_EQ(Text("ds_map_find_value", {n, R(1)}), "\"v\"");
    // A text whose count needs more values than it holds for the values half is refused.
    CDS_Map map;
    EXPECT_EQ(map.ReadFromString(HexInt(401) + HexInt(2) + HexValue(R(1)) + HexValue(R(2)) + HexValue(R(3))),
              DsReadStatus::Malformed);
    EXPECT_EQ(map.Size(), 0u);
}

template <class Map> std::string Pairs(const Map& map) {
    std::string out;
    for (size_t i = 0; i < map.Size(); ++i) out += Fields(map.KeyAt(i)) + "=" + Fields(map.ValueAt(i)) + " ";
    return out;
}

std::string Hex(const DsValue& v) {
    CStream s;
    v.SaveToStream(s);
    return s.ConvertToString();
}

// The blocked map against the plain arrays, through every operation: keys on a ladder of
// nearly equal reals, texts and NaN, maps that grow over many blocks and shrink again, and
// texts whose keys come in any order (where a search finds what its probes happen to meet).
// Bursts of searches without changes make the map search through its flat index, and the
// changes after them must not be answered from that index.
TEST_F(DsTest, MapMatchesThePlainArrays) {
    std::mt19937 random(31);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto key = [&](double step) {
        const auto pick = random() % 20;
        if (pick == 0) return R(nan);
        if (pick == 1) return RValue(std::string(1, static_cast<char>('a' + random() % 5)));
        return R(static_cast<double>(random() % 700) * step);
    };
    const auto searchesAgree = [&](const CDS_Map& fast, const DsPlainMap& plain, double step, int rounds) {
        for (int i = 0; i < rounds; ++i) {
            const RValue k = key(step);
            ASSERT_EQ(fast.LowerIndex(k), plain.LowerIndex(k));
            ASSERT_EQ(fast.UpperIndex(k), plain.UpperIndex(k));
            ASSERT_EQ(Show(fast.Find(k)), Show(plain.Find(k)));
        }
    };
    for (const double precision : {1e-8, 0.0, 0.4}) {
        SetDsPrecision(precision);
        for (const double step : {1.0, 0.25}) {
            CDS_Map fast;
            DsPlainMap plain;
            for (int op = 0; op < 6000; ++op) {
                const RValue k = key(step);
                const auto pick = random() % 100;
                // Grow to some thousands of pairs, then shrink below a block, then grow again.
                const bool shrinking = op % 3000 > 2000;
                if (pick < (shrinking ? 10u : 45u)) {
                    fast.Add(k, R(op));
                    plain.Add(k, R(op));
                } else if (pick < (shrinking ? 80u : 55u)) {
                    fast.Delete(k);
                    plain.Delete(k);
                } else if (pick < 60) {
                    fast.Replace(k, S("r"));
                    plain.Replace(k, S("r"));
                } else if (pick == 60 && plain.Size() > 0) {
                    // A text of the same pairs with the keys in a random order.
                    std::vector<size_t> order(plain.Size());
                    std::iota(order.begin(), order.end(), size_t{0});
                    std::shuffle(order.begin(), order.end(), random);
                    std::string text = HexInt(401) + HexInt(static_cast<int32_t>(order.size()));
                    for (size_t i : order) text += Hex(plain.KeyAt(i));
                    for (size_t i : order) text += Hex(plain.ValueAt(i));
                    ASSERT_EQ(fast.ReadFromString(text), DsReadStatus::Read);
                    ASSERT_EQ(plain.ReadFromString(text), DsReadStatus::Read);
                }
                ASSERT_EQ(fast.Size(), plain.Size());
                ASSERT_NO_FATAL_FAILURE(SameSearches(fast, plain, k)) << op;
                ASSERT_EQ(Show(fast.FindFirst()), Show(plain.FindFirst())) << op;
                ASSERT_EQ(Show(fast.FindLast()), Show(plain.FindLast())) << op;
                if (op % 500 == 0) {
                    ASSERT_NO_FATAL_FAILURE(searchesAgree(fast, plain, step, 300)) << op;
                }
                if (op % 250 == 0) {
                    ASSERT_EQ(Pairs(fast), Pairs(plain)) << op;
                    ASSERT_EQ(fast.WriteToString(), plain.WriteToString()) << op;
                }
            }
            EXPECT_GT(fast.Pairs().BlockCount(), 1u);
            EXPECT_EQ(Pairs(fast), Pairs(plain));
            CDS_Map copy;
            ASSERT_NO_FATAL_FAILURE(searchesAgree(fast, plain, step, 300));
            copy.Assign(fast);
            EXPECT_EQ(copy.WriteToString(), plain.WriteToString());
            // The copy keeps its own keys when the original changes after lending its index.
            const DsPlainMap before = plain;
            fast.Clear();
            ASSERT_NO_FATAL_FAILURE(searchesAgree(copy, before, step, 300));
        }
    }
}

// Additions with nothing read between them wait and are added together, in one pass when the
// map stays ordered with them. Each batch here (on a map of 0..9 apart by 2, added one by one
// first) has eight or more keys, and all but the first could land elsewhere if the pass were
// taken wrongly: where one key is within the precision of a larger one added earlier, equal
// keys in batch order, NaN, texts and reals mixed, neighbours just inside and outside three
// times the precision.
TEST_F(DsTest, MapBatchedAdditionsLandWhereOneByOneWould) {
    const double e = DsPrecision();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<RValue>> batches = {
        {R(101), R(103), R(105), R(107), R(109), R(111), R(113), R(115), R(-1), S("a"), S("b")},
        {R(100 + 0.8 * e), R(100), R(120), R(121), R(122), R(123), R(124), R(125)},
        {R(130), R(130), R(131), R(130), R(132), R(133), R(134), R(135)},
        {R(140), R(nan), R(141), R(142), R(143), R(144), R(145), R(146)},
        {R(150), R(150 + 3.5 * e), R(151), R(152), R(153), R(154), R(155), R(156)},
        {R(160), R(160 + 2.5 * e), R(161), R(162), R(163), R(164), R(165), R(166)},
        {S("b"), S("a"), S("c"), R(170), R(171), R(172), R(173), R(174), R(-0.0), R(0.0)},
    };
    for (const auto& batch : batches) {
        CDS_Map fast;
        DsPlainMap plain;
        for (int k = 0; k < 10; k += 2) {
            fast.Add(R(k), R(k));
            plain.Add(R(k), R(k));
            ASSERT_EQ(fast.Size(), plain.Size()); // read: added at once
            fast.FindFirst();
        }
        for (size_t i = 0; i < batch.size(); ++i) {
            fast.Add(batch[i], R(static_cast<double>(i)));
            plain.Add(batch[i], R(static_cast<double>(i)));
        }
        EXPECT_EQ(fast.Size(), plain.Size());
        EXPECT_EQ(Pairs(fast), Pairs(plain)) << Show(batch[0]) << " " << Show(batch[1]);
        EXPECT_EQ(fast.WriteToString(), plain.WriteToString());
    }
}

// A batch of whole numbers in a range under twice its size (a map filled by ids or counts)
// is ordered by counting instead of sorting. Batches here repeat keys, mix -0 and 0, land
// among and beside the keys already there, and now and then carry one key that makes the
// range too wide or is no whole number (then the batch is sorted); after each the pairs, the
// text and the searches must match adding one by one. Texts come with them, plain ASCII
// (sorted by their bytes) or not.
TEST_F(DsTest, MapBatchOfWholeNumbersLandsWhereOneByOneWould) {
    std::mt19937 random(5);
    CDS_Map fast;
    DsPlainMap plain;
    for (int round = 0; round < 60; ++round) {
        if (round % 15 == 0) {
            fast.Clear();
            plain.Clear();
        }
        const auto n = static_cast<int>(8 + random() % 500);
        const double base = std::array{0.0, -40.0, 1e6, -4503599627370000.0}[random() % 4] +
                            static_cast<double>(random() % 200);
        for (int i = 0; i < n; ++i) {
            double k = base + static_cast<double>(random() % static_cast<unsigned>(n + n / 2));
            if (k == 0.0 && random() % 2) k = -0.0;
            const auto odd = random() % 1000;
            if (odd == 0) k = base + 4.0 * n; // too wide
            if (odd == 1) k += 0.5;           // no whole number
            fast.Add(R(k), R(i));
            plain.Add(R(k), R(i));
        }
        // Texts in the same batch, now and then one whose UTF-16 order is not its bytes'
        // (U+FF21 sorts after U+1F600 in UTF-16, before it in UTF-8).
        for (int i = 0; i < 8 && round % 3 != 0; ++i) {
            static const char* const kTexts[] = {
                "k", "k10", "k9", "K", "", "\xef\xbc\xa1", "\xf0\x9f\x98\x80"};
            const RValue text = S(kTexts[random() % (round % 3 == 1 ? 5 : 7)]);
            fast.Add(text, R(i));
            plain.Add(text, R(i));
        }
        ASSERT_EQ(Pairs(fast), Pairs(plain)) << round;
        ASSERT_EQ(fast.WriteToString(), plain.WriteToString()) << round;
        for (int i = 0; i < 50; ++i) {
            const double k = base + static_cast<double>(random() % static_cast<unsigned>(2 * n)) - 4;
            ASSERT_NO_FATAL_FAILURE(SameSearches(fast, plain, R(k))) << round;
        }
    }
}

// Maps whose keys mostly stay ordered (DsBlockedPairs::Ordered): there the blocked map
// searches by block and by its key hash instead of halving. Keys are reals (some repeated),
// texts, infinities and -0; in every third phase also NaN and neighbours a little more or
// less than three times the precision apart, which the next phase deletes again. The
// precision changes now and then, texts are read in sorted or shuffled order, and bursts of
// searches make the settled map hash its keys (and find its order again). Every step
// compares all searches with the plain arrays, and both paths must have answered.
TEST_F(DsTest, OrderedMapMatchesThePlainArrays) {
    std::mt19937 random(77);
    const double inf = std::numeric_limits<double>::infinity();
    bool noisy = false;
    std::vector<RValue> noise;
    const auto key = [&]() {
        const auto pick = random() % 200;
        if (pick < 2) return R(pick == 0 ? -0.0 : (random() % 2 ? inf : -inf));
        if (pick < 20) return RValue("k" + std::to_string(random() % 300));
        const double base = static_cast<double>(random() % 3000) * 2;
        if (!noisy || pick > 40) return R(base);
        if (pick == 20) return R(std::numeric_limits<double>::quiet_NaN());
        // Nearly equal neighbours, either side of three times the precision.
        return R(base + DsPrecision() * static_cast<double>(random() % 8) * 0.5);
    };
    const auto searchesAgree = [&](const CDS_Map& fast, const DsPlainMap& plain, int rounds) {
        for (int i = 0; i < rounds; ++i) ASSERT_NO_FATAL_FAILURE(SameSearches(fast, plain, key()));
    };
    int ordered = 0, hits = 0;
    constexpr int kSteps = 12000;
    CDS_Map fast;
    DsPlainMap plain;
    for (int op = 0; op < kSteps; ++op) {
        if (op % 1000 == 0) {
            noisy = op % 3000 == 2000;
            if (!noisy) {
                for (const RValue& k : noise)
                    for (int i = 0; i < 4; ++i) {
                        fast.Delete(k);
                        plain.Delete(k);
                    }
                noise.clear();
                // What the noise left (NaN keys, which match no search, shuffled texts) leaves
                // through a text of the pairs sorted, with only the reals the clean phases
                // make (whole numbers, infinities) and one key of equal ones.
                std::vector<size_t> order(plain.Size());
                std::iota(order.begin(), order.end(), size_t{0});
                std::stable_sort(order.begin(), order.end(), [&](size_t i, size_t j) {
                    const DsValue &x = plain.KeyAt(i), &y = plain.KeyAt(j);
                    if (x.IsReal() != y.IsReal()) return x.IsReal();
                    return x.IsReal() ? x.val() < y.val() : CompareValues(x, y) < 0;
                });
                std::string keys, values;
                int32_t count = 0;
                const DsValue* last = nullptr;
                for (size_t i : order) {
                    const DsValue& k = plain.KeyAt(i);
                    if ((k.IsReal() && k.val() != std::floor(k.val())) ||
                        (last && CompareValues(*last, k) >= 0))
                        continue;
                    keys += Hex(k);
                    values += Hex(plain.ValueAt(i));
                    ++count;
                    last = &k;
                }
                const std::string text = HexInt(401) + HexInt(count) + keys + values;
                ASSERT_EQ(fast.ReadFromString(text), DsReadStatus::Read);
                ASSERT_EQ(plain.ReadFromString(text), DsReadStatus::Read);
            }
        }
        const RValue k = key();
        const auto pick = random() % 1000;
        const bool shrinking = op % 4000 > 3000;
        if (pick < (shrinking ? 100u : 500u)) {
            // Mostly new keys, as maps of ids and names are filled, and some repeats.
            if (!plain.Exists(k) || pick % 20 == 0) {
                fast.Add(k, R(op));
                plain.Add(k, R(op));
                if (noisy) noise.push_back(k);
            }
        } else if (pick < (shrinking ? 900u : 600u)) {
            fast.Delete(k);
            plain.Delete(k);
        } else if (pick < 650) {
            fast.Replace(k, S("r"));
            plain.Replace(k, S("r"));
        } else if (pick < 653) {
            SetDsPrecision(std::array{1e-8, 0.0, 0.4, 1e-8, 3.0}[random() % 5]);
        } else if (pick == 653 && plain.Size() > 0) {
            // The same pairs as a text, in order or (while noisy) shuffled.
            std::vector<size_t> order(plain.Size());
            std::iota(order.begin(), order.end(), size_t{0});
            if (noisy) std::shuffle(order.begin(), order.end(), random);
            std::string text = HexInt(401) + HexInt(static_cast<int32_t>(order.size()));
            for (size_t i : order) text += Hex(plain.KeyAt(i));
            for (size_t i : order) text += Hex(plain.ValueAt(i));
            ASSERT_EQ(fast.ReadFromString(text), DsReadStatus::Read);
            ASSERT_EQ(plain.ReadFromString(text), DsReadStatus::Read);
        } else if (pick == 654) {
            // A copy carries the order it was found with; the original is refilled from it.
            CDS_Map copy;
            copy.Assign(fast);
            fast.Clear();
            fast.Assign(copy);
        } else if (pick < 670) {
            // A batch of additions with no search between them, added in one pass when the
            // map stays ordered with them.
            for (auto n = random() % 400; n > 0; --n) {
                const RValue b = key();
                if (plain.Exists(b) && n % 7 != 0) continue;
                fast.Add(b, R(op));
                plain.Add(b, R(op));
                if (noisy) noise.push_back(b);
            }
        } else if (pick < 700) {
            // A burst of searches without changes: the settled map hashes its keys.
            ASSERT_NO_FATAL_FAILURE(searchesAgree(fast, plain, 200)) << op;
        }
        ordered += fast.Pairs().Ordered() ? 1 : 0;
        hits += fast.Pairs().Ordered() && fast.Pairs().OrderedHit(k) >= 0 ? 1 : 0;
        ASSERT_EQ(fast.Size(), plain.Size());
        ASSERT_NO_FATAL_FAILURE(SameSearches(fast, plain, k)) << op;
        if (op % 500 == 0) {
            ASSERT_EQ(Pairs(fast), Pairs(plain)) << op;
            ASSERT_EQ(fast.WriteToString(), plain.WriteToString()) << op;
        }
    }
    EXPECT_GT(fast.Pairs().BlockCount(), 1u);
    EXPECT_EQ(Pairs(fast), Pairs(plain));
    // Both paths were taken: ordered most of the time, with answers from the hash.
    EXPECT_GT(ordered, kSteps / 3);
    EXPECT_LT(ordered, kSteps);
    EXPECT_GT(hits, kSteps / 100);
}

// Keys that are consecutive whole numbers are found by subtraction instead of the hash. Runs
// of them (from a random first key, across -0 and 0, spanning blocks) are searched for whole
// numbers in and around the run, fractions, numbers within the precision of a key, -0, NaN,
// infinities and texts; then the run is broken (a gap, a fraction, a duplicate, a text) and
// searched again, where the hash answers. Every search must match the plain arrays.
TEST_F(DsTest, MapOfConsecutiveKeysMatchesThePlainArrays) {
    std::mt19937 random(46);
    const double inf = std::numeric_limits<double>::infinity();
    int dense = 0;
    for (int round = 0; round < 40; ++round) {
        SetDsPrecision(std::array{1e-8, 1e-8, 0.2, 3.0}[random() % 4]);
        const double first = std::array{0.0, -0.0, -300.0, 7.0, 4503599627370000.0}[random() % 5];
        const int n = 600 + static_cast<int>(random() % 600);
        CDS_Map fast;
        DsPlainMap plain;
        for (int i = 0; i < n; ++i) {
            const RValue k = R(first + ((i * 7) % n));
            fast.Add(k, R(i));
            plain.Add(k, R(i));
        }
        const auto probe = [&]() {
            const double whole = first + static_cast<double>(static_cast<int>(random() % (n + 20)) - 10);
            switch (random() % 8) {
            case 0:
                return R(whole + 0.5);
            case 1:
                return R(whole + DsPrecision() * 0.5);
            case 2:
                return std::array{R(-0.0), R(std::numeric_limits<double>::quiet_NaN()), R(inf), R(-inf),
                                  S("7")}[random() % 5];
            default:
                return R(whole);
            }
        };
        for (int phase = 0; phase < 2; ++phase) {
            // Enough searches for the settled map to make its flat index.
            for (int i = 0; i < n; ++i) ASSERT_NO_FATAL_FAILURE(SameSearches(fast, plain, probe())) << round;
            dense += fast.Pairs().DenseKeys() ? 1 : 0;
            if (phase == 0 && fast.Pairs().DenseKeys()) {
                // A new precision keeps the index but ends the order: the halving search then
                // reads the run, which holds no keys of its own.
                const double precision = DsPrecision();
                SetDsPrecision(3.0);
                for (int i = 0; i < 200; ++i)
                    ASSERT_NO_FATAL_FAILURE(SameSearches(fast, plain, probe())) << round;
                SetDsPrecision(precision);
            }
            if (phase == 0) {
                const RValue breaker =
                    std::array{R(first + n + 1), R(first + 0.25), R(first + 3), S("t")}[random() % 4];
                fast.Add(breaker, R(-1));
                plain.Add(breaker, R(-1));
                if (random() % 2) {
                    fast.Delete(R(first + 2));
                    plain.Delete(R(first + 2));
                }
            }
        }
        ASSERT_EQ(Pairs(fast), Pairs(plain)) << round;
    }
    SetDsPrecision(1e-8);
    // The runs were found consecutive (not with the precision of 3, or near 2^52), then broken.
    EXPECT_GT(dense, 10);
    EXPECT_LT(dense, 40);
}

} // namespace
