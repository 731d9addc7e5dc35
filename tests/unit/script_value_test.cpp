/*
 * Checks the numeric and value primitives the script runtime builds on. These cover conversions of
 * doubles to 32- and 64-bit integers (rounding ties to even, truncating, saturating, or throwing
 * FloatingPointFault), checked arithmetic and division, and the reference-counted RValue with its
 * stream form. They also cover ordering UTF-8 text by UTF-16 code units. Two randomized tests
 * compare the fast paths with plain reference computations: inline rounding against the library's
 * nearbyint, and the early-exit text comparison against whole UTF-16 conversions. Fixed seeds make
 * any failure reproducible.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/stream.h"
#include "base/numeric.h"
#include "script/value.h"

using namespace kestrin;

// Ties go to even in both signs. 2^52 + 1 is already whole and passes unchanged, while the literal
// 9007199254740993.0 cannot be held by a double and is already 9007199254740992.
TEST(ScriptNumeric, RoundingTiesToEven) {
    const struct {
        double in;
        int64_t out;
    } cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-3.5, -4},
        {0.5, 0},
        {1.5, 2},
        {0.49999999999999994, 0},
        {-0.3, 0},
        {2.4999, 2},
        {4503599627370497.0, 4503599627370497},
        {-4503599627370497.0, -4503599627370497},
        {9007199254740993.0, 9007199254740992},
        {-9223372036854775808.0, std::numeric_limits<int64_t>::min()},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundToInt64(c.in), c.out) << c.in;
    EXPECT_EQ(RoundToInt32(4294967301.0), 5); // low 32 bits
    // 2^31 does not fit in int32 and wraps to its minimum.
    EXPECT_EQ(RoundToInt32(2147483648.0), std::numeric_limits<int32_t>::min());
}

TEST(ScriptNumeric, InvalidConversionsFault) {
    // 9223372036854775808.0 is 2^63, one past the int64 maximum, and -9223372036854777856.0 is the
    // next double below -2^63. Both are out of range, while -2^63 itself converts.
    const double bad[] = {std::nan(""),           INFINITY, -INFINITY, 9223372036854775808.0,
                          -9223372036854777856.0, 1e300};
    for (const double v : bad) {
        EXPECT_THROW((void)RoundToInt64(v), FloatingPointFault) << v;
        EXPECT_THROW((void)TruncToInt64(v), FloatingPointFault) << v;
        EXPECT_THROW((void)FloorToInt64(v), FloatingPointFault) << v;
        EXPECT_THROW((void)CeilToInt64(v), FloatingPointFault) << v;
    }
    // NaN is classed as an invalid operation and carries a fixed message.
    try {
        (void)RoundToInt64(std::nan(""));
    } catch (const FloatingPointFault& fault) {
        EXPECT_EQ(fault.Kind(), FloatingPointFaultKind::InvalidOperation);
        EXPECT_STREQ(fault.what(), "Invalid floating point operation");
    }
}

TEST(ScriptNumeric, TruncatedQuotientKeepsLowBits) {
    EXPECT_EQ(TruncQuotientToInt32(3.9), 3);
    EXPECT_EQ(TruncQuotientToInt32(-3.9), -3);
    // The value is truncated toward zero and then its low 32 bits are kept, so 2^32 + 7.5 gives 7.
    EXPECT_EQ(TruncQuotientToInt32(4294967296.0 + 7.5), 7);
    EXPECT_EQ(TruncQuotientToInt32(2147483648.0), std::numeric_limits<int32_t>::min());
}

TEST(ScriptNumeric, SaturatedConversionsNeverFault) {
    // NaN yields the given fallback, and out-of-range values clamp to the nearest limit.
    EXPECT_EQ(RoundToInt32Saturated(std::nan(""), -1), -1);
    EXPECT_EQ(RoundToInt32Saturated(1e100), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(RoundToInt32Saturated(-INFINITY), std::numeric_limits<int32_t>::min());
    // Saturation does not change the rounding: 2.5 still goes to the even 2.
    EXPECT_EQ(RoundToInt32Saturated(2.5), 2);
    EXPECT_EQ(TruncToInt32Saturated(-2.9), -2);
    EXPECT_EQ(RoundToInt64Saturated(1e300), std::numeric_limits<int64_t>::max());
}

// The inline rounding against the library's nearbyint: halves (ties go to even), the
// edges of the range, zeros, tiny and huge values, infinities and NaN, and random doubles of
// every size.
TEST(ScriptNumeric, InlineRoundingMatchesTheLibrary) {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5,
                                  -0.5,
                                  1.5,
                                  -1.5,
                                  2.5,
                                  -2.5,
                                  0.49999999999999994,
                                  4.9e-324,
                                  -4.9e-324,
                                  2147483647.0,
                                  2147483647.49999997,
                                  2147483647.5,
                                  -2147483648.0,
                                  -2147483648.49999997,
                                  -2147483648.5,
                                  4503599627370495.5,
                                  1e300,
                                  -1e300,
                                  INFINITY,
                                  -INFINITY,
                                  std::nan("")};
    std::mt19937_64 rng(99);
    for (int i = 0; i < 200000; ++i) {
        // Whole numbers in [-4e9, 4e9) reach past the int32 range on both sides. Each one adds a
        // tie at +0.5 and a fraction in [0, 1) built from 53 random bits. Each round also adds a
        // raw 64-bit pattern, which may be NaN, infinite or subnormal.
        const double whole = static_cast<double>(static_cast<int64_t>(rng() % 8000000000ull) - 4000000000ll);
        values.push_back(whole + 0.5);
        values.push_back(whole + std::ldexp(static_cast<double>(rng() >> 11), -53));
        double any;
        const uint64_t bits = rng();
        std::memcpy(&any, &bits, sizeof any);
        values.push_back(any);
    }
    // Both functions get the same fallback of -7, so NaN inputs are compared too.
    for (const double v : values)
        ASSERT_EQ(RoundToInt32Saturated(v, -7), RoundToInt32SaturatedByLibrary(v, -7)) << v;
}

TEST(ScriptNumeric, ArithmeticFaults) {
    // Finite operands whose result becomes infinite or NaN throw.
    EXPECT_THROW(CheckArithmetic(1e308, 1e308, 1e308 * 10), FloatingPointFault);
    EXPECT_THROW(CheckArithmetic(INFINITY, INFINITY, INFINITY - INFINITY), FloatingPointFault);
    // Infinite and NaN operands propagate without a fault.
    EXPECT_EQ(CheckArithmetic(INFINITY, 1, INFINITY), INFINITY);
    EXPECT_TRUE(std::isnan(CheckArithmetic(std::nan(""), 1, std::nan(""))));
    // Division by zero throws, even 0 / 0.
    EXPECT_THROW(CheckedDivide(1, 0), FloatingPointFault);
    EXPECT_THROW(CheckedDivide(0, 0), FloatingPointFault);
    EXPECT_EQ(CheckedDivide(1, 4), 0.25);
}

TEST(ScriptValue, DefaultIsRealZeroAndOtherFieldsRead) {
    RValue v;
    EXPECT_TRUE(v.IsReal());
    EXPECT_EQ(v.val(), 0.0);
    // Reading the other field of a value gives a neutral result: a real's text is empty and a
    // string's number is 0.
    EXPECT_EQ(v.str(), "");
    const RValue s("abc");
    EXPECT_EQ(s.kind(), kKindString);
    EXPECT_EQ(s.val(), 0.0); // a string read as a number is 0
    EXPECT_EQ(RValue(2.5).str(), "");
    EXPECT_TRUE(RValue(std::string_view()).IsString()); // the empty string is still a string
}

TEST(ScriptValue, CopiesShareTextAndBehaveAsIndependentValues) {
    RValue a("hello");
    RValue b = a;
    EXPECT_EQ(a.Text(), b.Text());
    // A copy shares one RText, counting 2 references. SetString detaches b, so a holds its text
    // alone with 1.
    EXPECT_EQ(a.Text()->refs, 2u);
    b.SetString("world");
    EXPECT_EQ(a.str(), "hello");
    EXPECT_EQ(a.Text()->refs, 1u);
    b = a;
    RValue& alias = b;
    b = alias; // self-assignment keeps the text alive
    EXPECT_EQ(b.str(), "hello");
    RValue c = std::move(b);
    EXPECT_EQ(c.str(), "hello");
    // A moved-from value is left as a real.
    EXPECT_TRUE(b.IsReal());
    c = RValue(1.0);
    EXPECT_EQ(a.Text()->refs, 1u);
    // SameAs compares kind and content, so a string never matches a real.
    EXPECT_TRUE(a.SameAs(RValue("hello")));
    EXPECT_FALSE(a.SameAs(RValue(0.0)));
}

TEST(ScriptValue, TextLimitIsAFault) {
    // One byte over kMaxTextBytes throws instead of allocating.
    EXPECT_THROW(RText::Allocate(kMaxTextBytes + 1), TextLimitFault);
}

TEST(ScriptValue, StoredFormRoundTrip) {
    CStream out;
    RValue(-1.25).SaveToStream(out);
    RValue("h\xC3\xA9llo").SaveToStream(out);
    // The same stream is read back from its start.
    out.Seek(0);
    // a starts as a string, which shows that loading replaces the kind.
    RValue a("x"), b;
    a.LoadFromStream(out);
    b.LoadFromStream(out);
    EXPECT_TRUE(a.SameAs(RValue(-1.25)));
    EXPECT_TRUE(b.SameAs(RValue("h\xC3\xA9llo")));
    // The two records use every byte written.
    EXPECT_EQ(out.Remaining(), 0u);
}

TEST(ScriptValue, StoredFormRejectsUnknownKind) {
    CStream out;
    // The kind written first is one the loader does not know, so it throws StreamError.
    out.WriteInteger(7);
    out.WriteReal(0);
    out.WriteString("");
    out.Seek(0);
    RValue v;
    EXPECT_THROW(v.LoadFromStream(out), StreamError);
}

// Ordering is by UTF-16 code units, so uppercase B sorts before a, and a character above the
// surrogate range sorts after one stored as a surrogate pair.
TEST(ScriptText, ComparesByUtf16CodeUnits) {
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"a", "b", -1},
        {"B", "a", -1},
        {"ab", "a", 1},
        {"", "a", -1},
        {"abc", "abc", 0},
        {"abc", "abd", -1},
        {"\xC3\xA9", "\xC3\xA8", 1},             // é > è
        {"\xEF\xBC\xA1", "\xF0\x9F\x98\x80", 1}, // U+FF21 sorts after a surrogate pair in UTF-16
        {"x\xF0\x9F\x98\x80", "x\xF0\x9F\x98\x81", -1},
        {"\xC3", "\xC3\xA9", 1}, // malformed byte reads as U+FFFD
    };
    for (const auto& c : cases) {
        const int r = CompareTextUtf16(c.a, c.b);
        // Only the sign of the result is compared.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

// The comparison decodes only from the first difference (or decides on two ASCII bytes there):
// against comparing the whole UTF-16 conversions, on random texts over ASCII, lead and
// continuation bytes, so that malformed sequences meet the differences.
TEST(ScriptText, ComparisonMatchesTheWholeConversions) {
    std::mt19937 random(9);
    const unsigned char bytes[] = {'a',  'b',  'z',  0x7F, 0x80, 0xA9, 0xBF,
                                   0xC3, 0xDF, 0xE2, 0xEF, 0xF0, 0xF4, 0xFF};
    const auto text = [&](const std::string& prefix) {
        std::string t = prefix;
        for (auto n = random() % 6; n > 0; --n) t += static_cast<char>(bytes[random() % std::size(bytes)]);
        return t;
    };
    for (int i = 0; i < 200000; ++i) {
        // a and b share a random common prefix, so their first difference often falls inside a
        // multi-byte sequence.
        const std::string common = text("");
        const std::string a = text(common), b = text(common);
        const std::u16string ua = Utf8ToUtf16(a), ub = Utf8ToUtf16(b);
        // The expected sign comes from ordering the std::u16string conversions.
        const int expected = ua < ub ? -1 : (ub < ua ? 1 : 0);
        const int r = CompareTextUtf16(a, b);
        ASSERT_EQ((r > 0) - (r < 0), expected) << i;
    }
}

TEST(ScriptText, Utf16Conversions) {
    const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80";
    const std::u16string units = Utf8ToUtf16(text);
    // The text holds one ASCII, one two-byte and one four-byte sequence, which give 1 + 1 + 2 code
    // units.
    EXPECT_EQ(units.size(), 4u);
    EXPECT_EQ(Utf16Length(text), 4u);
    EXPECT_EQ(Utf16ToUtf8(units), text);
    EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx"); // lone surrogate
}
