#pragma once
// std::bit_cast where the C++ library lacks it (the browser build's), same meaning.

#include <cstring>
#include <type_traits>

namespace kestrin {

template <class To, class From>
    requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>)
To BitCast(const From& from) {
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

} // namespace kestrin
