#pragma once
// CStream: the typed little-endian memory stream through which game data, saved games,
// sprite/background files and data-structure texts are read and written.
//
// Reading past the end, or a count that the remaining bytes cannot hold, throws
// StreamError: a runner fault caught by whoever started the read (the loader reports it
// as a corrupted file). No read allocates more than the input can justify.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/bit_cast.h"
#include "base/fault.h"

// The fast inflater's state (base/stream.cpp), opaque here.
struct libdeflate_decompressor;

namespace kestrin {

class TBitmap32;
class StreamCursor;

class StreamError : public RunnerFault {
public:
    using RunnerFault::RunnerFault;
};

// Source of the free choices a writer makes (filler counts, permutation tables, keys).
// Deterministic for a given seed so that builds are reproducible.
class StreamRandom {
public:
    explicit StreamRandom(uint64_t seed = 0x4B52756E47646174ull) : state_(seed ? seed : 1) {}
    uint32_t Next();
    uint32_t Below(uint32_t bound) { return bound ? Next() % bound : 0; }

private:
    uint64_t state_;
};

class CStream {
public:
    CStream() = default;
    explicit CStream(std::vector<uint8_t> bytes) : buf_(std::move(bytes)) {}
    CStream(const uint8_t* data, size_t size) : buf_(data, data + size) {}

    size_t Size() const { return buf_.size(); }
    size_t Position() const { return pos_; }
    size_t Remaining() const { return pos_ < buf_.size() ? buf_.size() - pos_ : 0; }
    void Seek(size_t pos);
    bool AtEnd() const { return pos_ >= buf_.size(); }
    const std::vector<uint8_t>& Bytes() const { return buf_; }
    std::vector<uint8_t>& Bytes() { return buf_; }
    std::vector<uint8_t> TakeBytes();
    void Clear();

    // Reading.
    // The two reads every record is made of: inline, one load when the bytes are there and the
    // machine is little-endian, as the stream is.
    int32_t ReadInteger() {
        if constexpr (std::endian::native == std::endian::little) {
            if (pos_ + 4 <= buf_.size()) [[likely]] {
                int32_t v;
                std::memcpy(&v, buf_.data() + pos_, 4);
                pos_ += 4;
                return v;
            }
        }
        return ReadIntegerBytes();
    }
    uint32_t ReadWord() { return static_cast<uint32_t>(ReadInteger()); }
    double ReadReal() {
        if constexpr (std::endian::native == std::endian::little) {
            if (pos_ + 8 <= buf_.size()) [[likely]] {
                double v;
                std::memcpy(&v, buf_.data() + pos_, 8);
                pos_ += 8;
                return v;
            }
        }
        return ReadRealBytes();
    }
    bool ReadBoolean() { return ReadInteger() > 0; }
    std::string ReadString();
    void ReadRaw(uint8_t* out, size_t count);
    std::vector<uint8_t> ReadBytes(size_t count);
    // The next `count` bytes in place; valid until the stream changes.
    std::span<const uint8_t> ReadView(size_t count);
    void Skip(size_t count);
    CStream ReadStream();
    CStream ReadStreamC();
    CStream ReadStreamE();
    // A presence flag, then a compressed BMP file. An image that does not decode reads as none.
    std::optional<TBitmap32> ReadBitmap();
    // Checks that `count` items of at least `itemSize` bytes each can still be read; throws
    // otherwise. Call before reserving or looping over a count read from the stream.
    // Inline, so that the division by a constant item size becomes a multiplication.
    size_t CheckCount(int64_t count, size_t itemSize) {
        const size_t item = itemSize == 0 ? 1 : itemSize;
        if (count < 0 || static_cast<uint64_t>(count) > Remaining() / item) [[unlikely]]
            RefuseCount(count);
        return static_cast<size_t>(count);
    }

    // Writing (at the position, growing the buffer).
    void WriteInteger(int32_t value);
    void WriteWord(uint32_t value) { WriteInteger(static_cast<int32_t>(value)); }
    void WriteReal(double value);
    void WriteBoolean(bool value) { WriteInteger(value ? 1 : 0); }
    void WriteString(std::string_view text);
    void WriteRaw(const uint8_t* data, size_t count);
    void WriteBytes(std::span<const uint8_t> bytes) { WriteRaw(bytes.data(), bytes.size()); }
    void WriteStream(const CStream& source);
    void WriteStreamC(const CStream& source);
    void WriteStreamE(const CStream& source, StreamRandom& random);
    void WriteBitmap(const TBitmap32* bitmap);

    // The whole content as two upper-case hex digits per byte, and back. ConvertFromString
    // leaves the stream unchanged and returns false when the text is not valid hex.
    std::string ConvertToString() const;
    bool ConvertFromString(std::string_view text);

    // Byte substitution used by extension package data; count <= 0 means to the end.
    void Decrypt(int32_t key, int64_t pos, int64_t count);
    void Encrypt(int32_t key, int64_t pos, int64_t count);

private:
    friend class StreamCursor;
    // Byte by byte, on any machine; throws when the stream ends first.
    int32_t ReadIntegerBytes();
    double ReadRealBytes();
    void Need(size_t count) const;
    [[noreturn]] static void RefuseCount(int64_t count);
    void Reserve(size_t count);

    std::vector<uint8_t> buf_;
    size_t pos_ = 0;
};

// Reads a stream's bytes in place, from its position on, with the checks and faults of the
// stream's own reads; Finish moves the stream past what was read. For records read by the
// thousand (the instances of a saved game), where a copy or an allocation per field shows. The
// stream must not change while a cursor reads it.
class StreamCursor {
public:
    explicit StreamCursor(const CStream& stream)
        : begin_(stream.Bytes().data()), at_(begin_ + stream.Position()), end_(begin_ + stream.Size()) {}

    size_t Remaining() const { return static_cast<size_t>(end_ - at_); }
    int32_t ReadInteger() {
        Need(4);
        uint32_t v;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&v, at_, 4);
        } else {
            v = uint32_t{at_[0]} | uint32_t{at_[1]} << 8 | uint32_t{at_[2]} << 16 | uint32_t{at_[3]} << 24;
        }
        at_ += 4;
        return static_cast<int32_t>(v);
    }
    double ReadReal() {
        Need(8);
        uint64_t v;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&v, at_, 8);
        } else {
            v = 0;
            for (int k = 7; k >= 0; --k) v = v << 8 | at_[k];
        }
        at_ += 8;
        return BitCast<double>(v);
    }
    bool ReadBoolean() { return ReadInteger() > 0; }
    // A string's bytes as stored, before SanitizeUtf8: a length of 0 or less reads as empty.
    std::string_view ReadStringBytes() {
        const int32_t n = ReadInteger();
        if (n <= 0) return {};
        Need(static_cast<size_t>(n));
        const std::string_view raw(reinterpret_cast<const char*>(at_), static_cast<size_t>(n));
        at_ += n;
        return raw;
    }
    // As CStream::CheckCount.
    size_t CheckCount(int64_t count, size_t itemSize) {
        const size_t item = itemSize == 0 ? 1 : itemSize;
        if (count < 0 || static_cast<uint64_t>(count) > Remaining() / item) [[unlikely]]
            Refuse(count);
        return static_cast<size_t>(count);
    }
    void Finish(CStream& stream) const { stream.Seek(static_cast<size_t>(at_ - begin_)); }

private:
    void Need(size_t count) const {
        if (count > Remaining()) [[unlikely]]
            RefusePastEnd();
    }
    // The faults of the stream's own reads: a read past the end; a count CheckCount refuses.
    [[noreturn]] static void RefusePastEnd();
    [[noreturn]] static void Refuse(int64_t count);

    const uint8_t* begin_;
    const uint8_t* at_;
    const uint8_t* end_;
};

// Stream text is UTF-8; malformed sequences become U+FFFD, as a round trip through the
// platform's UTF-16 text would make them.
std::string SanitizeUtf8(std::string_view bytes);
// True when SanitizeUtf8 would give the bytes back unchanged.
bool IsValidUtf8(std::string_view bytes);

// zlib helpers shared by the stream, saved files and the PNG writer.
std::vector<uint8_t> Deflate(std::span<const uint8_t> data);
// Throws StreamError on malformed data, or when the output would pass kMaxInflatedBytes:
// compressed streams nest (an image inside the settings inside the body), and each level
// can multiply the size a thousandfold, so the ratio alone bounds nothing. The limit holds one
// sprite frame of the largest size with its mask (eight bytes a pixel) and room to spare.
inline constexpr size_t kMaxInflatedBytes = size_t(576) << 20;
std::vector<uint8_t> Inflate(std::span<const uint8_t> data, size_t limit = kMaxInflatedBytes);

// Inflation into one buffer kept from call to call, so that a run of streams (the items of a
// section) grows and zeroes it once instead of growing every result by doubling. The view
// lasts until the next call or the inflater's end; the same errors as Inflate.
//
// Where libdeflate was built in, Inflate decodes each stream in one call into the buffer (about
// three times zlib's speed; a buffer found too small is doubled and the stream decoded again);
// InflateReference is zlib's streaming inflate, the plain path it is compared against.
class CInflater {
public:
    CInflater();
    ~CInflater();
    CInflater(const CInflater&) = delete;
    CInflater& operator=(const CInflater&) = delete;

    std::span<const uint8_t> Inflate(std::span<const uint8_t> data, size_t limit = kMaxInflatedBytes);
    std::span<const uint8_t> InflateReference(std::span<const uint8_t> data, size_t limit = kMaxInflatedBytes);
    // Frees the buffer when it holds more than `keep` bytes.
    void Trim(size_t keep);

private:
    std::vector<uint8_t> buffer_;
    ::libdeflate_decompressor* fast_ = nullptr;
};

} // namespace kestrin
