/* The GMP arithmetic of one class-group squaring at a 1024-bit discriminant, in a loop: products,
 * divisions with remainder and an extended gcd of operands of 512 and 1024 bits, the calls that
 * dominate chiavdf's prover. Built for Linux against the system's GMP and for Windows against the
 * SDK's libgmp-10.dll (both GMP 6.2.1 with --enable-fat), it tells GMP's and Wine's share of the
 * Windows prover's gap from the share of chiavdf's own code. A plain integer loop beside it shows
 * what Wine costs code that makes no calls at all, and a loop of temporaries made and freed what the
 * C run time's heap costs, and the same loop through free lists of its own what they win back.
 * Usage: gmp_loop ITERATIONS   prints "gmp|allocating|cached|integer N iterations in S s", one line each. */
#include <gmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#ifdef _WIN32
#include <windows.h>
static double now(void)
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return (double)counter.QuadPart / (double)frequency.QuadPart;
}
#else
static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}
#endif

/* A free list per size class, in steps of 16 bytes up to 1 KiB: what a prover could hand GMP
 * (mp_set_memory_functions) in place of the C run time's heap. Blocks it keeps are never given
 * back; only blocks it made itself ever reach it. */
enum { classes = 65 };
static void* cache[classes];
static size_t class_of(size_t size) { return (size + 15) / 16; }
static void* cached_allocate(size_t size)
{
    const size_t c = class_of(size);
    if (c >= classes)
        return malloc(size);
    if (cache[c]) {
        void* block = cache[c];
        cache[c] = *(void**)block;
        return block;
    }
    return malloc(c * 16);
}
static void cached_free(void* block, size_t size)
{
    const size_t c = class_of(size);
    if (c >= classes) {
        free(block);
        return;
    }
    *(void**)block = cache[c];
    cache[c] = block;
}
static void* cached_reallocate(void* block, size_t old, size_t size)
{
    if (class_of(old) == class_of(size) && class_of(size) < classes)
        return block;
    void* moved = cached_allocate(size);
    memcpy(moved, block, old < size ? old : size);
    cached_free(block, old);
    return moved;
}

/* Products into values made and freed each time, as chiavdf's C++ makes and drops temporaries. */
static void temporaries(long iterations, mpz_t into, const mpz_t a, const mpz_t b)
{
    for (long i = 0; i < iterations; ++i) {
        for (int k = 0; k < 64; ++k) {
            mpz_t fresh;
            mpz_init(fresh);
            mpz_mul(fresh, a, b);
            mpz_add_ui(fresh, fresh, (unsigned long)k);
            mpz_xor(into, into, fresh);
            mpz_clear(fresh);
        }
    }
}

int main(int argc, char** argv)
{
    const long iterations = argc > 1 ? atol(argv[1]) : 200000;
    gmp_randstate_t random;
    gmp_randinit_mt(random);
    gmp_randseed_ui(random, 7);
    mpz_t a, b, c, d, q, r, g, s, t;
    mpz_inits(a, b, c, d, q, r, g, s, t, NULL);
    mpz_urandomb(d, random, 1024); /* the discriminant's size */
    mpz_setbit(d, 1023);
    mpz_urandomb(a, random, 512);
    mpz_urandomb(b, random, 512);
    mpz_setbit(a, 511);
    mpz_setbit(b, 510);

    double began = now();
    for (long i = 0; i < iterations; ++i) {
        mpz_mul(c, a, b);               /* 512 x 512 */
        mpz_mul(t, c, c);               /* 1024 x 1024 */
        mpz_fdiv_qr(q, r, t, d);        /* 2048 / 1024 */
        mpz_gcdext(g, s, NULL, a, b);   /* 512-bit xgcd */
        mpz_add(a, r, s);               /* keep the operands moving, at their sizes */
        mpz_fdiv_r_2exp(a, a, 512);
        mpz_setbit(a, 511);
        mpz_xor(b, b, q);
        mpz_fdiv_r_2exp(b, b, 512);
        mpz_setbit(b, 510);
    }
    double gmp = now() - began;
    gmp_printf("gmp %ld iterations in %.3f s (check %Zx)\n", iterations, gmp, g);

    /* chiavdf's C++ makes and drops mpz temporaries all the time: the same products into values
     * made and freed each time, through GMP's allocator (the C run time's malloc; under Wine,
     * Wine's heap). */
    began = now();
    temporaries(iterations, c, a, b);
    double allocating = now() - began;
    printf("allocating %ld iterations in %.3f s (check %lx)\n", iterations, allocating, mpz_get_ui(c));

    /* The same through the free lists: values of their own, made and freed while they serve. */
    void* (*default_allocate)(size_t);
    void* (*default_reallocate)(void*, size_t, size_t);
    void (*default_free)(void*, size_t);
    mp_get_memory_functions(&default_allocate, &default_reallocate, &default_free);
    mp_set_memory_functions(cached_allocate, cached_reallocate, cached_free);
    mpz_t ca, cb, cc;
    mpz_init_set(ca, a);
    mpz_init_set(cb, b);
    mpz_init(cc);
    began = now();
    temporaries(iterations, cc, ca, cb);
    double cached = now() - began;
    printf("cached %ld iterations in %.3f s (check %lx)\n", iterations, cached, mpz_get_ui(cc));
    mpz_clears(ca, cb, cc, NULL);
    mp_set_memory_functions(default_allocate, default_reallocate, default_free);

    /* The same count of a plain integer recurrence, 2000 steps each: no calls, no memory. */
    unsigned long long x = 88172645463325252ULL;
    began = now();
    for (long i = 0; i < iterations; ++i)
        for (int k = 0; k < 2000; ++k) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
        }
    double integer = now() - began;
    printf("integer %ld iterations in %.3f s (check %llx)\n", iterations, integer, x);
    mpz_clears(a, b, c, d, q, r, g, s, t, NULL);
    gmp_randclear(random);
    return 0;
}
