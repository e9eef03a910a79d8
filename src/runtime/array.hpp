// One-based (or any lower bound), column-major arrays.
//
// The model works on arrays whose index ranges come from the input: c_tot(nc, nix),
// surf(0:nit, nc, nix), psorp_ct(mxp, nj, nc) ...  Array<T, R> owns zeroed storage;
// View<T, R> is a non-owning window with the same indexing.  Because storage is
// column-major, fixing the trailing index gives a contiguous block, so c_tot(., ix)
// is passed on as  c_tot.slice(ix)  without a copy.
//
// Bounds are checked when TORVA_BOUNDS_CHECK is defined (debug and sanitizer builds);
// a violation prints the array rank, dimension and index and aborts.
//
// Storage comes zeroed from zeroed_block: large blocks are the system's zero pages that
// cost nothing until written, so capacities far beyond what a run touches (the parcel
// and partition arrays) take no time and no memory to allocate, in every layer and
// every run of the process alike.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <tuple>
#include <type_traits>

#include "runtime/memory.hpp"

namespace torva {

// One dimension: index range lo..hi (hi < lo means empty).
struct Dim {
    long lo = 1;
    long hi = 0;
    Dim() = default;
    Dim(long n) : lo(1), hi(n) {}  // NOLINT: an extent n means 1..n, as in Fortran
    Dim(long l, long h) : lo(l), hi(h) {}
    long extent() const { return hi >= lo ? hi - lo + 1 : 0; }
};

namespace detail {
[[noreturn]] inline void bounds_fail(int rank, int dim, long idx, long lo, long hi) {
    std::fprintf(stderr, "array bounds violated: rank %d, dimension %d, index %ld not in %ld:%ld\n",
                 rank, dim + 1, idx, lo, hi);
    std::abort();
}
}  // namespace detail

// The address of an element is a dot product of its indices with strides kept from
// construction: off0 + i1 + i2*stride(2) + ... (off0 takes away the lower bounds), so an
// access has no branch and no extent to recompute.
template <class T, int R>
class View {
    static_assert(R >= 1 && R <= 7, "rank 1 to 7");

public:
    using value_type = T;
    View() = default;
    View(T* data, const std::array<Dim, R>& dims) : data_(data), dims_(dims) {
        std::ptrdiff_t stride = 1;
        off0_ = -dims_[0].lo;
        for (int d = 1; d < R; ++d) {
            stride *= static_cast<std::ptrdiff_t>(dims_[d - 1].extent());
            stride_[d - 1] = stride;
            off0_ -= dims_[d].lo * stride;
        }
    }

    // A view of non-const T converts to a view of const T.
    template <class U, class = std::enable_if_t<std::is_same_v<const U, T> && !std::is_same_v<U, T>>>
    View(const View<U, R>& o) : data_(o.data_), off0_(o.off0_), stride_(o.stride_), dims_(o.dims_) {}  // NOLINT

    template <class... I>
    T& operator()(I... idx) const {
        static_assert(sizeof...(I) == R, "wrong number of indices");
        const std::ptrdiff_t ii[R] = {static_cast<std::ptrdiff_t>(idx)...};
#ifdef TORVA_BOUNDS_CHECK
        for (int d = 0; d < R; ++d) {
            if (ii[d] < dims_[d].lo || ii[d] > dims_[d].hi) detail::bounds_fail(R, d, ii[d], dims_[d].lo, dims_[d].hi);
        }
#endif
        std::ptrdiff_t off = off0_ + ii[0];
        for (int d = 1; d < R; ++d) off += ii[d] * stride_[d - 1];
        return data_[off];
    }

    // Fix the trailing index: the contiguous block of the leading dimensions.
    auto slice(long last) const {
        static_assert(R >= 2, "slice of a rank-1 view: use operator()");
        const Dim& dl = dims_[R - 1];
#ifdef TORVA_BOUNDS_CHECK
        if (last < dl.lo || last > dl.hi) detail::bounds_fail(R, R - 1, last, dl.lo, dl.hi);
#endif
        View<T, R - 1> sub;
        const std::ptrdiff_t block = stride_[R - 2];
        sub.data_ = data_ + (last - dl.lo) * block;
        // The leading dimensions keep their strides; only the trailing lower bound's
        // share of the offset goes.
        sub.off0_ = off0_ + dl.lo * block;
        for (int d = 0; d < R - 2; ++d) sub.stride_[d] = stride_[d];
        for (int d = 0; d < R - 1; ++d) sub.dims_[d] = dims_[d];
        return sub;
    }

    T* data() const { return data_; }
    const std::array<Dim, R>& dims() const { return dims_; }
    long lbound(int d) const { return dims_[d - 1].lo; }   // d is 1-based, as in Fortran
    long ubound(int d) const { return dims_[d - 1].hi; }
    long extent(int d) const { return dims_[d - 1].extent(); }
    std::size_t size() const {
        std::size_t n = 1;
        for (const Dim& dm : dims_) n *= static_cast<std::size_t>(dm.extent());
        return n;
    }
    bool empty() const { return size() == 0; }
    // All elements in storage order.
    std::span<T> flat() const { return std::span<T>(data_, size()); }
    void fill(const T& v) const {
        for (T& e : flat()) e = v;
    }

private:
    template <class U, int S>
    friend class View;

    T* data_ = nullptr;
    std::ptrdiff_t off0_ = 0;                                  // minus the lower bounds' offset
    std::array<std::ptrdiff_t, R - 1> stride_{};  // of dimensions 2..R
    std::array<Dim, R> dims_{};
};

template <class T, int R>
class Array {
public:
    // Zero bits must mean a zero value, and elements are copied as bytes.
    static_assert(std::is_arithmetic_v<T>, "arrays of numbers only");
    using value_type = T;
    Array() = default;
    explicit Array(const std::array<Dim, R>& dims) { allocate(dims); }
    template <class... D, class = std::enable_if_t<sizeof...(D) == R>>
    explicit Array(D... d) {
        allocate(std::array<Dim, R>{Dim(d)...});
    }

    // (Re-)allocate with new bounds; every element starts zeroed.
    void allocate(const std::array<Dim, R>& dims) {
        const std::size_t n = element_count(dims);
        Storage fresh = zeroed(n);
        store_ = std::move(fresh);
        size_ = n;
        view_ = View<T, R>(store_.get(), dims);
        alloc_ = true;
    }
    template <class... D, class = std::enable_if_t<sizeof...(D) == R>>
    void allocate(D... d) {
        allocate(std::array<Dim, R>{Dim(d)...});
    }
    // New bounds keeping every element whose indices lie within the old bounds as well;
    // the others start zeroed.  Runs of zero bits are not copied: the fresh block is
    // zero already, and pages that hold nothing stay untouched.
    void regrow(const std::array<Dim, R>& dims) {
        Array fresh(dims);
        std::array<Dim, R> box;
        std::array<long, R> at;
        for (int d = 0; d < R; ++d) {
            box[d] = Dim(std::max(this->dims()[d].lo, dims[d].lo), std::min(this->dims()[d].hi, dims[d].hi));
            if (box[d].extent() == 0) {
                *this = std::move(fresh);
                return;
            }
            at[d] = box[d].lo;
        }
        const std::size_t bytes = static_cast<std::size_t>(box[0].extent()) * sizeof(T);
        const auto element = [](auto& a, const std::array<long, R>& i) {
            return std::apply([&](auto... k) { return &a(k...); }, i);
        };
        for (;;) {
            const auto* from = reinterpret_cast<const unsigned char*>(element(*this, at));
            if (std::any_of(from, from + bytes, [](unsigned char b) { return b != 0; }))
                std::memcpy(element(fresh, at), from, bytes);
            int d = 1;
            for (; d < R; ++d) {
                if (++at[d] <= box[d].hi) break;
                at[d] = box[d].lo;
            }
            if (d == R) break;
        }
        *this = std::move(fresh);
    }
    template <class... D, class = std::enable_if_t<sizeof...(D) == R>>
    void regrow(D... d) {
        regrow(std::array<Dim, R>{Dim(d)...});
    }

    void deallocate() {
        store_.reset();
        size_ = 0;
        view_ = View<T, R>(nullptr, std::array<Dim, R>{});
        alloc_ = false;
    }
    bool allocated() const { return alloc_; }

    // Number of elements of an array with these bounds.  Extents come from the input,
    // so their product may exceed what memory can address: that throws std::bad_alloc
    // rather than wrapping round to a small block that would then be overrun.
    static std::size_t element_count(const std::array<Dim, R>& dims) {
        std::size_t n = 1;
        for (const Dim& dm : dims) {
            const auto e = static_cast<std::size_t>(dm.extent());
            if (e != 0 && n > std::numeric_limits<std::size_t>::max() / sizeof(T) / e) throw std::bad_alloc();
            n *= e;
        }
        return n;
    }

    template <class... I>
    T& operator()(I... idx) {
        return view_(idx...);
    }
    template <class... I>
    const T& operator()(I... idx) const {
        return view_(idx...);
    }
    auto slice(long last) { return view_.slice(last); }
    auto slice(long last) const { return View<const T, R>(view_).slice(last); }

    View<T, R> view() { return view_; }
    View<const T, R> view() const { return View<const T, R>(view_); }
    operator View<T, R>() { return view_; }              // NOLINT: pass an array where a view is wanted
    operator View<const T, R>() const { return view(); }  // NOLINT

    T* data() { return store_.get(); }
    const T* data() const { return store_.get(); }
    const std::array<Dim, R>& dims() const { return view_.dims(); }
    long lbound(int d) const { return view_.lbound(d); }
    long ubound(int d) const { return view_.ubound(d); }
    long extent(int d) const { return view_.extent(d); }
    std::size_t size() const { return size_; }
    std::span<T> flat() { return std::span<T>(store_.get(), size_); }
    std::span<const T> flat() const { return std::span<const T>(store_.get(), size_); }
    void fill(const T& v) { view_.fill(v); }
    // Every element 0 (as fill(0)), without touching pages that hold nothing.
    void zero() { rezero_block(store_.get(), size_ * sizeof(T)); }

    // Copying an Array copies the storage and re-points the view.
    Array(const Array& o) : store_(zeroed(o.size_)), size_(o.size_), alloc_(o.alloc_) {
        if (size_ != 0) std::memcpy(store_.get(), o.store_.get(), size_ * sizeof(T));
        view_ = View<T, R>(store_.get(), o.dims());
    }
    Array& operator=(const Array& o) {
        if (this != &o) {
            Array copy(o);
            *this = std::move(copy);
        }
        return *this;
    }
    Array(Array&& o) noexcept
        : store_(std::move(o.store_)), size_(o.size_), view_(store_.get(), o.dims()), alloc_(o.alloc_) {
        o.deallocate();
    }
    Array& operator=(Array&& o) noexcept {
        if (this != &o) {
            store_ = std::move(o.store_);
            size_ = o.size_;
            view_ = View<T, R>(store_.get(), o.dims());
            alloc_ = o.alloc_;
            o.deallocate();
        }
        return *this;
    }

private:
    struct Free {
        std::size_t bytes = 0;
        void operator()(T* p) const { release_zeroed(p, bytes); }
    };
    using Storage = std::unique_ptr<T[], Free>;

    // n zeroed elements; none for n == 0.  Failure throws std::bad_alloc like new.
    static Storage zeroed(std::size_t n) {
        if (n == 0) return Storage();
        void* p = zeroed_block(n * sizeof(T));
        if (p == nullptr) throw std::bad_alloc();
        return Storage(static_cast<T*>(p), Free{n * sizeof(T)});
    }

    Storage store_;
    std::size_t size_ = 0;
    View<T, R> view_;
    bool alloc_ = false;
};

// A small fixed-length one-based array (pr_mode(3), c_print(6), ...).
template <class T, std::size_t N>
struct Fixed {
    std::array<T, N> v{};
    T& operator()(long i) {
#ifdef TORVA_BOUNDS_CHECK
        if (i < 1 || i > static_cast<long>(N)) detail::bounds_fail(1, 0, i, 1, static_cast<long>(N));
#endif
        return v[static_cast<std::size_t>(i - 1)];
    }
    const T& operator()(long i) const { return const_cast<Fixed&>(*this)(i); }
    static constexpr long size() { return static_cast<long>(N); }
    View<T, 1> view() { return View<T, 1>(v.data(), {Dim(static_cast<long>(N))}); }
    View<const T, 1> view() const { return View<const T, 1>(v.data(), {Dim(static_cast<long>(N))}); }
};

using Real1 = Array<double, 1>;
using Real2 = Array<double, 2>;
using Real3 = Array<double, 3>;
using Real4 = Array<double, 4>;
using Real5 = Array<double, 5>;
using Int1 = Array<int, 1>;
using Int2 = Array<int, 2>;
using Int3 = Array<int, 3>;
using Int4 = Array<int, 4>;

}  // namespace torva
