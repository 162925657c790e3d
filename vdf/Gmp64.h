// Force-included into every C++ source of chiavdf that the Windows build compiles (the module and
// vdf_check).
//
// chiavdf hands 64-bit integers to GMP's `long` and `unsigned long` functions (mpz_mul_si in the
// reducer, the _ui and _si calls of the partial xgcd, mpz_powm_ui, the integer constructors), reads
// them back with mpz_get_ui and takes labs of them: right where long has 64 bits. On 64-bit
// Windows long has 32, so the upper half of each value would be dropped without a word, the forms
// come out wrong and the prover never finishes. Here every such function gets an overload for
// 64-bit arguments that keeps all 64 bits (a value that fits in long still goes to GMP's own
// function), mpz_get_ui returns the whole lowest limb, and labs of a 64-bit value stays 64-bit.
// Where long already has 64 bits this header does nothing.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <gmpxx.h>  // first, so that its own inline code keeps GMP's plain functions

#if defined(_WIN32) && !defined(_MSC_VER)
#include <cerrno>
// alloc.hpp, which the binding includes but never uses (nothing calls its init_gmp), names
// posix_memalign outside MSVC; Windows has none. Its one caller treats the failure as no memory.
inline int posix_memalign(void**, size_t, size_t) { return ENOMEM; }
#endif

#if LONG_MAX < INT64_MAX

static_assert(sizeof(mp_limb_t) == 8, "one GMP limb must hold a 64-bit value");

namespace orvane_gmp64 {

// 64-bit integer types: long long, unsigned long long (int64_t, uint64_t, size_t on Windows).
template <typename T>
using IfWide = std::enable_if_t<std::is_integral_v<T> && sizeof(T) == 8, int>;

// A 64-bit value as a read-only mpz over one limb of its own: no allocation.
class Operand {
public:
    explicit Operand(uint64_t magnitude, bool negative = false) : limb_(magnitude)
    {
        mpz_roinit_n(value_, &limb_, negative ? -1 : 1);  // normalises a zero limb to 0
    }
    static Operand fromSigned(int64_t v)
    {
        return Operand(v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), v < 0);
    }
    Operand(const Operand&) = delete;
    Operand& operator=(const Operand&) = delete;
    mpz_srcptr get() const { return value_; }

private:
    mp_limb_t limb_;
    mpz_t value_;
};

inline bool fitsUnsignedLong(uint64_t v) { return v <= ULONG_MAX; }
inline bool fitsLong(int64_t v) { return v >= LONG_MIN && v <= LONG_MAX; }

// The lowest 64 bits of |z|, as mpz_get_ui gives them where long has 64 bits.
inline uint64_t lowBits(mpz_srcptr z) { return mpz_size(z) == 0 ? 0 : mpz_getlimbn(z, 0); }

}  // namespace orvane_gmp64

// The overloads carry GMP's own symbol names, which its mpz_ macros expand to. Signed forms take
// an unsigned 64-bit argument as its two's complement, as a conversion to a 64-bit long does.

template <typename T, orvane_gmp64::IfWide<T> = 0>
inline void __gmpz_set_ui(mpz_ptr r, T v)
{
    const uint64_t u = static_cast<uint64_t>(v);
    if (orvane_gmp64::fitsUnsignedLong(u))
        __gmpz_set_ui(r, static_cast<unsigned long>(u));
    else
        mpz_set(r, orvane_gmp64::Operand(u).get());
}

template <typename T, orvane_gmp64::IfWide<T> = 0>
inline void __gmpz_set_si(mpz_ptr r, T v)
{
    const int64_t s = static_cast<int64_t>(v);
    if (orvane_gmp64::fitsLong(s))
        __gmpz_set_si(r, static_cast<long>(s));
    else
        mpz_set(r, orvane_gmp64::Operand::fromSigned(s).get());
}

template <typename T, orvane_gmp64::IfWide<T> = 0>
inline void __gmpz_init_set_ui(mpz_ptr r, T v)
{
    mpz_init(r);
    __gmpz_set_ui(r, v);
}

template <typename T, orvane_gmp64::IfWide<T> = 0>
inline void __gmpz_init_set_si(mpz_ptr r, T v)
{
    mpz_init(r);
    __gmpz_set_si(r, v);
}

// r = a op v for the _ui forms of add, sub and mul, and r += / -= a * v.
#define ORVANE_GMP64_BINARY_UI(name, full)                                                        \
    template <typename T, orvane_gmp64::IfWide<T> = 0>                                            \
    inline void name(mpz_ptr r, mpz_srcptr a, T v)                                                \
    {                                                                                             \
        const uint64_t u = static_cast<uint64_t>(v);                                              \
        if (orvane_gmp64::fitsUnsignedLong(u))                                                    \
            name(r, a, static_cast<unsigned long>(u));                                            \
        else                                                                                      \
            full(r, a, orvane_gmp64::Operand(u).get());                                           \
    }
ORVANE_GMP64_BINARY_UI(__gmpz_add_ui, mpz_add)
ORVANE_GMP64_BINARY_UI(__gmpz_sub_ui, mpz_sub)
ORVANE_GMP64_BINARY_UI(__gmpz_mul_ui, mpz_mul)
ORVANE_GMP64_BINARY_UI(__gmpz_addmul_ui, mpz_addmul)
ORVANE_GMP64_BINARY_UI(__gmpz_submul_ui, mpz_submul)
#undef ORVANE_GMP64_BINARY_UI

template <typename T, orvane_gmp64::IfWide<T> = 0>
inline void __gmpz_mul_si(mpz_ptr r, mpz_srcptr a, T v)
{
    const int64_t s = static_cast<int64_t>(v);
    if (orvane_gmp64::fitsLong(s))
        __gmpz_mul_si(r, a, static_cast<long>(s));
    else
        mpz_mul(r, a, orvane_gmp64::Operand::fromSigned(s).get());
}

template <typename T, orvane_gmp64::IfWide<T> = 0>
inline void __gmpz_powm_ui(mpz_ptr r, mpz_srcptr base, T exponent, mpz_srcptr mod)
{
    const uint64_t u = static_cast<uint64_t>(exponent);
    if (orvane_gmp64::fitsUnsignedLong(u))
        __gmpz_powm_ui(r, base, static_cast<unsigned long>(u), mod);
    else
        mpz_powm(r, base, orvane_gmp64::Operand(u).get(), mod);
}

template <typename T, orvane_gmp64::IfWide<T> = 0>
inline int __gmpz_cmp_ui(mpz_srcptr z, T v)
{
    const uint64_t u = static_cast<uint64_t>(v);
    if (orvane_gmp64::fitsUnsignedLong(u))
        return __gmpz_cmp_ui(z, static_cast<unsigned long>(u));
    return mpz_cmp(z, orvane_gmp64::Operand(u).get());
}

template <typename T, orvane_gmp64::IfWide<T> = 0>
inline int __gmpz_cmp_si(mpz_srcptr z, T v)
{
    const int64_t s = static_cast<int64_t>(v);
    if (orvane_gmp64::fitsLong(s))
        return __gmpz_cmp_si(z, static_cast<long>(s));
    return mpz_cmp(z, orvane_gmp64::Operand::fromSigned(s).get());
}

// gmp.h's comparison macros cast the value to unsigned long before any overload could see it.
#undef mpz_cmp_ui
#define mpz_cmp_ui(z, v) __gmpz_cmp_ui(z, v)
#undef mpz_cmp_si
#define mpz_cmp_si(z, v) __gmpz_cmp_si(z, v)

// Widening the result keeps every caller's low bits as they were; 64-bit callers get the rest.
#undef mpz_get_ui
#define mpz_get_ui(z) orvane_gmp64::lowBits(z)

template <typename T, std::enable_if_t<std::is_same_v<T, long long>, int> = 0>
inline long long labs(T v)
{
    return v < 0 ? -v : v;
}

#endif
