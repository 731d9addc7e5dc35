/*
 * Implements the out-of-line parts of RText and RValue. Text lives in one malloc block holding the
 * header, the bytes and a terminating zero, and is given back with free. The file also holds the
 * copy assignment where text is involved, exact comparison for switch, and the stored record of a
 * value as kind, number and text.
 */
#include "script/value.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/stream.h"

namespace kestrin {

RText* RText::Allocate(size_t size) {
    // The limit is checked before allocating, and the block gets one extra byte for the
    // terminator.
    if (size > kMaxTextBytes) throw TextLimitFault();
    void* memory = std::malloc(sizeof(RText) + size + 1);
    if (!memory) throw std::bad_alloc();
    auto* text = static_cast<RText*>(memory);
    text->refs = 1;
    text->size = static_cast<uint32_t>(size);
    text->Data()[size] = '\0';
    return text;
}

RText* RText::Make(std::string_view text) {
    RText* t = Allocate(text.size());
    // An empty view may have a null data pointer, so the copy is skipped.
    if (!text.empty()) std::memcpy(t->Data(), text.data(), text.size());
    return t;
}

void RValue::FreeText(RText* text) noexcept {
    std::free(text);
}

void RText::Free(RText* text) noexcept {
    std::free(text);
}

bool RValue::SameAs(const RValue& other) const {
    if (kind_ != other.kind_) return false;
    if (kind_ == kKindString) return str() == other.str();
    // Reals compare with ==, so a NaN never matches itself.
    return val_ == other.val_;
}

void RValue::ReleaseText() noexcept {
    Release();
}

RValue& RValue::AssignText(const RValue& other) noexcept {
    if (other.kind_ == kKindString) {
        if (other.text_) ++other.text_->refs; // first, for self-assignment
        Release();
        text_ = other.text_;
    } else {
        Release();
        val_ = other.val_;
    }
    kind_ = other.kind_;
    return *this;
}

void RValue::SaveToStream(CStream& stream) const {
    stream.WriteInteger(kind_);
    // val() and str() fill in the other kind's field, so a string writes 0 and a real writes empty
    // text.
    stream.WriteReal(val());
    stream.WriteString(str());
}

void RValue::LoadFromStream(CStream& stream) {
    const int32_t kind = stream.ReadInteger();
    const double number = stream.ReadReal();
    std::string text = stream.ReadString();
    // All three fields are read and the length is checked before the kind is judged.
    if (text.size() > kMaxTextBytes) throw StreamError("text too long");
    if (kind == kKindString)
        SetString(text);
    else if (kind == kKindReal)
        SetReal(number);
    else
        throw StreamError("invalid value kind");
}

} // namespace kestrin
