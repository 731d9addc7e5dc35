/*
 * Reads RTF bytes into paragraphs of styled UTF-8 runs and then wraps those runs into positioned
 * lines. Parse skips leading whitespace and treats anything that does not begin with "{\rtf" as
 * plain text. Reader makes one pass over the bytes with a stack of Group states: each '{' pushes a
 * copy of the top group and each '}' pops it. Control words are looked up in a table hashed at
 * compile time, and they either change the top group's style and destination or fill the font and
 * colour tables; bytes of text are decoded through a code page. ParseRtf adds whole runs of plain
 * ASCII in one step, while ParseRtfByteByByte handles every byte on its own. LayoutRtf splits each
 * run into blanks and words, and LineBuilder places them within a width using the caller's measure
 * functions.
 */
#include "ui/rtf.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "base/code_page.h"
#include "base/utf.h"

namespace kestrin {

namespace {

// The place a text byte goes within the current group: the visible text, one of the two tables, or
// nowhere.
enum class Destination : uint8_t { Text, FontTable, ColourTable, Skip };

// Maps an \fN number to its name's index in RtfDocument::fonts and to the code page of its
// charset, where 0 means the document's code page.
struct FontEntry {
    int32_t number = 0;
    int32_t name = 0; // in the document's font names
    int32_t code_page = 1252;
};

// State that lasts only until the group closes; OpenGroup copies it from the parent, so changes
// made inside braces are undone by the matching '}'.
struct Group {
    RtfStyle style;
    RtfAlign align = RtfAlign::Left;
    Destination destination = Destination::Text;
    int32_t uc = 1; // fallback characters after each \u
    int32_t font_code_page = 0;
};

// The control words the reader acts on. Words of destinations whose text is never shown are
// all Skipped; a word not in the table is None.
enum class Kw : uint8_t {
    None, Skipped, Red, Green, Blue, F, Fcharset, Panose, Falt, Fonttbl, Colortbl, Par, Line, Tab,
    B, I, Ul, Ulnone, Fs, Cf, Plain, Deff, Pard, Ql, Qc, Qr, Qj, Ansicpg, Uc, U, Emdash, Endash,
    Bullet, Lquote, Rquote, Ldblquote, Rdblquote,
};

struct KwName {
    std::string_view name;
    Kw kw;
};

// Several words share an action: \sect and \page end a paragraph just as \par does, and every
// underline variant turns underline on.
constexpr KwName kWordList[] = {
    {"info", Kw::Skipped}, {"stylesheet", Kw::Skipped}, {"pict", Kw::Skipped}, {"object", Kw::Skipped},
    {"header", Kw::Skipped}, {"footer", Kw::Skipped}, {"headerl", Kw::Skipped}, {"headerr", Kw::Skipped},
    {"headerf", Kw::Skipped}, {"footerl", Kw::Skipped}, {"footerr", Kw::Skipped}, {"footerf", Kw::Skipped},
    {"fldinst", Kw::Skipped}, {"themedata", Kw::Skipped}, {"colorschememapping", Kw::Skipped},
    {"listtable", Kw::Skipped}, {"listoverridetable", Kw::Skipped}, {"rsidtbl", Kw::Skipped},
    {"generator", Kw::Skipped}, {"latentstyles", Kw::Skipped}, {"datastore", Kw::Skipped},
    {"xmlnstbl", Kw::Skipped}, {"filetbl", Kw::Skipped}, {"revtbl", Kw::Skipped}, {"footnote", Kw::Skipped},
    {"annotation", Kw::Skipped}, {"bkmkstart", Kw::Skipped}, {"bkmkend", Kw::Skipped},
    {"red", Kw::Red}, {"green", Kw::Green}, {"blue", Kw::Blue}, {"f", Kw::F}, {"fcharset", Kw::Fcharset},
    {"panose", Kw::Panose}, {"falt", Kw::Falt}, {"fonttbl", Kw::Fonttbl}, {"colortbl", Kw::Colortbl},
    {"par", Kw::Par}, {"sect", Kw::Par}, {"page", Kw::Par}, {"line", Kw::Line}, {"tab", Kw::Tab},
    {"b", Kw::B}, {"i", Kw::I}, {"ul", Kw::Ul}, {"uld", Kw::Ul}, {"uldb", Kw::Ul}, {"ulw", Kw::Ul},
    {"ulth", Kw::Ul}, {"uldash", Kw::Ul}, {"ulnone", Kw::Ulnone}, {"fs", Kw::Fs}, {"cf", Kw::Cf},
    {"plain", Kw::Plain}, {"deff", Kw::Deff}, {"pard", Kw::Pard}, {"ql", Kw::Ql}, {"qc", Kw::Qc},
    {"qr", Kw::Qr}, {"qj", Kw::Qj}, {"ansicpg", Kw::Ansicpg}, {"uc", Kw::Uc}, {"u", Kw::U},
    {"emdash", Kw::Emdash}, {"endash", Kw::Endash}, {"bullet", Kw::Bullet}, {"lquote", Kw::Lquote},
    {"rquote", Kw::Rquote}, {"ldblquote", Kw::Ldblquote}, {"rdblquote", Kw::Rdblquote},
};

// Words hashed at compile time into buckets of two: a word is found with one short comparison.
constexpr size_t WordHash(std::string_view w) {
    // Folds the word's length and each of its bytes together and keeps the low 8 bits, which gives
    // an index into 256 buckets.
    size_t h = w.size() * 37;
    for (const char c : w) h = h * 31 + static_cast<unsigned char>(c);
    return h & 255;
}

constexpr auto kWords = [] {
    std::array<std::array<KwName, 2>, 256> buckets{};
    for (const KwName& entry : kWordList) {
        // An entry takes the first free slot; a third entry would overwrite slot 1, and the
        // static_assert below catches that at compile time.
        auto& bucket = buckets[WordHash(entry.name)];
        (bucket[0].kw == Kw::None ? bucket[0] : bucket[1]) = entry;
    }
    return buckets;
}();

// Every word of the list has its place (no bucket took three).
static_assert([] {
    for (const KwName& entry : kWordList) {
        const auto& bucket = kWords[WordHash(entry.name)];
        if (bucket[0].name != entry.name && bucket[1].name != entry.name) return false;
    }
    return true;
}());

bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

Kw Keyword(std::string_view word) {
    const auto& bucket = kWords[WordHash(word)];
    // Checking kw first means an empty slot, which has an empty name, never matches.
    if (bucket[0].kw != Kw::None && SameWord(bucket[0].name, word)) return bucket[0].kw;
    if (bucket[1].kw != Kw::None && SameWord(bucket[1].name, word)) return bucket[1].kw;
    return Kw::None;
}

bool IsAsciiLetter(char c) {
    // Setting bit 0x20 folds upper case to lower ('A' 0x41 becomes 'a'); every non-letter wraps to
    // a value of 26 or more in unsigned arithmetic.
    return static_cast<unsigned char>((c | 0x20) - 'a') < 26;
}

bool IsAsciiDigit(char c) {
    // Bytes below '0' wrap around to large unsigned values, so a single comparison checks both
    // ends of the range.
    return static_cast<unsigned char>(c - '0') < 10;
}

// A byte the text loop passes on as it is: printable ASCII other than the three that start
// groups and control words.
bool IsPlainTextByte(char c) {
    return c >= 0x20 && c < 0x7F && c != '{' && c != '}' && c != '\\';
}

class Reader {
public:
    // `bulk`: runs of plain text are appended at once; without it, a byte at a time (the
    // reference the fast path is compared with).
    Reader(std::string_view data, bool bulk) : data_(data), bulk_(bulk) {}

    RtfDocument Read() {
        // The base group stays for the whole read, because CloseGroup pops only while more than
        // one group is left.
        groups_.push_back(Group{});
        while (pos_ < data_.size()) {
            const char c = data_[pos_++];
            if (c == '{') {
                OpenGroup();
            } else if (c == '}') {
                CloseGroup();
            } else if (c == '\\') {
                ControlWord();
            } else if (c == '\r' || c == '\n' || c == '\0') {
                // Line ends in the file are layout of the file, not of the text.
            } else if (bulk_ && IsPlainTextByte(c) && skip_fallback_ == 0 &&
                       Top().destination == Destination::Text) {
                const size_t start = pos_ - 1;
                while (pos_ < data_.size() && IsPlainTextByte(data_[pos_])) ++pos_;
                PlainText(data_.substr(start, pos_ - start));
            } else {
                TextByte(static_cast<unsigned char>(c));
            }
        }
        // Text after the last \par becomes a paragraph only when it has runs.
        EndParagraph(false);
        return std::move(document_);
    }

private:
    Group& Top() { return groups_.back(); }

    void OpenGroup() {
        // Beyond the bound a group shares its parent's state, which is all it can change.
        if (groups_.size() >= kRtfMaxDepth) {
            ++overflow_;
            return;
        }
        groups_.push_back(groups_.back());
        skip_fallback_ = 0;
    }

    void CloseGroup() {
        skip_fallback_ = 0;
        // Popping can bring back a different style, so the next piece of text has to compare
        // styles again.
        style_known_ = false;
        if (overflow_ > 0) {
            --overflow_;
            return;
        }
        if (groups_.size() > 1) {
            const Destination ended = groups_.back().destination;
            groups_.pop_back();
            // Leaving the font table stores the last name, which may have no ';', and applies
            // \deff to the restored group, because \deff usually comes before the table is read.
            if (ended == Destination::FontTable && groups_.back().destination != Destination::FontTable) {
                FinishFontName();
                SelectFont(Top(), default_font_);
            }
        }
    }

    void ControlWord() {
        // A backslash at the very end of the data is ignored.
        if (pos_ >= data_.size()) return;
        const char c = data_[pos_];
        if (!IsAsciiLetter(c)) {
            ++pos_;
            ControlSymbol(c);
            return;
        }
        const size_t start = pos_;
        while (pos_ < data_.size() && IsAsciiLetter(data_[pos_])) ++pos_;
        // Longer words are known by their first 32 letters.
        const std::string_view word = data_.substr(start, std::min<size_t>(pos_ - start, 32));
        bool hasParam = false;
        bool negative = false;
        int64_t param = 0;
        // A '-' counts as a sign only when a digit follows it.
        if (pos_ < data_.size() && data_[pos_] == '-' && pos_ + 1 < data_.size() && IsAsciiDigit(data_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        while (pos_ < data_.size() && IsAsciiDigit(data_[pos_])) {
            hasParam = true;
            // Growth stops once the value reaches 100000000, so the result fits in 32 bits:
            // "1234567890" gives 123456789 and its last digit is dropped.
            if (param < 100000000) param = param * 10 + (data_[pos_] - '0');
            ++pos_;
        }
        if (negative) param = -param;
        // One space after a control word ends the word and does not count as text.
        if (pos_ < data_.size() && data_[pos_] == ' ') ++pos_;
        Word(word, hasParam, static_cast<int32_t>(param));
    }

    void ControlSymbol(char c) {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            // Escaped braces and backslashes are literal text.
            TextByte(static_cast<unsigned char>(c));
            break;
        case '\'': {
            int value = 0;
            int digits = 0;
            // \'e9 reads as byte 0xE9, and TextByte then decodes it through the current code page.
            while (digits < 2 && pos_ < data_.size() &&
                   std::isxdigit(static_cast<unsigned char>(data_[pos_]))) {
                const char h = data_[pos_++];
                value =
                    value * 16 +
                    (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
                ++digits;
            }
            if (digits > 0) TextByte(static_cast<unsigned char>(value));
            break;
        }
        case '~':
            Text(U'\u00A0');
            break;
        case '_':
            Text(U'-');
            break;
        case '*':
            // An ignorable destination that this reader does not know.
            Top().destination = Destination::Skip;
            break;
        case '\r':
        case '\n':
            // A backslash directly before a line end counts as \par.
            EndParagraph(true);
            break;
        case '\t':
            Text(U'\t');
            break;
        default:
            break; // "\-" (optional hyphen), "\|", "\:" and the rest show nothing
        }
    }

    void Word(std::string_view w, bool hasParam, int32_t p) {
        // A control word may change the style, so the next piece of text checks the last run's
        // style again.
        style_known_ = false;
        Group& g = Top();
        // A word without a number, or with a nonzero number, turns a flag on; \b0 turns it off.
        const bool on = !hasParam || p != 0;
        const Kw kw = Keyword(w);
        if (g.destination == Destination::ColourTable) {
            const int component = kw == Kw::Red ? 0 : kw == Kw::Green ? 1 : kw == Kw::Blue ? 2 : -1;
            if (component >= 0) {
                // Each colour component is clamped to 0..255, and the entry is stored when ';'
                // arrives.
                colour_[component] = std::clamp(p, 0, 255);
                colour_set_ = true;
            }
            return;
        }
        if (g.destination == Destination::FontTable) {
            // In the font table, \fN starts a new entry and stores the name collected for the
            // previous one.
            if (kw == Kw::F) {
                FinishFontName();
                font_number_ = p;
            } else if (kw == Kw::Fcharset) {
                font_charset_ = p;
            } else if (kw == Kw::Skipped || kw == Kw::Panose || kw == Kw::Falt) {
                g.destination = Destination::Skip;
            }
            return;
        }
        if (g.destination == Destination::Skip) return;
        switch (kw) {
        case Kw::Fonttbl:
            g.destination = Destination::FontTable;
            font_name_.clear();
            font_number_ = -1;
            break;
        case Kw::Colortbl:
            g.destination = Destination::ColourTable;
            colour_set_ = false;
            colour_[0] = colour_[1] = colour_[2] = 0;
            break;
        case Kw::Skipped:
            g.destination = Destination::Skip;
            break;
        case Kw::Par:
            EndParagraph(true);
            break;
        case Kw::Line:
            Text(U'\n');
            break;
        case Kw::Tab:
            Text(U'\t');
            break;
        case Kw::B:
            g.style.bold = on;
            break;
        case Kw::I:
            g.style.italic = on;
            break;
        case Kw::Ul:
            g.style.underline = on;
            break;
        case Kw::Ulnone:
            g.style.underline = false;
            break;
        case Kw::Fs:
            // The size is in half points: a missing or zero value resets it to 24 (12 points), and
            // any other value is clamped to 2..3200.
            g.style.half_points = hasParam && p > 0 ? std::clamp(p, 2, 3200) : 24;
            break;
        case Kw::Cf:
            // \cfN picks entry N of the colour table; 0, an index past the end and an automatic
            // entry (-1) all give colour 0.
            g.style.colour = hasParam && p > 0 && size_t(p) < colours_.size() && colours_[size_t(p)] >= 0
                                 ? colours_[size_t(p)]
                                 : 0;
            break;
        case Kw::F:
            SelectFont(g, p);
            break;
        case Kw::Plain: {
            // \plain resets only the character style and font; alignment and destination stay as
            // they were.
            const RtfStyle fresh;
            g.style = fresh;
            SelectFont(g, default_font_);
            break;
        }
        case Kw::Deff:
            default_font_ = p;
            SelectFont(g, p);
            break;
        case Kw::Pard:
        // \pard resets only the alignment here.
        case Kw::Ql:
            g.align = RtfAlign::Left;
            break;
        case Kw::Qc:
            g.align = RtfAlign::Centre;
            break;
        case Kw::Qr:
            g.align = RtfAlign::Right;
            break;
        case Kw::Qj:
            g.align = RtfAlign::Justify;
            break;
        case Kw::Ansicpg:
            if (p > 0) code_page_ = p;
            break;
        case Kw::Uc:
            g.uc = std::clamp(p, 0, 16);
            break;
        case Kw::U: {
            int32_t unit = p < 0 ? p + 65536 : p;
            Unicode(static_cast<char32_t>(std::clamp(unit, 0, 0xFFFF)));
            // The next g.uc bytes of text, including \'hh escapes, are the fallback for readers
            // without Unicode and are skipped.
            skip_fallback_ = g.uc;
            break;
        }
        case Kw::Emdash:
            Text(U'\u2014');
            break;
        case Kw::Endash:
            Text(U'\u2013');
            break;
        case Kw::Bullet:
            Text(U'\u2022');
            break;
        case Kw::Lquote:
            Text(U'\u2018');
            break;
        case Kw::Rquote:
            Text(U'\u2019');
            break;
        case Kw::Ldblquote:
            Text(U'\u201C');
            break;
        case Kw::Rdblquote:
            Text(U'\u201D');
            break;
        default:
            break;
        }
    }

    void SelectFont(Group& g, int32_t number) {
        // The first entry with the number wins; an unknown number leaves the font and code page
        // unchanged.
        for (const FontEntry& f : fonts_) {
            if (f.number != number) continue;
            g.style.font = f.name;
            g.font_code_page = f.code_page;
            return;
        }
    }

    void FinishFontName() {
        // Trailing ';' and spaces are trimmed and leading spaces removed before the name is
        // stored.
        std::string name = font_name_;
        font_name_.clear();
        while (!name.empty() && (name.back() == ';' || name.back() == ' ')) name.pop_back();
        while (!name.empty() && name.front() == ' ') name.erase(name.begin());
        // A name collected outside an \fN entry is dropped.
        if (font_number_ < 0) return;
        // The table is capped at kRtfMaxTableEntries, and an empty name adds no entry.
        if (fonts_.size() < kRtfMaxTableEntries && !name.empty()) {
            const int32_t cp = font_charset_ > 0 ? CharsetCodePage(font_charset_) : 0;
            document_.fonts.push_back(std::move(name));
            fonts_.push_back({font_number_, static_cast<int32_t>(document_.fonts.size() - 1), cp});
        }
        font_number_ = -1;
        font_charset_ = 0;
    }

    // One byte of text, or of a table.
    void TextByte(unsigned char byte) {
        Group& g = Top();
        // A pending fallback count takes one byte of any kind before the destination is
        // considered.
        if (skip_fallback_ > 0) {
            --skip_fallback_;
            return;
        }
        switch (g.destination) {
        case Destination::Skip:
            return;
        case Destination::ColourTable:
            // \red255\green0\blue0; is packed with red in the low byte, giving 255; an entry with
            // no components is stored as -1, meaning automatic.
            if (byte == ';') {
                if (colours_.size() < kRtfMaxTableEntries)
                    colours_.push_back(colour_set_ ? colour_[0] | (colour_[1] << 8) | (colour_[2] << 16)
                                                   : -1);
                colour_set_ = false;
                colour_[0] = colour_[1] = colour_[2] = 0;
            }
            return;
        case Destination::FontTable:
            if (byte == ';') {
                FinishFontName();
            } else if (font_name_.size() < 256 && byte >= 0x20) {
                font_name_.push_back(static_cast<char>(byte));
            }
            return;
        case Destination::Text:
            break;
        }
        // ASCII control bytes other than tab are dropped.
        if (byte < 0x80) {
            if (byte == '\t')
                Text(U'\t');
            else if (byte >= 0x20)
                Text(static_cast<char32_t>(byte));
            return;
        }
        // The code page of the group's font comes before the document's \ansicpg.
        const int32_t cp = g.font_code_page > 0 ? g.font_code_page : code_page_;
        const char32_t c = HighCharacter(byte, cp);
        // A converter result of 0 means the byte has no character, and nothing is shown.
        if (c != 0) Text(c);
    }

    // The converter's answer for a byte of 0x80 and above, asked once per byte and code page
    // in a read (documents repeat their accented letters); the reference asks every time.
    char32_t HighCharacter(unsigned char byte, int32_t cp) {
        if (!bulk_) return CodePageCharacter(byte, cp);
        // The cache holds one code page at a time and is cleared whenever the code page changes.
        if (cp != high_code_page_) {
            high_.fill(kHighUnknown);
            high_code_page_ = cp;
        }
        char32_t& c = high_[byte - 0x80u];
        if (c == kHighUnknown) c = CodePageCharacter(byte, cp);
        return c;
    }

    void Unicode(char32_t unit) {
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            high_surrogate_ = unit;
            return;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (high_surrogate_ != 0) Text(0x10000 + ((high_surrogate_ - 0xD800) << 10) + (unit - 0xDC00));
            high_surrogate_ = 0;
            return;
        }
        // Any other unit discards a pending high surrogate; a unit of 0 shows nothing.
        high_surrogate_ = 0;
        if (unit != 0) Text(unit);
    }

    // Printable ASCII in the text destination, no fallback characters pending: what TextByte
    // would pass to Text one byte at a time.
    void PlainText(std::string_view text) {
        std::vector<RtfRun>& runs = paragraph_.runs;
        // This is the same run choice Text makes, done once for the whole span of bytes.
        if (!style_known_ || runs.empty()) {
            const Group& g = Top();
            if (runs.empty() || !(runs.back().style == g.style)) runs.push_back({std::string(), g.style});
            style_known_ = true;
        }
        runs.back().text.append(text);
    }

    void Text(char32_t c) {
        const Group& g = Top();
        // Characters produced while the group is a table or skipped are dropped.
        if (g.destination != Destination::Text) return;
        std::vector<RtfRun>& runs = paragraph_.runs;
        // Styles change only through control words and groups, so text between them joins
        // the last run without comparing styles again.
        if (!style_known_ || runs.empty()) {
            if (runs.empty() || !(runs.back().style == g.style)) runs.push_back({std::string(), g.style});
            style_known_ = true;
        }
        if (c < 0x80)
            runs.back().text.push_back(static_cast<char>(c));
        else
            AppendUtf8(runs.back().text, c);
    }

    void EndParagraph(bool explicitMark) {
        if (Top().destination != Destination::Text) return;
        // An implicit end, such as the end of the data, adds nothing when the paragraph is empty,
        // while \par always adds one.
        if (!explicitMark && paragraph_.runs.empty()) return;
        paragraph_.align = Top().align;
        // The style at the end of the paragraph; LayoutRtf uses it for the height of an empty last
        // line.
        paragraph_.mark = Top().style;
        const size_t runs = paragraph_.runs.size();
        document_.paragraphs.push_back(std::move(paragraph_));
        paragraph_ = RtfParagraph{};
        // Paragraphs of a document tend to look alike: room for as many runs as the last.
        paragraph_.runs.reserve(runs);
        style_known_ = false;
    }

    // Marks a cache slot not yet filled; it lies beyond every valid character.
    static constexpr char32_t kHighUnknown = 0xFFFFFFFF;

    std::string_view data_;
    bool bulk_ = true;
    std::array<char32_t, 128> high_{};
    int32_t high_code_page_ = -1;
    bool style_known_ = false; // the last run has the current group's style
    size_t pos_ = 0;
    std::vector<Group> groups_;
    // The number of '{' seen beyond kRtfMaxDepth and not yet closed.
    size_t overflow_ = 0;
    int32_t skip_fallback_ = 0;
    char32_t high_surrogate_ = 0;
    int32_t code_page_ = 1252;
    // Packed colours in table order, with -1 for an automatic entry.
    std::vector<int32_t> colours_;
    int32_t colour_[3] = {0, 0, 0};
    bool colour_set_ = false;
    std::vector<FontEntry> fonts_;
    std::string font_name_;
    int32_t font_number_ = -1;
    int32_t font_charset_ = 0;
    int32_t default_font_ = 0;
    RtfParagraph paragraph_;
    RtfDocument document_;
};

// DecodeUtf8 signals a bad sequence with U+FFFD, so only an encoded U+FFFD really present in the
// text is accepted; stepping at least one byte means the loop always moves forward.
bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        char32_t c;
        const size_t n = DecodeUtf8(text, i, c);
        if (c == kReplacementCharacter && !(n == 3 && text.substr(i, 3) == "\xEF\xBF\xBD")) return false;
        i += std::max<size_t>(n, 1);
    }
    return true;
}

// A file that is not RTF: one paragraph per line, in UTF-8 when it is valid UTF-8 and in the
// ANSI code page otherwise.
RtfDocument ReadPlainText(std::string_view data) {
    // A UTF-8 byte order mark is removed before the encoding is judged.
    if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
    const bool utf8 = IsValidUtf8(data);
    RtfDocument doc;
    RtfParagraph paragraph;
    auto finish = [&] {
        doc.paragraphs.push_back(std::move(paragraph));
        paragraph = RtfParagraph{};
    };
    std::string line;
    for (size_t i = 0; i < data.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == '\r' || c == '\n') {
            // CR LF counts as a single break, and every break ends a paragraph, so a blank line
            // gives an empty paragraph.
            if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
            if (!line.empty()) paragraph.runs.push_back({std::move(line), RtfStyle{}});
            line.clear();
            finish();
            continue;
        }
        if (c < 0x20 && c != '\t') continue;
        // The encoding is decided once for the whole file: valid UTF-8 is copied as it is, and
        // otherwise each byte of 0x80 and above goes through code page 1252.
        if (c < 0x80 || utf8) {
            line.push_back(static_cast<char>(c));
        } else if (const char32_t u = CodePageCharacter(c, 1252); u != 0) {
            AppendUtf8(line, u);
        }
    }
    if (!line.empty()) paragraph.runs.push_back({std::move(line), RtfStyle{}});
    // A final line with no line end is kept, and a trailing newline adds no empty paragraph.
    if (!paragraph.runs.empty()) finish();
    return doc;
}

} // namespace

// Paragraphs are joined with '\n'; the '\n' and '\t' that \line and \tab put inside runs stay as
// they are.
std::string RtfDocument::PlainText() const {
    std::string out;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0) out += '\n';
        for (const RtfRun& run : paragraphs[i].runs) out += run.text;
    }
    return out;
}

namespace {

RtfDocument Parse(std::string_view data, bool bulk) {
    size_t start = 0;
    while (start < data.size() && std::isspace(static_cast<unsigned char>(data[start]))) ++start;
    // The "{\rtf" check is case sensitive.
    if (data.substr(start, 5) != "{\\rtf") return ReadPlainText(data);
    return Reader(data.substr(start), bulk).Read();
}

} // namespace

RtfDocument ParseRtf(std::string_view data) {
    return Parse(data, true);
}

RtfDocument ParseRtfByteByByte(std::string_view data) {
    return Parse(data, false);
}

// ---- Layout ----

namespace {

class LineBuilder {
public:
    LineBuilder(RtfLayout& layout, double width, const RtfMeasure& measure, RtfAlign align)
        : layout_(layout), width_(width), measure_(measure), align_(align) {}

    // A word with the blanks before it; wraps before the word when it does not fit.
    void Word(const RtfStyle& style, std::string_view blanks, std::string_view word) {
        const double blankWidth = blanks.empty() ? 0 : measure_.width(style, blanks);
        const double wordWidth = word.empty() ? 0 : measure_.width(style, word);
        // A word wraps only when it is not the first on the line, so a word wider than the line
        // stays where it is and overflows; the blanks before a wrapped word are dropped.
        if (!line_.pieces.empty() && x_ + blankWidth + wordWidth > width_ && !word.empty()) {
            Finish(style);
            blanks = {};
        } else if (!blanks.empty()) {
            Add(style, blanks, blankWidth, true);
        }
        if (!word.empty()) Add(style, word, wordWidth, false);
    }

    void Tab(const RtfStyle& style) {
        constexpr double kTabStop = 48;
        // Tab stops come every 48 units: x = 0 goes to 48, and both x = 48 and x = 50 go to 96.
        const double next = (std::floor(x_ / kTabStop) + 1) * kTabStop;
        // When the next stop is past the width, the tab ends the line and does not move along the
        // new one.
        if (next > width_ && !line_.pieces.empty()) {
            Finish(style);
            return;
        }
        Tall(style);
        x_ = next;
        // A tab ends any run of trailing blanks and stops merging, so the next text starts a new
        // piece at the stop.
        trailing_ = false;
        merge_ = false;
    }

    void Finish(const RtfStyle& style) {
        // An empty line still takes the height of the style, so blank paragraphs leave space.
        if (line_.pieces.empty() && line_.height == 0) Tall(style);
        // Trailing blanks are not counted in the width used for centring or right alignment.
        const double used = trailing_ ? trailing_start_ : x_;
        double shift = 0;
        // A width of 200 with 120 used shifts pieces by 40 when centred and by 80 when right
        // aligned.
        if (align_ == RtfAlign::Centre) shift = std::max(0.0, (width_ - used) / 2);
        if (align_ == RtfAlign::Right) shift = std::max(0.0, width_ - used);
        for (RtfPiece& p : line_.pieces) p.x += shift;
        line_.y = layout_.height;
        layout_.height += line_.height;
        layout_.lines.push_back(std::move(line_));
        line_ = RtfLine{};
        x_ = 0;
        trailing_ = false;
        merge_ = false;
    }

private:
    void Tall(const RtfStyle& style) {
        const double h = measure_.height(style);
        if (h > line_.height) {
            line_.height = h;
            // The ascent is taken as a fixed 80% of the line height.
            line_.ascent = h * 0.8;
        }
    }

    void Add(const RtfStyle& style, std::string_view text, double w, bool blank) {
        Tall(style);
        // Adjacent pieces of the same style join into one piece, unless a tab or a new line came
        // between them.
        if (merge_ && !line_.pieces.empty() && line_.pieces.back().style == style) {
            line_.pieces.back().text += text;
        } else {
            line_.pieces.push_back({x_, std::string(text), style});
        }
        merge_ = true;
        // trailing_start_ records where the first of the trailing blanks began.
        if (blank && !trailing_) {
            trailing_ = true;
            trailing_start_ = x_;
        } else if (!blank) {
            trailing_ = false;
        }
        x_ += w;
    }

    RtfLayout& layout_;
    double width_;
    const RtfMeasure& measure_;
    RtfAlign align_;
    RtfLine line_;
    double x_ = 0;
    bool merge_ = false;
    bool trailing_ = false;
    double trailing_start_ = 0;
};

} // namespace

RtfLayout LayoutRtf(const RtfDocument& document, double width, const RtfMeasure& measure) {
    RtfLayout layout;
    for (const RtfParagraph& paragraph : document.paragraphs) {
        LineBuilder line(layout, width, measure, paragraph.align);
        const RtfStyle* last = &paragraph.mark;
        for (const RtfRun& run : paragraph.runs) {
            std::string_view text = run.text;
            size_t i = 0;
            while (i < text.size()) {
                // A '\n' from \line forces a line break within the paragraph.
                if (text[i] == '\n') {
                    line.Finish(run.style);
                    ++i;
                    continue;
                }
                if (text[i] == '\t') {
                    line.Tab(run.style);
                    ++i;
                    continue;
                }
                size_t blanksEnd = i;
                while (blanksEnd < text.size() && text[blanksEnd] == ' ') ++blanksEnd;
                size_t wordEnd = blanksEnd;
                while (wordEnd < text.size() && text[wordEnd] != ' ' && text[wordEnd] != '\n' &&
                       text[wordEnd] != '\t')
                    ++wordEnd;
                // Each step takes the blanks before a word together with the word, so LineBuilder
                // can drop the blanks when the word wraps.
                line.Word(run.style, text.substr(i, blanksEnd - i),
                          text.substr(blanksEnd, wordEnd - blanksEnd));
                i = wordEnd;
            }
        }
        // Every paragraph finishes its last line, so an empty paragraph still yields one line with
        // the height of its mark style.
        line.Finish(*last);
    }
    return layout;
}

} // namespace kestrin
