/*
 * Stores a value either unboxed, as a real or a text pointer, or in a shared reference-counted box
 * that carries both a real and a text. Become chooses the form. Insertion and erasure move the
 * stored bytes raw, so shifting entries never touches reference counts.
 */
#include "script/ds_value.h"

#include <cstring>
#include <new>
#include <string>

#include "base/bit_cast.h"
#include "base/stream.h"

namespace kestrin {

RValue DsValue::Value() const noexcept {
    if (IsReal()) return RValue(val());
    RText* text = Text();
    if (text) text->Retain();
    return RValue::Adopt(text);
}

void DsValue::InsertAt(std::vector<DsValue>& values, size_t at, DsValue&& value) {
    values.emplace_back(); // a plain real: its bytes may be overwritten without a release
    DsValue* d = values.data();
    const size_t last = values.size() - 1;
    std::memmove(static_cast<void*>(d + at + 1), static_cast<const void*>(d + at),
                 (last - at) * sizeof(DsValue));
    // The bytes at `at` now belong to the value at at + 1.
    new (d + at) DsValue(std::move(value));
}

void DsValue::EraseAt(std::vector<DsValue>& values, size_t at) {
    DsValue* d = values.data();
    // Destroyed first so that its text is released before its bytes are overwritten.
    d[at].~DsValue();
    const size_t last = values.size() - 1;
    std::memmove(static_cast<void*>(d + at), static_cast<const void*>(d + at + 1),
                 (last - at) * sizeof(DsValue));
    // The last bytes now belong to the value before them.
    new (d + last) DsValue();
    values.pop_back();
}

void DsValue::DropBoth() noexcept {
    // The box may be shared, so the text and the box are freed only with the last reference.
    if (--both_->refs == 0) {
        RText::Release(both_->text);
        delete both_;
    }
}

void DsValue::Become(int32_t kind, double val, RText* text) {
    Both* both = nullptr;
    // A string kind stays unboxed only when its number is +0.0 bit for bit; -0.0 has a set sign
    // bit and is boxed.
    const bool plain = kind == kKindReal ? text == nullptr : BitCast<uint64_t>(val) == 0;
    if (!plain) {
        try {
            both = new Both{1, val, text};
        } catch (...) {
            RText::Release(text);
            throw;
        }
    }
    // The old value is dropped only after allocation succeeds, so a failure leaves it intact.
    Drop();
    kind_ = kind;
    boxed_ = !plain;
    if (both)
        both_ = both;
    else if (kind == kKindReal)
        val_ = val;
    else
        text_ = text;
}

// Retains the text because AdoptText takes ownership of the reference it is given.
void DsValue::TakeText(const DsValue& value) {
    RText* text = value.Text();
    if (text) text->Retain();
    AdoptText(text);
}

// Retains its own text because Become drops the old contents before storing the same text again.
void DsValue::BecomeReal(double value) {
    RText* text = Text();
    if (text) text->Retain();
    Become(kKindReal, value, text);
}

void DsValue::AdoptText(RText* text) {
    Become(kKindString, val(), text);
}

void DsValue::SaveToStream(CStream& stream) const {
    stream.WriteInteger(kind_);
    stream.WriteReal(val());
    stream.WriteString(str());
}

void DsValue::LoadFromStream(CStream& stream) {
    const int32_t kind = stream.ReadInteger();
    const double number = stream.ReadReal();
    const std::string text = stream.ReadString();
    // All three fields are read before the checks, so the stream position is the same either way.
    if (kind != kKindReal && kind != kKindString) throw StreamError("invalid value kind");
    if (text.size() > kMaxTextBytes) throw StreamError("text too long");
    // Empty text is stored as a null pointer.
    Become(kind, number, text.empty() ? nullptr : RText::Make(text));
}

} // namespace kestrin
