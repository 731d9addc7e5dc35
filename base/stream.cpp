/*
 * Implements the little-endian byte stream: checked reads that throw StreamError instead of
 * passing the end, writes that overwrite at the position and grow the buffer, and length-prefixed
 * sub-streams stored plain, deflated, or scrambled with a random permutation table stored
 * alongside them. ReadStreamE undoes WriteStreamE's swaps and substitution in reverse order, so
 * the two must change together. The file also holds hex conversion, the keyed byte substitution of
 * extension package data, UTF-8 repair for stored text and the zlib helpers. Inflation goes
 * through a CInflater whose buffer persists between calls and which uses libdeflate when built in.
 */
#include "base/stream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include <zlib.h>
#if KESTRIN_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include "base/bitmap32.h"
#include "base/image_bmp.h"

namespace kestrin {

// Three shift-xor steps, then the high half of the product with a fixed constant; a zero state
// would stay zero forever, so the constructor turns a zero seed into 1.
uint32_t StreamRandom::Next() {
    // xorshift64*: small, fast and good enough for filler and tables.
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
}

void CStream::Seek(size_t pos) {
    if (pos > buf_.size()) throw StreamError("seek past the end of the stream");
    pos_ = pos;
}

std::vector<uint8_t> CStream::TakeBytes() {
    pos_ = 0;
    return std::move(buf_);
}

void CStream::Clear() {
    buf_.clear();
    pos_ = 0;
}

void CStream::Need(size_t count) const {
    if (count > Remaining()) throw StreamError("read past the end of the stream");
}

void StreamCursor::RefusePastEnd() {
    throw StreamError("read past the end of the stream");
}

void StreamCursor::Refuse(int64_t count) {
    CStream::RefuseCount(count);
}

void CStream::RefuseCount(int64_t count) {
    if (count < 0) throw StreamError("negative count in stream");
    throw StreamError("count larger than the data left in the stream");
}

void CStream::ReadRaw(uint8_t* out, size_t count) {
    Need(count);
    // The copy is skipped for 0 bytes, where either pointer may be null, as an empty vector's
    // data() can be.
    if (count) std::memcpy(out, buf_.data() + pos_, count);
    pos_ += count;
}

std::vector<uint8_t> CStream::ReadBytes(size_t count) {
    Need(count);
    std::vector<uint8_t> out(buf_.begin() + static_cast<ptrdiff_t>(pos_),
                             buf_.begin() + static_cast<ptrdiff_t>(pos_ + count));
    pos_ += count;
    return out;
}

std::span<const uint8_t> CStream::ReadView(size_t count) {
    Need(count);
    const std::span<const uint8_t> view(buf_.data() + pos_, count);
    pos_ += count;
    return view;
}

void CStream::Skip(size_t count) {
    Need(count);
    pos_ += count;
}

// Assembled lowest byte first, so any host gives the same value: bytes 01 02 00 00 give 513, and
// FF FF FF FF gives -1.
int32_t CStream::ReadIntegerBytes() {
    uint8_t b[4];
    ReadRaw(b, 4);
    uint32_t v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return static_cast<int32_t>(v);
}

double CStream::ReadRealBytes() {
    uint8_t b[8];
    ReadRaw(b, 8);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

std::string CStream::ReadString() {
    // A length of 0 or less reads as the empty string and consumes only the four length bytes.
    int32_t n = ReadInteger();
    if (n <= 0) return {};
    Need(static_cast<size_t>(n));
    std::string_view raw(reinterpret_cast<const char*>(buf_.data() + pos_), static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    return SanitizeUtf8(raw);
}

CStream CStream::ReadStream() {
    int32_t n = ReadInteger();
    if (n <= 0) return CStream();
    return CStream(ReadBytes(static_cast<size_t>(n)));
}

CStream CStream::ReadStreamC() {
    int32_t n = ReadInteger();
    if (n <= 0) return CStream();
    Need(static_cast<size_t>(n));
    std::span<const uint8_t> packed(buf_.data() + pos_, static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    // The packed bytes count as read even when inflation then throws; Inflate's default limit caps
    // the result's size.
    return CStream(Inflate(packed));
}

// Layout as WriteStreamE writes it: counts a and b, a filler words, the 256-byte table, b filler
// words, the length n, then n scrambled bytes.
CStream CStream::ReadStreamE() {
    int32_t a = ReadInteger();
    int32_t b = ReadInteger();
    // Filler is skipped unread; CheckCount throws on a negative or oversized count before 4 * a is
    // formed.
    Skip(4 * CheckCount(a, 4));
    uint8_t table[256];
    ReadRaw(table, 256);
    Skip(4 * CheckCount(b, 4));
    uint8_t inverse[256] = {};
    for (int i = 0; i < 256; ++i) inverse[table[i]] = static_cast<uint8_t>(i);

    int32_t n = ReadInteger();
    // Undo the chained substitution: each byte from its scrambled self and the scrambled byte
    // before it, read where they lie, straight into the new buffer.
    const std::span<const uint8_t> scrambled = ReadView(CheckCount(n, 1));
    std::vector<uint8_t> x(scrambled.size());
    if (!x.empty()) x[0] = scrambled[0];
    for (size_t i = 1; i < x.size(); ++i)
        x[i] = static_cast<uint8_t>(inverse[scrambled[i]] - scrambled[i - 1] - static_cast<uint8_t>(i));
    // The writer's swaps ran upward from 0, so they are undone downward: with table[5] = 3, x[5]
    // swaps with x[2]; with table[2] = 7, x[2] swaps with x[0], since i - t would be negative.
    for (size_t i = x.size(); i-- > 0;) {
        size_t t = table[i & 0xFF];
        size_t j = i >= t ? i - t : 0;
        std::swap(x[i], x[j]);
    }
    return CStream(std::move(x));
}

std::optional<TBitmap32> CStream::ReadBitmap() {
    if (!ReadBoolean()) return std::nullopt;
    CStream file = ReadStreamC();
    TBitmap32 bitmap;
    // The bytes are already consumed when decoding fails, so the stream stays aligned for the next
    // field.
    if (!DecodeBmp(file.Bytes(), bitmap, BmpAlpha::TestAlpha)) return std::nullopt;
    return bitmap;
}

void CStream::Reserve(size_t count) {
    // Only grows: writing inside the buffer overwrites in place, while size 10, position 8 and a
    // 4-byte write resize it to 12.
    if (pos_ + count > buf_.size()) buf_.resize(pos_ + count);
}

void CStream::WriteRaw(const uint8_t* data, size_t count) {
    Reserve(count);
    if (count) std::memcpy(buf_.data() + pos_, data, count);
    pos_ += count;
}

void CStream::WriteInteger(int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    WriteRaw(b, 4);
}

void CStream::WriteReal(double value) {
    uint64_t v;
    std::memcpy(&v, &value, sizeof v);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    WriteRaw(b, 8);
}

void CStream::WriteString(std::string_view text) {
    // The length prefix is a signed 32-bit integer, which bounds the text; no terminator follows
    // it.
    if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw StreamError("string too long for the stream");
    WriteInteger(static_cast<int32_t>(text.size()));
    WriteRaw(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void CStream::WriteStream(const CStream& source) {
    if (source.Size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw StreamError("sub-stream too long");
    WriteInteger(static_cast<int32_t>(source.Size()));
    WriteRaw(source.buf_.data(), source.Size());
}

void CStream::WriteStreamC(const CStream& source) {
    // The whole source buffer is compressed, whatever its position; the size check applies to the
    // packed bytes.
    std::vector<uint8_t> packed = Deflate(source.buf_);
    if (packed.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw StreamError("sub-stream too long");
    WriteInteger(static_cast<int32_t>(packed.size()));
    WriteRaw(packed.data(), packed.size());
}

void CStream::WriteStreamE(const CStream& source, StreamRandom& random) {
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    // A Fisher-Yates shuffle of the identity, so table is a permutation that ReadStreamE can
    // invert.
    for (int i = 255; i > 0; --i) std::swap(table[i], table[random.Below(static_cast<uint32_t>(i + 1))]);
    int32_t a = static_cast<int32_t>(random.Below(64) + 1);
    int32_t b = static_cast<int32_t>(random.Below(64) + 1);
    WriteInteger(a);
    WriteInteger(b);
    for (int32_t i = 0; i < a; ++i) WriteWord(random.Next());
    WriteRaw(table, 256);
    for (int32_t i = 0; i < b; ++i) WriteWord(random.Next());

    std::vector<uint8_t> x = source.buf_;
    // Each byte swaps with the one t = table[i mod 256] places earlier, or with byte 0 when i < t;
    // later swaps may move bytes already moved.
    for (size_t i = 0; i < x.size(); ++i) {
        size_t t = table[i & 0xFF];
        std::swap(x[i], x[i >= t ? i - t : 0]);
    }
    // Each byte is added to the already substituted byte before it and to its index modulo 256,
    // then looked up in table; byte 0 stays plain.
    for (size_t i = 1; i < x.size(); ++i)
        x[i] = table[static_cast<uint8_t>(x[i] + x[i - 1] + static_cast<uint8_t>(i))];
    if (x.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw StreamError("sub-stream too long");
    WriteInteger(static_cast<int32_t>(x.size()));
    WriteRaw(x.data(), x.size());
}

void CStream::WriteBitmap(const TBitmap32* bitmap) {
    // A null or empty bitmap writes only the false flag, which ReadBitmap reads as no image.
    if (!bitmap || bitmap->Empty()) {
        WriteBoolean(false);
        return;
    }
    WriteBoolean(true);
    WriteStreamC(CStream(EncodeBmp(*bitmap)));
}

std::string CStream::ConvertToString() const {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.resize(buf_.size() * 2);
    for (size_t i = 0; i < buf_.size(); ++i) {
        out[2 * i] = digits[buf_[i] >> 4];
        out[2 * i + 1] = digits[buf_[i] & 15];
    }
    return out;
}

static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool CStream::ConvertFromString(std::string_view text) {
    if (text.size() % 2) return false;
    std::vector<uint8_t> out(text.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    buf_ = std::move(out);
    pos_ = 0;
    return true;
}

// The substitution table of extension package data, built from the key.
static std::array<uint8_t, 256> DecryptTable(int32_t key) {
    // The key splits into remainder and quotient by 250, negative parts are raised by 256, and a
    // gets 6 more: key 510 gives a = 16 and b = 2.
    int32_t a = key % 250, b = key / 250;
    if (a < 0) a += 256;
    if (b < 0) b += 256;
    a += 6;
    std::array<uint8_t, 256> t;
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
    // Ten thousand swaps of neighbours j and j + 1, with j from 1 to 254, so t[0] is never moved
    // and stays 0; for key 510, step i = 1 exchanges t[19] and t[20].
    for (int64_t i = 1; i <= 10000; ++i) {
        // Keys far below zero leave b negative; a floored remainder keeps j inside the table
        // and agrees with the plain remainder whenever that one is defined.
        int64_t j = (((i * a + b) % 254) + 254) % 254 + 1;
        std::swap(t[static_cast<size_t>(j)], t[static_cast<size_t>(j + 1)]);
    }
    return t;
}

static void Substitute(std::vector<uint8_t>& buf, const uint8_t* map, int64_t pos, int64_t count) {
    // A negative start counts as 0, and a start at or past the end changes nothing; with 10 bytes
    // and pos 4, count 3 maps bytes 4 to 6, while count 0 maps bytes 4 to 9.
    if (pos < 0) pos = 0;
    if (static_cast<uint64_t>(pos) >= buf.size()) return;
    size_t start = static_cast<size_t>(pos);
    size_t end = buf.size();
    if (count > 0 && static_cast<uint64_t>(count) < end - start) end = start + static_cast<size_t>(count);
    for (size_t i = start; i < end; ++i) buf[i] = map[buf[i]];
}

void CStream::Decrypt(int32_t key, int64_t pos, int64_t count) {
    std::array<uint8_t, 256> t = DecryptTable(key);
    uint8_t u[256] = {};
    // u inverts t; the loop starts at 1 because t[0] is 0 and u[0] already holds 0.
    for (int i = 1; i < 256; ++i) u[t[i]] = static_cast<uint8_t>(i);
    Substitute(buf_, u, pos, count);
}

void CStream::Encrypt(int32_t key, int64_t pos, int64_t count) {
    std::array<uint8_t, 256> t = DecryptTable(key);
    // Encrypt maps bytes through t and Decrypt through its inverse, so Decrypt with the same key,
    // start and count restores the bytes.
    Substitute(buf_, t.data(), pos, count);
}

namespace {

// Whether a well-formed sequence starts at byte i, and its length.
bool ValidUtf8At(std::string_view s, size_t i, size_t& len) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    if (c < 0x80) {
        len = 1;
        return true;
    }
    // Lead bytes C0, C1, anything above F4 and lone continuation bytes 80 to BF are refused at
    // once; starting at C2 already excludes two-byte overlong forms.
    if (c >= 0xC2 && c <= 0xDF)
        len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        len = 4, cp = c & 0x07;
    else
        return false;
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return false;
        cp = cp << 6 | (d & 0x3F);
    }
    // Overlong three- and four-byte forms, code points past 10FFFF and surrogates fail: E0 80 80
    // decodes to 0 and fails, and ED A0 80 decodes to D800 and fails.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    return true;
}

// The length of the well-formed start of s.
size_t ValidUtf8Prefix(std::string_view s) {
    size_t i = 0, len = 0;
    while (i < s.size()) {
        // Plain ASCII, eight bytes at a time.
        while (i + 8 <= s.size()) {
            uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= s.size() || !ValidUtf8At(s, i, len)) break;
        i += len;
    }
    return std::min(i, s.size());
}

} // namespace

bool IsValidUtf8(std::string_view s) {
    return ValidUtf8Prefix(s) == s.size();
}

std::string SanitizeUtf8(std::string_view s) {
    size_t i = ValidUtf8Prefix(s), len = 0;
    if (i == s.size()) return std::string(s);
    std::string out(s.substr(0, i));
    while (i < s.size()) {
        if (ValidUtf8At(s, i, len)) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            // Each invalid byte becomes one U+FFFD and scanning resumes at the next byte, so
            // "A\xC3(" becomes "A", U+FFFD, "(".
            out.append("\xEF\xBF\xBD");
            ++i;
        }
    }
    return out;
}

std::vector<uint8_t> Deflate(std::span<const uint8_t> data) {
    // compressBound is zlib's worst-case size; compress2 rewrites bound with the actual length,
    // and out is then cut to it.
    uLongf bound = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(bound);
    if (compress2(out.data(), &bound, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw StreamError("compression failed");
    out.resize(bound);
    return out;
}

CInflater::CInflater() {
#if KESTRIN_HAVE_LIBDEFLATE
    fast_ = libdeflate_alloc_decompressor();
#endif
}

CInflater::~CInflater() {
#if KESTRIN_HAVE_LIBDEFLATE
    if (fast_) libdeflate_free_decompressor(fast_);
#endif
}

namespace {

// A first guess at a stream's inflated size: what earlier streams left, else four times the
// compressed size; never more than the limit. Memory follows the real size, not a claim.
size_t InflateGuess(std::span<const uint8_t> data, size_t limit) {
    // Four times the input plus 64, at most 64 MiB and never above limit: 1000 input bytes give
    // 4064.
    return std::min(std::min(data.size() * 4 + 64, size_t(64) << 20), limit);
}

} // namespace

std::span<const uint8_t> CInflater::Inflate(std::span<const uint8_t> data, size_t limit) {
#if KESTRIN_HAVE_LIBDEFLATE
    // zlib honours a header's window size smaller than the largest (and refuses distances past
    // it); libdeflate does not look. Such streams are rare: the plain path takes them.
    const bool largestWindow = data.size() >= 2 && (data[0] >> 4) == 7;
    if (fast_ && largestWindow) {
        const size_t guess = InflateGuess(data, limit);
        if (buffer_.size() < guess) buffer_.resize(guess);
        for (;;) {
            const size_t usable = std::min(buffer_.size(), limit);
            uint8_t none = 0;
            // With no room at all, a one-byte dummy stands in so the decompressor still gets a
            // valid pointer.
            uint8_t* out = usable > 0 ? buffer_.data() : &none;
            size_t used = 0, produced = 0;
            const libdeflate_result r =
                libdeflate_zlib_decompress_ex(fast_, data.data(), data.size(), out, usable, &used, &produced);
            if (r == LIBDEFLATE_SUCCESS) return std::span<const uint8_t>(buffer_.data(), produced);
            if (r != LIBDEFLATE_INSUFFICIENT_SPACE) throw StreamError("corrupted compressed data");
            if (usable == limit) throw StreamError("compressed data expands beyond the size limit");
            // Doubles, capped at limit but at least one byte larger than before, then decodes the
            // whole stream again: 4064, 8128, 16256 and so on.
            buffer_.resize(std::max(usable + 1, std::min(buffer_.size() * 2, limit)));
        }
    }
#endif
    return InflateReference(data, limit);
}

std::span<const uint8_t> CInflater::InflateReference(std::span<const uint8_t> data, size_t limit) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw StreamError("decompression failed");
    // Start from a guess (or what earlier streams left) and grow as output actually arrives.
    const size_t guess = InflateGuess(data, limit);
    if (buffer_.size() < guess) buffer_.resize(guess);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    size_t produced = 0;
    int rc;
    for (;;) {
        size_t usable = std::min(buffer_.size(), limit);
        // The buffer is full of output: either grow it or, at the limit, test whether the stream
        // is over.
        if (produced == usable) {
            if (usable == limit) {
                // At the limit: fine only if the stream ends here without another byte.
                uint8_t probe;
                z.next_out = &probe;
                z.avail_out = 1;
                rc = inflate(&z, Z_NO_FLUSH);
                if (rc == Z_STREAM_END && z.avail_out == 1) break;
                inflateEnd(&z);
                throw StreamError("compressed data expands beyond the size limit");
            }
            buffer_.resize(std::max(produced + 1, std::min(buffer_.size() * 2, limit)));
            usable = std::min(buffer_.size(), limit);
        }
        z.next_out = buffer_.data() + produced;
        // At most 1 GiB per call, so the count fits zlib's uInt avail_out.
        const size_t chunk = std::min<size_t>(usable - produced, 1u << 30);
        z.avail_out = static_cast<uInt>(chunk);
        rc = inflate(&z, Z_NO_FLUSH);
        produced += chunk - z.avail_out;
        if (rc == Z_STREAM_END) break;
        // Any other zlib error ends the loop and throws below; Z_BUF_ERROR with input left only
        // means output room ran out, which the next pass adds.
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // input ended before the stream did
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) throw StreamError("corrupted compressed data");
    return std::span<const uint8_t>(buffer_.data(), produced);
}

void CInflater::Trim(size_t keep) {
    if (buffer_.capacity() > keep) std::vector<uint8_t>().swap(buffer_);
}

std::vector<uint8_t> Inflate(std::span<const uint8_t> data, size_t limit) {
    // One buffer per thread: the result is copied out at its exact size, never zeroed first.
    thread_local CInflater inflater;
    const std::span<const uint8_t> out = inflater.Inflate(data, limit);
    std::vector<uint8_t> result(out.begin(), out.end());
    // Buffers of up to 4 MiB capacity stay with the thread for the next call; bigger ones are
    // released.
    inflater.Trim(size_t(4) << 20);
    return result;
}

} // namespace kestrin
