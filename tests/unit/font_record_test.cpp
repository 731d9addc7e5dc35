// The font record: round trip, the packed first-glyph word, and damaged records.

#include <memory>

#include "base/stream.h"
#include "font_fixture.h"
#include "world/game_data.h"

namespace kestrin::testing {
namespace {

// Writes the font into a fresh stream and returns its bytes, so a test can compare two records or
// damage a copy.
std::vector<uint8_t> RecordOf(const CFont& f) {
    CStream s;
    f.SaveToStream(s);
    return s.TakeBytes();
}

// SetUp installs BlockGlyphs as the glyph source and keeps the previous one. It then creates a
// 14-point bold font over glyphs 40 to 122. Charset and anti-aliasing are set afterwards, so the
// record holds values that differ from the defaults.
class FontRecord : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        previous_ = SetGlyphSource(std::make_shared<BlockGlyphs>());
        font_.CreateFont("Blocks", 14, true, false, 40, 122);
        font_.s_charset = 204;
        font_.s_AntiAlias = 2;
    }
    // Clears every font before putting the previous glyph source back.
    void TearDown() override {
        Font_ClearAll();
        SetGlyphSource(previous_);
        GraphicsTest::TearDown();
    }
    CFont font_;
    std::shared_ptr<GlyphSource> previous_;
};

// Besides matching every field, saving the loaded font must give the same bytes again.
TEST_F(FontRecord, SavedRecordLoadsBackToTheSameFontAndBytes) {
    const std::vector<uint8_t> bytes = RecordOf(font_);
    CFont back;
    CStream in(bytes);
    ASSERT_TRUE(back.LoadFromStream(in));
    EXPECT_EQ(back.s_name, "Blocks");
    EXPECT_EQ(back.s_size, 14);
    EXPECT_TRUE(back.s_bold);
    EXPECT_FALSE(back.s_italic);
    EXPECT_EQ(back.s_first, 40);
    EXPECT_EQ(back.s_last, 122);
    EXPECT_EQ(back.s_charset, 204);
    EXPECT_EQ(back.s_AntiAlias, 2);
    EXPECT_EQ(back.s_x, font_.s_x);
    EXPECT_EQ(back.s_shift, font_.s_shift);
    EXPECT_EQ(back.s_offset, font_.s_offset);
    EXPECT_EQ(back.s_bytes, font_.s_bytes);
    EXPECT_EQ(back.s_FontHeight, font_.s_FontHeight);
    EXPECT_EQ(RecordOf(back), bytes);
}

// The word holds the first glyph in its low 16 bits, the character set in bits 16 to 23, and the
// anti-aliasing level plus one in the top byte. A zero set gives 1 and a zero top byte gives level
// 3. So 0x05CC0000 gives glyph 0, set 0xCC = 204 and level 5 - 1 = 4.
TEST_F(FontRecord, PackedWordCarriesFirstGlyphCharsetAndAntiAliasing) {
    struct Case {
        uint32_t packed;
        int32_t first, charset, antialias;
    };
    const Case cases[] = {
        {32, 32, 1, 3},            // nothing above the low 16 bits: the defaults
        {0x00BA0020, 32, 186, 3},  // a character set
        {0x01000041, 65, 1, 0},    // top byte 1: level 0
        {0x05CC0000, 0, 204, 4},   // all three
        {0x0000FFFF, 65535, 1, 3}, // a first glyph beyond the table is kept, used safely
    };
    const std::vector<uint8_t> bytes = RecordOf(font_);
    // The offset is 4 for the version, 4 for the name length, 6 for "Blocks" and 4 each for size,
    // bold and italic, which is 26.
    const size_t at = 4 + 4 + 6 + 4 + 4 + 4; // version, name length and text, size, bold, italic
    for (const Case& c : cases) {
        std::vector<uint8_t> b = bytes;
        // Written low byte first.
        for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(c.packed >> (8 * k));
        CFont f;
        CStream in(b);
        ASSERT_TRUE(f.LoadFromStream(in)) << std::hex << c.packed;
        EXPECT_EQ(f.s_first, c.first) << std::hex << c.packed;
        EXPECT_EQ(f.s_charset, c.charset) << std::hex << c.packed;
        EXPECT_EQ(f.s_AntiAlias, c.antialias) << std::hex << c.packed;
        // Out-of-range glyphs fall back without reading outside the tables.
        (void)f.TextWidth("xyz");
    }
}

// A cut at any of these points, or a changed first byte, must fail. The failed font must be left
// empty: no atlas bytes, no name, and texture -1.
TEST_F(FontRecord, DamagedRecordsFailAndLeaveAnEmptyFont) {
    const std::vector<uint8_t> good = RecordOf(font_);
    auto loads = [](std::vector<uint8_t> b) {
        CFont f;
        CStream in(std::move(b));
        const bool ok = f.LoadFromStream(in);
        if (!ok) {
            EXPECT_TRUE(f.s_bytes.empty() && f.s_name.empty() && f.s_tex == -1);
        }
        return ok;
    };
    for (size_t cut : {size_t(0), size_t(3), size_t(30), good.size() / 2, good.size() - 1})
        EXPECT_FALSE(loads(std::vector<uint8_t>(good.begin(), good.begin() + long(cut)))) << cut;
    std::vector<uint8_t> v = good;
    v[0] = 0x21; // version 801
    EXPECT_FALSE(loads(v));

    // Atlas sizes the coverage does not match, negative, or beyond any atlas.
    const size_t sizes = 26 + 4 + 4 + 256 * 24; // where the width is: after the glyph table
    // Keeps the record up to the width, writes the given width and height, and appends the
    // unchanged atlas bytes with WriteStreamC. The seek moves writing to the end of the copied
    // bytes.
    auto withSize = [&](int32_t w, int32_t h) {
        CStream head(std::vector<uint8_t>(good.begin(), good.begin() + long(sizes)));
        head.Seek(sizes);
        head.WriteInteger(w);
        head.WriteInteger(h);
        CStream atlas;
        atlas.WriteBytes(font_.s_bytes);
        head.WriteStreamC(atlas);
        return head.TakeBytes();
    };
    // The real sizes must load, which shows that the failures below come from the sizes alone.
    ASSERT_TRUE(loads(withSize(font_.s_bw, font_.s_bh)));
    EXPECT_FALSE(loads(withSize(font_.s_bw, font_.s_bh + 1)));
    EXPECT_FALSE(loads(withSize(-1, font_.s_bh)));
    EXPECT_FALSE(loads(withSize(100000, 100000)));
}

// Slot 1 is left default. It becomes an undefined font that still counts, so the list has 3
// entries and a new font gets index 3 and a name made from that index. One damaged record fails
// the whole load and leaves the list empty.
TEST_F(FontRecord, GameDataSlotsFillTheFontList) {
    std::vector<RawResource> slots(3);
    slots[0] = {true, "fnt_score", RecordOf(font_)};
    slots[2] = {true, "fnt_title", RecordOf(font_)};
    ASSERT_TRUE(Font_LoadRecords(slots));
    EXPECT_EQ(Font_Count(), 3);
    EXPECT_TRUE(Font_Exists(0));
    EXPECT_FALSE(Font_Exists(1));
    EXPECT_EQ(Font_GetName(1), "<undefined>");
    EXPECT_EQ(Font_Find("fnt_title"), 2);
    EXPECT_EQ(Font_Find("fnt_none"), -1);
    EXPECT_EQ(Font_AddFont("Blocks", 10, false, false, 32, 127), 3);
    EXPECT_EQ(Font_GetName(3), "__newfont3");

    slots[2].record.resize(slots[2].record.size() / 2);
    EXPECT_FALSE(Font_LoadRecords(slots));
    EXPECT_EQ(Font_Count(), 0);
}

} // namespace
} // namespace kestrin::testing
