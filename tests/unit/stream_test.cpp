/*
 * Tests CStream, the little-endian byte stream that records are written to: primitive values round
 * trip, reads past the end throw StreamError, counts are checked against the bytes left, and
 * sub-streams are stored plain, deflated or scrambled. It also covers hex text, encryption of a
 * byte range and bitmaps stored behind a presence flag. The last tests check that a reused
 * CInflater keeps each stream's bytes and output limit apart, and that its fast Inflate agrees
 * with InflateReference on randomised zlib streams.
 */
#include <gtest/gtest.h>

#include <random>

#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include <zlib.h>

#include "base/bitmap32.h"
#include "base/stream.h"

using namespace kestrin;

namespace {
// Seeks back to 0 after writing so the first read returns the first word.
CStream FromWords(std::initializer_list<int32_t> words) {
    CStream s;
    for (int32_t w : words) s.WriteInteger(w);
    s.Seek(0);
    return s;
}
} // namespace

TEST(Stream, PrimitivesRoundTrip) {
    CStream s;
    s.WriteInteger(std::numeric_limits<int32_t>::min());
    s.WriteInteger(-1);
    s.WriteReal(-0.0);
    s.WriteReal(1e300);
    s.WriteReal(std::numeric_limits<double>::infinity());
    s.WriteBoolean(true);
    s.WriteBoolean(false);
    s.WriteString("");
    s.WriteString("h\xC3\xA9llo \xE2\x82\xAC");
    s.Seek(0);
    EXPECT_EQ(s.ReadInteger(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(s.ReadInteger(), -1);
    double z = s.ReadReal();
    // signbit is needed because -0.0 == 0.0 holds, so equality alone could not tell them apart.
    EXPECT_TRUE(z == 0.0 && std::signbit(z));
    EXPECT_EQ(s.ReadReal(), 1e300);
    EXPECT_EQ(s.ReadReal(), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(s.ReadBoolean());
    EXPECT_FALSE(s.ReadBoolean());
    EXPECT_EQ(s.ReadString(), "");
    EXPECT_EQ(s.ReadString(), "h\xC3\xA9llo \xE2\x82\xAC");
    EXPECT_TRUE(s.AtEnd());
}

TEST(Stream, LittleEndianLayout) {
    CStream s;
    s.WriteInteger(0x01020304);
    s.WriteString("ab");
    // The integer's lowest byte comes first; a string is its length as a 4-byte integer, here 2,
    // then its bytes with no terminator.
    EXPECT_EQ(s.Bytes(), (std::vector<uint8_t>{4, 3, 2, 1, 2, 0, 0, 0, 'a', 'b'}));
}

TEST(Stream, BooleansAreTrueOnlyAboveZero) {
    // 2 and 1 read as true; -1 and 0 as false.
    CStream s = FromWords({2, -1, 0, 1});
    EXPECT_TRUE(s.ReadBoolean());
    EXPECT_FALSE(s.ReadBoolean());
    EXPECT_FALSE(s.ReadBoolean());
    EXPECT_TRUE(s.ReadBoolean());
}

TEST(Stream, EmptyAndNegativeStringLengthsConsumeOnlyTheCount) {
    CStream s = FromWords({0, -7, 42});
    EXPECT_EQ(s.ReadString(), "");
    EXPECT_EQ(s.ReadString(), "");
    // Two 4-byte counts give position 8, and no string bytes are read for either, so 42 comes
    // next.
    EXPECT_EQ(s.Position(), 8u);
    EXPECT_EQ(s.ReadInteger(), 42);
}

TEST(Stream, MalformedUtf8BecomesReplacementCharacters) {
    EXPECT_EQ(SanitizeUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    // Each byte of a sequence that cannot be completed becomes its own replacement, two here and
    // three on the next line.
    EXPECT_EQ(SanitizeUtf8("\xE2\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // cut short
    EXPECT_EQ(SanitizeUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
    // A well-formed four-byte sequence passes through unchanged.
    EXPECT_EQ(SanitizeUtf8("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
}

TEST(Stream, ReadsPastTheEndThrow) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        void (*read)(CStream&);
    };
    // Integer: 3 of 4 bytes; real: 7 of 8; strings promising 5 and 0x7FFFFFFF bytes with at most 1
    // present; sub-streams promising 9 with 1 present.
    const Case cases[] = {
        {"integer", {1, 2, 3}, [](CStream& s) { (void)s.ReadInteger(); }},
        {"real", {1, 2, 3, 4, 5, 6, 7}, [](CStream& s) { (void)s.ReadReal(); }},
        {"string longer than the data", {5, 0, 0, 0, 'a'}, [](CStream& s) { (void)s.ReadString(); }},
        {"huge string", {0xFF, 0xFF, 0xFF, 0x7F}, [](CStream& s) { (void)s.ReadString(); }},
        {"sub-stream", {9, 0, 0, 0, 1}, [](CStream& s) { (void)s.ReadStream(); }},
        {"compressed sub-stream", {9, 0, 0, 0, 1}, [](CStream& s) { (void)s.ReadStreamC(); }},
        {"garbage compressed data", {3, 0, 0, 0, 1, 2, 3}, [](CStream& s) { (void)s.ReadStreamC(); }},
        {"scrambled filler count", {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}, [](CStream& s) { (void)s.ReadStreamE(); }},
        {"negative filler count", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, [](CStream& s) { (void)s.ReadStreamE(); }},
        {"skip", {1}, [](CStream& s) { s.Skip(2); }},
        {"view", {1, 2}, [](CStream& s) { (void)s.ReadView(3); }},
    };
    for (const auto& c : cases) {
        // Each case reads from its own copy of the bytes.
        CStream s{std::vector<uint8_t>(c.bytes)};
        EXPECT_THROW(c.read(s), StreamError) << c.what;
    }
}

TEST(Stream, CheckCountRefusesWhatCannotFit) {
    CStream s(std::vector<uint8_t>(16));
    // 16 bytes hold 4 items of 4 bytes; 5 of them need 20. Negative counts and INT_MAX items are
    // refused as well.
    EXPECT_EQ(s.CheckCount(4, 4), 4u);
    EXPECT_THROW(s.CheckCount(5, 4), StreamError);
    EXPECT_THROW(s.CheckCount(-1, 4), StreamError);
    EXPECT_THROW(s.CheckCount(std::numeric_limits<int32_t>::max(), 1), StreamError);
}

TEST(Stream, SubStreamsRoundTripAndKeepTheSourcePosition) {
    CStream inner;
    for (int i = 0; i < 1000; ++i) inner.WriteInteger(i % 7);
    // Position 12 must not limit what is written: both sub-streams hold all 4000 bytes, and
    // inner's position is left at 12.
    inner.Seek(12);
    CStream s;
    s.WriteStream(inner);
    s.WriteStreamC(inner);
    EXPECT_EQ(inner.Position(), 12u);
    s.Seek(0);
    CStream raw = s.ReadStream();
    CStream packed = s.ReadStreamC();
    EXPECT_EQ(raw.Bytes(), inner.Bytes());
    EXPECT_EQ(packed.Bytes(), inner.Bytes());
    // A sub-stream read back starts at position 0.
    EXPECT_EQ(packed.Position(), 0u);
    EXPECT_TRUE(s.AtEnd());
}

TEST(Stream, ScrambledSubStreamRoundTrips) {
    StreamRandom random(7);
    for (size_t n : {0u, 1u, 2u, 255u, 256u, 257u, 5000u}) {
        CStream inner;
        for (size_t i = 0; i < n; ++i) inner.WriteRaw(reinterpret_cast<const uint8_t*>("\x11\x22\x00\xff") + i % 4, 1);
        CStream s;
        s.WriteStreamE(inner, random);
        s.WriteInteger(99);
        s.Seek(0);
        // ReadStreamE has to stop at the end of its own data, so the 99 written after it is read
        // next.
        EXPECT_EQ(s.ReadStreamE().Bytes(), inner.Bytes()) << n;
        EXPECT_EQ(s.ReadInteger(), 99);
    }
    // Random bytes (a repeating pattern hides exchanges between equal bytes), sizes around
    // the 256-byte reach of an exchange.
    std::mt19937 rng(31);
    // Sizes just under, at and over 256 and 512, plus sizes spanning many exchanges.
    for (size_t n : {3u, 254u, 255u, 256u, 257u, 258u, 511u, 512u, 513u, 4097u, 70001u}) {
        std::vector<uint8_t> bytes(n);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
        CStream s;
        s.WriteStreamE(CStream(bytes), random);
        s.Seek(0);
        EXPECT_EQ(s.ReadStreamE().Bytes(), bytes) << n;
    }
}

TEST(Stream, ScrambledSubStreamKnownAnswer) {
    // Identity table, no filler, three bytes: undoing the chain gives 1,0,255 and the
    // exchanges then move the last byte to the front.
    CStream s;
    s.WriteInteger(0);
    s.WriteInteger(0);
    // The 256-byte table has byte i equal to i, the identity table.
    for (int i = 0; i < 256; ++i) s.WriteRaw(reinterpret_cast<const uint8_t*>(&i), 1);
    s.WriteInteger(3);
    uint8_t body[] = {1, 2, 3};
    s.WriteRaw(body, 3);
    s.Seek(0);
    EXPECT_EQ(s.ReadStreamE().Bytes(), (std::vector<uint8_t>{0, 255, 1}));
}

TEST(Stream, HexText) {
    CStream s(std::vector<uint8_t>{0x00, 0xAB, 0x10, 0xFF});
    // Each byte becomes two uppercase hex digits.
    EXPECT_EQ(s.ConvertToString(), "00AB10FF");
    CStream t;
    // Lowercase digits are read as well.
    ASSERT_TRUE(t.ConvertFromString("00ab10FF"));
    EXPECT_EQ(t.Bytes(), s.Bytes());
    // An odd length and non-hex characters are refused, and t keeps its earlier bytes after each
    // failure.
    for (const char* bad : {"0", "0G", "zz00"}) {
        EXPECT_FALSE(t.ConvertFromString(bad)) << bad;
        EXPECT_EQ(t.Bytes(), s.Bytes()) << bad;
    }
}

TEST(Stream, DecryptUndoesEncryptWithinTheRange) {
    std::vector<uint8_t> bytes(600);
    // Byte i holds i × 7 modulo 256, so neighbouring bytes differ.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    for (int32_t key : {0, 1, 249, 250, 123456, -1, -250, -987654}) {
        CStream s{std::vector<uint8_t>(bytes)};
        s.Encrypt(key, 5, 0);
        // With offset 5 and length 0 the first 5 bytes are left alone, and the inequality shows
        // some later byte changed.
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 5, s.Bytes().begin())) << key;
        EXPECT_NE(s.Bytes(), bytes) << key;
        s.Decrypt(key, 5, 0);
        EXPECT_EQ(s.Bytes(), bytes) << key;
        s.Encrypt(key, 10, 20);
        // Offset 10 and length 20 cover bytes 10 to 29; everything from 30 on is left unchanged.
        EXPECT_TRUE(std::equal(bytes.begin() + 30, bytes.end(), s.Bytes().begin() + 30)) << key;
        s.Decrypt(key, 10, 20);
        EXPECT_EQ(s.Bytes(), bytes) << key;
    }
    CStream small(std::vector<uint8_t>{1, 2});
    small.Decrypt(3, 100, 5);  // past the end: nothing to do
    EXPECT_EQ(small.Bytes(), (std::vector<uint8_t>{1, 2}));
}

TEST(Stream, BitmapsRoundTripAndUndecodableOnesReadAsNone) {
    // A 3x2 bitmap of 0x80112233 with one pixel set to 0xFF000000.
    TBitmap32 bm(3, 2, 0x80112233u);
    bm.SetPixel(2, 1, 0xFF000000u);
    CStream s;
    s.WriteBitmap(&bm);
    s.WriteBitmap(nullptr);
    CStream junk(std::vector<uint8_t>{'n', 'o', 't', 'b', 'm', 'p'});
    // A true flag followed by a compressed stream, the shape a present bitmap is read as, but
    // holding bytes that cannot be decoded as an image.
    s.WriteBoolean(true);
    s.WriteStreamC(junk);
    s.Seek(0);
    auto back = s.ReadBitmap();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, bm);
    EXPECT_FALSE(s.ReadBitmap().has_value());
    // The undecodable bitmap reads as none, yet its bytes are consumed, so the stream is at its
    // end.
    EXPECT_FALSE(s.ReadBitmap().has_value());
    EXPECT_TRUE(s.AtEnd());
}

TEST(Stream, ViewsReadInPlaceAndAdvance) {
    CStream s = FromWords({7, 8, 9});
    (void)s.ReadInteger();
    const std::span<const uint8_t> view = s.ReadView(5);
    EXPECT_EQ(std::vector<uint8_t>(view.begin(), view.end()), (std::vector<uint8_t>{8, 0, 0, 0, 9}));
    // The view points into the stream's own buffer just after the first integer, so no bytes are
    // copied.
    EXPECT_EQ(view.data(), s.Bytes().data() + 4);
    EXPECT_EQ(s.Position(), 9u);
    EXPECT_TRUE(s.ReadView(0).empty());
}

// One inflater for a run of streams keeps its buffer: each stream must still come out whole
// and alone, and a buffer grown by an earlier stream must not lift a later stream's limit.
TEST(Stream, AReusedInflaterGivesEachStreamItsOwnBytesAndLimit) {
    struct Case {
        size_t size;
        size_t limit;
        bool fits;
    };
    // A large stream is followed by a small one, so stale bytes from the larger buffer would show;
    // tight limits follow generous ones, so a grown buffer must not raise them.
    const Case cases[] = {
        {10, kMaxInflatedBytes, true},     {300001, kMaxInflatedBytes, true}, {5, kMaxInflatedBytes, true},
        {0, 0, true},                      {100000, 99999, false},            {100000, 100000, true},
        {70, 10, false},                   {1 << 20, kMaxInflatedBytes, true}, {3, 3, true},
    };
    CInflater inflater;
    for (const Case& c : cases) {
        std::vector<uint8_t> data(c.size);
        // A multiply-and-shift gives varied bytes that still compress.
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
        const std::vector<uint8_t> packed = Deflate(data);
        SCOPED_TRACE(c.size);
        if (!c.fits) {
            EXPECT_THROW((void)inflater.Inflate(packed, c.limit), StreamError);
            continue;
        }
        const std::span<const uint8_t> out = inflater.Inflate(packed, c.limit);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), data);
        // The free Inflate function has to return the same bytes as the reused inflater.
        EXPECT_EQ(Inflate(packed, c.limit), data);
    }
    const std::vector<uint8_t> garbage = {1, 2, 3};
    EXPECT_THROW((void)inflater.Inflate(garbage), StreamError);
    inflater.Trim(0);
    // After Trim(0) the inflater still works on the next stream.
    EXPECT_EQ(inflater.Inflate(Deflate(std::vector<uint8_t>{4, 5})).size(), 2u);
}

// The one-call inflater against zlib's streaming one on random streams: every compression
// level, window size and strategy, with bits flipped, cut short or followed by other bytes, under
// limits around the true size. Both must agree on whether a stream is good, and on its bytes.
TEST(Stream, FastInflateAgreesWithThePlainInflate) {
    std::mt19937 rng(20261213);
    // Returns a value in 0 to n-1.
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    CInflater fast, plain;
    int good = 0, refused = 0;
    for (int trial = 0; trial < 1500; ++trial) {
        SCOPED_TRACE(trial);
        // Data that compresses not at all, somewhat, or very well.
        const size_t size = pick(8) == 0 ? pick(4) : pick(4) == 0 ? pick(400000) : pick(5000);
        std::vector<uint8_t> data(size);
        const uint32_t kind = pick(4);
        for (size_t i = 0; i < size; ++i)
            data[i] = kind == 0   ? static_cast<uint8_t>(rng())
                      : kind == 1 ? static_cast<uint8_t>((i / 37) * 7)
                      : kind == 2 ? static_cast<uint8_t>("kestrin game data "[i % 18])
                                  : static_cast<uint8_t>(pick(16) == 0 ? rng() : 0);
        z_stream z{};
        const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
        // Compression level 0 to 9, window bits 9 to 15, memory level 1 to 9, and one of the five
        // strategies.
        ASSERT_EQ(deflateInit2(&z, int(pick(10)), Z_DEFLATED, 9 + int(pick(7)), 1 + int(pick(9)),
                               strategies[pick(5)]),
                  Z_OK);
        // deflateBound plus 16 leaves room for the whole output, so a single deflate call with
        // Z_FINISH reaches Z_STREAM_END.
        std::vector<uint8_t> packed(deflateBound(&z, uLong(size)) + 16);
        z.next_in = data.data();
        z.avail_in = uInt(size);
        z.next_out = packed.data();
        z.avail_out = uInt(packed.size());
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        packed.resize(z.total_out);
        deflateEnd(&z);
        // One bit flipped, cut to a shorter length, one extra byte appended, one of the first two
        // bytes (the zlib header) replaced, or, in two cases of six, left whole.
        switch (pick(6)) {
        case 0: packed[pick(uint32_t(packed.size()))] ^= static_cast<uint8_t>(1u << pick(8)); break;
        case 1: packed.resize(pick(uint32_t(packed.size()))); break;
        case 2: packed.push_back(static_cast<uint8_t>(rng())); break;
        case 3: packed[pick(std::min<uint32_t>(uint32_t(packed.size()), 2))] = static_cast<uint8_t>(rng()); break;
        default: break;
        }
        // No limit beyond kMaxInflatedBytes, exactly the size, one byte short, or a random value
        // from 0 to size.
        const size_t limits[] = {kMaxInflatedBytes, size, size > 0 ? size - 1 : 0, pick(uint32_t(size) + 1)};
        const size_t limit = limits[pick(4)];
        std::vector<uint8_t> a, b;
        bool aFailed = false, bFailed = false;
        try {
            const auto out = fast.Inflate(packed, limit);
            a.assign(out.begin(), out.end());
        } catch (const StreamError&) {
            aFailed = true;
        }
        try {
            const auto out = plain.InflateReference(packed, limit);
            b.assign(out.begin(), out.end());
        } catch (const StreamError&) {
            bFailed = true;
        }
        // Both inflaters must fail together or succeed with the same bytes; on failure both
        // outputs stay empty and equal.
        ASSERT_EQ(aFailed, bFailed) << "size " << size << " limit " << limit;
        ASSERT_EQ(a, b);
        (aFailed ? refused : good)++;
        // Trimming now and then makes the fast inflater work from a fresh buffer as well as from
        // one grown by earlier trials.
        if (pick(50) == 0) fast.Trim(0);
    }
    // Both kinds of outcome were seen often.
    EXPECT_GT(good, 250);
    // The thresholds show that both good and refused streams were exercised often.
    EXPECT_GT(refused, 300);
}

TEST(Stream, InflateStopsAtItsLimit) {
    std::vector<uint8_t> zeros(100000);
    std::vector<uint8_t> packed = Deflate(zeros);
    EXPECT_EQ(Inflate(packed, 100000).size(), 100000u);
    // 100000 zero bytes need a limit of at least 100000; one byte less, or a limit of 0, is
    // refused.
    EXPECT_THROW(Inflate(packed, 99999), StreamError);
    EXPECT_THROW(Inflate(packed, 0), StreamError);
    // An empty stream fits within a limit of 0.
    EXPECT_EQ(Inflate(Deflate({}), 0).size(), 0u);
}
