// Arrays reached from their first element in the lean loops of the post-step: element
// (i, ix) of an (ld, nix) array is [(ix - 1) * ld + i - 1].
#pragma once

#include <array>

#include "runtime/array.hpp"

namespace torva {

// The first element of a view whose leading extents are `lead` and whose last extent
// covers n cells, every bound 1; nullptr where its shape is another.
template <class T, int R>
T* first_of(View<T, R> v, const std::array<long, R - 1>& lead, long n) {
    for (int d = 1; d <= R; ++d)
        if (v.lbound(d) != 1) return nullptr;
    for (int d = 1; d < R; ++d)
        if (v.extent(d) != lead[static_cast<std::size_t>(d - 1)]) return nullptr;
    return v.extent(R) >= n && n > 0 ? v.flat().data() : nullptr;
}

}  // namespace torva
