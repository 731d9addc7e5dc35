/*
 * Keeps INI text as a vector of lines, each tagged as section header, key or other, so a change
 * rewrites only the lines it touches and Text reproduces the rest as read. Parse splits on CR, LF
 * or CRLF, adopts the first line end it meets for all output, and remembers whether the last line
 * was ended. Lookups scan the lines in order with ASCII-case-insensitive names, tracking the
 * section the current line is in; Write and the deletes build on FindKey and SectionOfLines.
 * ParseIniReal and FormatIniReal turn numbers into value text and back, the formatter leaving out
 * the "+" the parser stops at.
 */
#include "system/ini_file.h"

#include <cmath>
#include <cstdio>

#include "base/real_math.h"

namespace kestrin {

namespace {

// Only blanks and tabs are removed; a stray "\r" or other whitespace stays part of the text.
std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only ASCII letters fold, so bytes outside A-Z and a-z must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Each CR and LF becomes one blank, so "a\r\nb" turns into "a  b" with two blanks.
std::string OneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

} // namespace

void IniText::Parse(std::string_view text) {
    lines_.clear();
    eol_ = "\r\n";
    bool eolSeen = false;
    size_t from = 0;
    endsWithEol_ = true;
    while (from < text.size()) {
        size_t end = from;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        Line line;
        line.text = std::string(text.substr(from, end - from));
        size_t next = end;
        if (end < text.size()) {
            // A lone CR, a lone LF and a CRLF each end one line; "\n\r" ends two. For "a\r\nb\n"
            // the lines are "a" and "b" and eol_ stays "\r\n", since only the first end found is
            // kept.
            const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
            next = end + (crlf ? 2 : 1);
            if (!eolSeen) {
                eol_ = std::string(text.substr(end, next - end));
                eolSeen = true;
            }
        } else {
            // The last line had no line end, so Text must not add one after it.
            endsWithEol_ = false;
        }
        const std::string_view t = Trim(line.text);
        // The name runs to the last "]", trimmed: "[ Main ]x" gives "Main" and "[a]b]" gives
        // "a]b".
        if (!t.empty() && t[0] == '[' && t.find(']') != std::string_view::npos) {
            line.kind = Kind::Section;
            line.name = std::string(Trim(t.substr(1, t.rfind(']') - 1)));
        } else if (!t.empty() && t[0] != ';' && t[0] != '#' && t.find('=') != std::string_view::npos) {
            const size_t eq = t.find('=');
            line.kind = Kind::Key;
            line.name = std::string(Trim(t.substr(0, eq)));
            line.value = std::string(Trim(t.substr(eq + 1)));
        }
        lines_.push_back(std::move(line));
        from = next;
    }
    if (lines_.empty()) endsWithEol_ = true;
}

std::string IniText::Text() const {
    std::string out;
    for (size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i].text;
        // With lines "a" and "b" and no final line end this yields "a\r\nb".
        if (i + 1 < lines_.size() || endsWithEol_) out += eol_;
    }
    return out;
}

std::vector<int64_t> IniText::SectionOfLines() const {
    // Lines before the first header map to -1.
    std::vector<int64_t> of(lines_.size(), -1);
    int64_t current = -1;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::Section) current = static_cast<int64_t>(i);
        of[i] = current;
    }
    return of;
}

// inSection starts false, so a key before any header never matches; each later header of the same
// name turns the search back on, so every occurrence of a repeated section is searched.
int64_t IniText::FindKey(std::string_view section, std::string_view key) const {
    const std::string_view k = Trim(key);
    bool inSection = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (line.kind == Kind::Section)
            inSection = SameName(line.name, Trim(section));
        else if (inSection && line.kind == Kind::Key && SameName(line.name, k))
            return static_cast<int64_t>(i);
    }
    return -1;
}

std::optional<std::string> IniText::Read(std::string_view section, std::string_view key) const {
    const int64_t i = FindKey(section, key);
    if (i < 0) return std::nullopt;
    return lines_[static_cast<size_t>(i)].value;
}

bool IniText::KeyExists(std::string_view section, std::string_view key) const {
    return FindKey(section, key) >= 0;
}

bool IniText::SectionExists(std::string_view section) const {
    for (const Line& line : lines_)
        if (line.kind == Kind::Section && SameName(line.name, Trim(section))) return true;
    return false;
}

void IniText::Write(std::string_view section, std::string_view key, std::string_view value) {
    const std::string k = OneLine(Trim(key));
    const std::string v = OneLine(value);
    // The stored value is trimmed but the line text keeps v as given: key " k " with value "  5 "
    // gives text "k=  5 " and value "5".
    Line line{k + "=" + v, Kind::Key, k, std::string(Trim(v))};
    const int64_t found = FindKey(section, key);
    if (found >= 0) {
        // The key keeps the spelling the file gave it.
        Line& old = lines_[static_cast<size_t>(found)];
        // The line is rebuilt from the stored name, so "Key = 1" becomes "Key=2" and its original
        // spacing is lost.
        old.text = old.name + "=" + v;
        old.value = line.value;
        return;
    }
    const std::string s = OneLine(Trim(section));
    // After the last key of the section's first occurrence, so blank lines and comments that
    // separate it from the next section stay where they are.
    int64_t header = -1;
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Kind::Section && SameName(lines_[i].name, s)) {
            header = static_cast<int64_t>(i);
            break;
        }
    if (header >= 0) {
        size_t at = static_cast<size_t>(header) + 1;
        // at moves past each key until the next header: header at 3, keys at 4 and 5, a blank at
        // 6, a comment at 7, the next header at 8 gives an insert at 6.
        for (size_t i = at; i < lines_.size() && lines_[i].kind != Kind::Section; ++i)
            if (lines_[i].kind == Kind::Key) at = i + 1;
        lines_.insert(lines_.begin() + static_cast<ptrdiff_t>(at), std::move(line));
        return;
    }
    // A blank line separates the new section unless the file already ends with one.
    if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back(Line{});
    lines_.push_back(Line{"[" + s + "]", Kind::Section, s, {}});
    lines_.push_back(std::move(line));
    // The appended key is the new last line, so it gets a line end even if the old last line had
    // none.
    endsWithEol_ = true;
}

bool IniText::DeleteKey(std::string_view section, std::string_view key) {
    bool removed = false;
    // FindKey is asked again after each erase because erasing shifts the indices; this removes the
    // key from every occurrence of the section.
    for (int64_t i; (i = FindKey(section, key)) >= 0; removed = true)
        lines_.erase(lines_.begin() + static_cast<ptrdiff_t>(i));
    return removed;
}

bool IniText::DeleteSection(std::string_view section) {
    // Header indices are taken before any line is moved into kept.
    const std::vector<int64_t> of = SectionOfLines();
    std::vector<Line> kept;
    kept.reserve(lines_.size());
    bool removed = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        // A header maps to its own index, so it goes with its lines; lines before the first header
        // are never removed.
        const bool gone = of[i] >= 0 && SameName(lines_[static_cast<size_t>(of[i])].name, Trim(section));
        if (gone)
            removed = true;
        else
            kept.push_back(std::move(lines_[i]));
    }
    lines_ = std::move(kept);
    return removed;
}

double ParseIniReal(std::string_view text) {
    // weight is the place value of the next fraction digit.
    double mantissa = 0, weight = 0.1;
    int64_t exponent = 0;
    double sign = 1, exponentSign = 1;
    bool fraction = false, inExponent = false;
    for (const char c : text) {
        // A second point, or a point inside the exponent, ends the number: "1.5.3" reads 1.5 and
        // "2,5" reads 2.5.
        if (c == '.' || c == ',') {
            if (fraction || inExponent) break;
            fraction = true;
        } else if (c == 'E' || c == 'e') {
            if (inExponent) break;
            inExponent = true;
        } else if (c == '-') {
            if (inExponent)
                exponentSign = -exponentSign;
            else
                sign = -sign;
        } else if (c >= '0' && c <= '9') {
            const int digit = c - '0';
            if (inExponent) {
                // Far beyond any double's range already; more digits change nothing.
                if (exponent < 100000) exponent = exponent * 10 + digit;
            } else if (fraction) {
                mantissa += digit * weight;
                weight /= 10;
            } else {
                mantissa = mantissa * 10 + digit;
            }
        } else {
            // Any other character ends the number, including "+" and blanks, so " 5" reads 0.
            break;
        }
    }
    // Zero stays zero and an overflowed mantissa stays infinite whatever the exponent (their
    // product with an infinite or vanishing power would be NaN).
    if (mantissa == 0 || std::isinf(mantissa)) return sign * mantissa;
    // "12.5e2" gives mantissa 12.5 and exponent 2, so 12.5 times 100, which is 1250.
    return sign * mantissa * real_math::Pow(10.0, exponentSign * static_cast<double>(exponent));
}

std::string FormatIniReal(double value) {
    char buffer[64];
    // %G writes an upper-case exponent with a sign and at least two digits, so 1e20 becomes
    // "1E+20" before the clean-up below.
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    std::string out;
    for (const char* p = buffer; *p; ++p) {
        if (*p == '+') continue;
        out += *p;
    }
    // "1E05" reads the same as "1E5"; keep the shorter form.
    const size_t e = out.find('E');
    if (e != std::string::npos) {
        // digits is the first exponent digit after an optional minus; zeros are dropped while one
        // digit is left, so "1.5E-05" becomes "1.5E-5".
        size_t digits = e + 1 + (e + 1 < out.size() && out[e + 1] == '-' ? 1 : 0);
        while (digits + 1 < out.size() && out[digits] == '0') out.erase(digits, 1);
    }
    return out;
}

} // namespace kestrin
