// What the daemon's module computes, as a plain program: built from the same chiavdf sources with
// the module's flags (on Windows also with vdf/Gmp64.h), so that the Linux and Windows builds can
// be compared line for line (tests/vdf/vdf_check_expected.txt holds the Linux build's output).
//
//   vdf_check            GMP's calls with 64-bit values at the edges of 32 and 64 bits, then a
//                        discriminant, a proof made and verified at 1024 bits, a changed proof
//                        byte and a wrong iteration count refused
//   vdf_check --bench N  the time of one proof of N iterations at 1024 bits
#include "verifier.h"
#include "prover_slow.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kBits = 1024;
const uint64_t kIterations = 20000;
const std::string kChallenge = "orvane vdf check";

std::string text(const mpz_t z)
{
    std::string out(mpz_sizeinbase(z, 10) + 2, '\0');
    mpz_get_str(out.data(), 10, z);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::string hex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Each of GMP's functions that chiavdf hands 64-bit values, called the way chiavdf calls it (with
// int64_t and uint64_t arguments), at the values where 32 bits or 64 bits run out.
void gmpCalls()
{
    const uint64_t unsignedValues[] = {0, 3, 0x7fffffff, 0x80000000, 0xffffffff, 0x100000000,
                                       0x10000000000, 0x7fffffffffffffff, 0x8000000000000000,
                                       0xffffffffffffffff};
    const int64_t signedValues[] = {0, -1, 3, INT32_MAX, int64_t(INT32_MAX) + 1, INT32_MIN,
                                    int64_t(INT32_MIN) - 1, int64_t(1) << 40, -(int64_t(1) << 40),
                                    INT64_MAX, INT64_MIN};
    mpz_t a, m, r, big;
    mpz_init_set_str(a, "1267650600228229401496703205379", 10);  // 2^100 + 3
    mpz_init_set_str(m, "618970019642690137449562111", 10);      // 2^89 - 1, a prime
    mpz_init(r);
    mpz_init(big);
    for (uint64_t u : unsignedValues) {
        std::printf("u = %" PRIu64 "\n", u);
        mpz_set_ui(r, u);
        std::printf("  set_ui %s\n", text(r).c_str());
        mpz_t fresh;
        mpz_init_set_ui(fresh, u);
        std::printf("  init_set_ui %s\n", text(fresh).c_str());
        mpz_clear(fresh);
        mpz_add_ui(r, a, u);
        std::printf("  add_ui %s\n", text(r).c_str());
        mpz_sub_ui(r, a, u);
        std::printf("  sub_ui %s\n", text(r).c_str());
        mpz_mul_ui(r, a, u);
        std::printf("  mul_ui %s\n", text(r).c_str());
        mpz_set(r, a);
        mpz_addmul_ui(r, a, u);
        std::printf("  addmul_ui %s\n", text(r).c_str());
        mpz_set(r, a);
        mpz_submul_ui(r, a, u);
        std::printf("  submul_ui %s\n", text(r).c_str());
        mpz_powm_ui(r, a, u, m);
        std::printf("  powm_ui %s\n", text(r).c_str());
        mpz_set_ui(big, 0x80000000);
        std::printf("  cmp_ui(2^31) %d\n", mpz_cmp_ui(big, u) > 0 ? 1 : mpz_cmp_ui(big, u) < 0 ? -1 : 0);
        mpz_mul_2exp(big, a, 64);
        mpz_add_ui(big, big, u);  // u in the lowest limb of a larger number
        uint64_t low = mpz_get_ui(big);
        std::printf("  get_ui %" PRIu64 "\n", low);
        mpz_mul_si(r, a, u);  // an unsigned value into a signed parameter, as the reducer does
        std::printf("  mul_si(unsigned) %s\n", text(r).c_str());
    }
    for (int64_t s : signedValues) {
        std::printf("s = %" PRId64 "\n", s);
        mpz_set_si(r, s);
        std::printf("  set_si %s\n", text(r).c_str());
        mpz_t fresh;
        mpz_init_set_si(fresh, s);
        std::printf("  init_set_si %s\n", text(fresh).c_str());
        mpz_clear(fresh);
        mpz_mul_si(r, a, s);
        std::printf("  mul_si %s\n", text(r).c_str());
        mpz_set_si(big, long(INT32_MIN));
        std::printf("  cmp_si(-2^31) %d\n", mpz_cmp_si(big, s) > 0 ? 1 : mpz_cmp_si(big, s) < 0 ? -1 : 0);
        if (s != INT64_MIN)
            std::printf("  labs %" PRId64 "\n", int64_t(labs(s)));
        integer constructed(s);
        std::printf("  integer(int64) %s\n", constructed.to_string().c_str());
        integer fromUnsigned(static_cast<uint64_t>(s));
        std::printf("  integer(uint64) %s\n", fromUnsigned.to_string().c_str());
    }
    mpz_clears(a, m, r, big, static_cast<mpz_ptr>(nullptr));
}

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// The module's verify_wesolowski: false, or the reason a proof that is no element was refused.
std::string verifyWesolowski(integer D, const std::vector<uint8_t>& x, const std::vector<uint8_t>& blob,
                             uint64_t iterations)
{
    try {
        form xf = DeserializeForm(D, x.data(), x.size());
        form y = DeserializeForm(D, blob.data(), BQFC_FORM_SIZE);
        form proof = DeserializeForm(D, blob.data() + BQFC_FORM_SIZE, BQFC_FORM_SIZE);
        bool valid = false;
        VerifyWesolowskiProof(D, xf, y, proof, iterations, valid);
        return valid ? "accepted" : "refused";
    } catch (const std::exception& e) {
        return std::string("refused (") + e.what() + ")";
    }
}

// The module's verify_n_wesolowski at recursion 0.
std::string verifyN(const integer& D, const std::vector<uint8_t>& x, std::vector<uint8_t> blob, uint64_t iterations)
{
    try {
        bool valid = CheckProofOfTimeNWesolowski(D, x.data(), blob.data(), int32_t(blob.size()), iterations, kBits, 0);
        return valid ? "accepted" : "refused";
    } catch (const std::exception& e) {
        return std::string("refused (") + e.what() + ")";
    }
}

// The module's create_discriminant and prove, as fastvdf.cpp makes them.
std::vector<uint8_t> prove(const std::vector<uint8_t>& x, uint64_t iterations)
{
    std::vector<uint8_t> challenge = bytesOf(kChallenge);
    integer D = CreateDiscriminant(challenge, kBits);
    form xf = DeserializeForm(D, x.data(), x.size());
    return ProveSlow(D, xf, iterations);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<uint8_t> generator(BQFC_FORM_SIZE, 0);
    generator[0] = 0x08;
    if (argc == 3 && std::strcmp(argv[1], "--bench") == 0) {
        uint64_t iterations = std::strtoull(argv[2], nullptr, 10);
        auto began = std::chrono::steady_clock::now();
        std::vector<uint8_t> blob = prove(generator, iterations);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
        std::printf("%" PRIu64 " iterations in %.3f s (%zu bytes)\n", iterations, took.count(), blob.size());
        return 0;
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--bench ITERATIONS]\n", argv[0]);
        return 2;
    }
    // Flushed as it goes: a run that never ends still shows how far it came.
    gmpCalls();
    std::fflush(stdout);

    std::vector<uint8_t> challenge = bytesOf(kChallenge);
    integer D = CreateDiscriminant(challenge, kBits);
    std::printf("discriminant %s\n", D.to_string().c_str());
    std::fflush(stdout);
    std::vector<uint8_t> blob = prove(generator, kIterations);
    std::printf("prove %" PRIu64 " iterations: %s\n", kIterations, hex(blob).c_str());
    std::printf("verify_wesolowski: %s\n", verifyWesolowski(D, generator, blob, kIterations).c_str());
    std::printf("verify_n_wesolowski: %s\n", verifyN(D, generator, blob, kIterations).c_str());
    for (size_t at : {size_t(5), size_t(BQFC_FORM_SIZE + 37)}) {
        std::vector<uint8_t> changed = blob;
        changed[at] ^= 0x10;
        std::printf("byte %zu changed: %s, %s\n", at, verifyWesolowski(D, generator, changed, kIterations).c_str(),
                    verifyN(D, generator, changed, kIterations).c_str());
    }
    std::printf("%" PRIu64 " iterations claimed: %s, %s\n", kIterations + 1,
                verifyWesolowski(D, generator, blob, kIterations + 1).c_str(),
                verifyN(D, generator, blob, kIterations + 1).c_str());
    return 0;
}
