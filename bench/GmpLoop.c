/* The GMP arithmetic of one class-group squaring at a 1024-bit discriminant, in a loop: products,
 * divisions with remainder and an extended gcd of operands of 512 and 1024 bits, the calls that
 * dominate chiavdf's prover. Built for Linux against the system's GMP and for Windows against the
 * SDK's libgmp-10.dll (both GMP 6.2.1 with --enable-fat), it tells GMP's and Wine's share of the
 * Windows prover's gap from the share of chiavdf's own code. A plain integer loop beside it shows
 * what Wine costs code that makes no calls at all, and a loop of temporaries made and freed what the
 * C run time's heap costs.
 * Usage: gmp_loop ITERATIONS   prints "gmp|allocating|integer N iterations in S s", one line each. */
#include <gmp.h>
#include <stdio.h>
#include <stdlib.h>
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
    for (long i = 0; i < iterations; ++i) {
        for (int k = 0; k < 64; ++k) {
            mpz_t fresh;
            mpz_init(fresh);
            mpz_mul(fresh, a, b);
            mpz_add_ui(fresh, fresh, (unsigned long)k);
            mpz_xor(c, c, fresh);
            mpz_clear(fresh);
        }
    }
    double allocating = now() - began;
    printf("allocating %ld iterations in %.3f s (check %lx)\n", iterations, allocating, mpz_get_ui(c));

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
