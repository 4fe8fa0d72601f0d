#include "foundation/Digests.h"

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace gorm {

namespace {

constexpr std::uint32_t sha256Initial[8] = {
    0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au, 0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u,
};

constexpr std::uint32_t sha256K[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u,
};

constexpr std::uint64_t sha512Initial[8] = {
    0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull, 0xa54ff53a5f1d36f1ull,
    0x510e527fade682d1ull, 0x9b05688c2b3e6c1full, 0x1f83d9abfb41bd6bull, 0x5be0cd19137e2179ull,
};

constexpr std::uint64_t sha512K[80] = {
    0x428a2f98d728ae22ull, 0x7137449123ef65cdull, 0xb5c0fbcfec4d3b2full, 0xe9b5dba58189dbbcull,
    0x3956c25bf348b538ull, 0x59f111f1b605d019ull, 0x923f82a4af194f9bull, 0xab1c5ed5da6d8118ull,
    0xd807aa98a3030242ull, 0x12835b0145706fbeull, 0x243185be4ee4b28cull, 0x550c7dc3d5ffb4e2ull,
    0x72be5d74f27b896full, 0x80deb1fe3b1696b1ull, 0x9bdc06a725c71235ull, 0xc19bf174cf692694ull,
    0xe49b69c19ef14ad2ull, 0xefbe4786384f25e3ull, 0x0fc19dc68b8cd5b5ull, 0x240ca1cc77ac9c65ull,
    0x2de92c6f592b0275ull, 0x4a7484aa6ea6e483ull, 0x5cb0a9dcbd41fbd4ull, 0x76f988da831153b5ull,
    0x983e5152ee66dfabull, 0xa831c66d2db43210ull, 0xb00327c898fb213full, 0xbf597fc7beef0ee4ull,
    0xc6e00bf33da88fc2ull, 0xd5a79147930aa725ull, 0x06ca6351e003826full, 0x142929670a0e6e70ull,
    0x27b70a8546d22ffcull, 0x2e1b21385c26c926ull, 0x4d2c6dfc5ac42aedull, 0x53380d139d95b3dfull,
    0x650a73548baf63deull, 0x766a0abb3c77b2a8ull, 0x81c2c92e47edaee6ull, 0x92722c851482353bull,
    0xa2bfe8a14cf10364ull, 0xa81a664bbc423001ull, 0xc24b8b70d0f89791ull, 0xc76c51a30654be30ull,
    0xd192e819d6ef5218ull, 0xd69906245565a910ull, 0xf40e35855771202aull, 0x106aa07032bbd1b8ull,
    0x19a4c116b8d2d0c8ull, 0x1e376c085141ab53ull, 0x2748774cdf8eeb99ull, 0x34b0bcb5e19b48a8ull,
    0x391c0cb3c5c95a63ull, 0x4ed8aa4ae3418acbull, 0x5b9cca4f7763e373ull, 0x682e6ff3d6b2b8a3ull,
    0x748f82ee5defb2fcull, 0x78a5636f43172f60ull, 0x84c87814a1f0ab72ull, 0x8cc702081a6439ecull,
    0x90befffa23631e28ull, 0xa4506cebde82bde9ull, 0xbef9a3f7b2c67915ull, 0xc67178f2e372532bull,
    0xca273eceea26619cull, 0xd186b8c721c0c207ull, 0xeada7dd6cde0eb1eull, 0xf57d4f7fee6ed178ull,
    0x06f067aa72176fbaull, 0x0a637dc5a2c898a6ull, 0x113f9804bef90daeull, 0x1b710b35131c471bull,
    0x28db77f523047d84ull, 0x32caab7b40c72493ull, 0x3c9ebe0a15c9bebcull, 0x431d67c49c100d4cull,
    0x4cc5d4becb3e42b6ull, 0x597f299cfc657e2aull, 0x5fcb6fab3ad6faecull, 0x6c44198c4a475817ull,
};

constexpr std::uint32_t ripemd160Initial[5] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u, 0xc3d2e1f0u};

inline std::uint32_t rotr(std::uint32_t x, int n) noexcept { return (x >> n) | (x << (32 - n)); }
inline std::uint64_t rotr(std::uint64_t x, int n) noexcept { return (x >> n) | (x << (64 - n)); }
inline std::uint32_t rotl(std::uint32_t x, int n) noexcept { return (x << n) | (x >> (32 - n)); }

inline std::uint32_t loadBig32(std::uint8_t const* p) noexcept
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

inline std::uint64_t loadBig64(std::uint8_t const* p) noexcept
{
    return (std::uint64_t{loadBig32(p)} << 32) | loadBig32(p + 4);
}

inline std::uint32_t loadLittle32(std::uint8_t const* p) noexcept
{
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

constexpr bool bigEndianProcessor = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

inline std::uint32_t byteSwapped(std::uint32_t x) noexcept { return __builtin_bswap32(x); }
inline std::uint64_t byteSwapped(std::uint64_t x) noexcept { return __builtin_bswap64(x); }

// A word stored whole, its bytes swapped first where the processor's order is the other one.
template <typename Word>
void storeBig(std::uint8_t* p, Word value) noexcept
{
    if constexpr (!bigEndianProcessor)
        value = byteSwapped(value);
    std::memcpy(p, &value, sizeof value);
}

template <typename Word>
void storeLittle(std::uint8_t* p, Word value) noexcept
{
    if constexpr (bigEndianProcessor)
        value = byteSwapped(value);
    std::memcpy(p, &value, sizeof value);
}

void ripemd160Blocks(std::uint32_t chain[5], std::uint8_t const* blocks, std::size_t count) noexcept
{
    std::uint32_t words[16];
    for (; count > 0; --count, blocks += 64) {
        detail::ripemd160LoadBlock(words, blocks);
        detail::ripemd160Compress(chain, words);
    }
}

} // namespace

namespace {

// The rotation and shift amounts of the SHA-2 functions: Sigma0, Sigma1, sigma0, sigma1.
template <typename Word>
struct Sha2Shape;

template <>
struct Sha2Shape<std::uint32_t> {
    static constexpr int rounds = 64;
    static constexpr int bigSigma0[3] = {2, 13, 22};
    static constexpr int bigSigma1[3] = {6, 11, 25};
    static constexpr int smallSigma0[3] = {7, 18, 3};
    static constexpr int smallSigma1[3] = {17, 19, 10};
    static constexpr std::uint32_t const* constants = sha256K;
    static std::uint32_t load(std::uint8_t const* p) noexcept { return loadBig32(p); }
};

template <>
struct Sha2Shape<std::uint64_t> {
    static constexpr int rounds = 80;
    static constexpr int bigSigma0[3] = {28, 34, 39};
    static constexpr int bigSigma1[3] = {14, 18, 41};
    static constexpr int smallSigma0[3] = {1, 8, 7};
    static constexpr int smallSigma1[3] = {19, 61, 6};
    static constexpr std::uint64_t const* constants = sha512K;
    static std::uint64_t load(std::uint8_t const* p) noexcept { return loadBig64(p); }
};

// Three rotations by r0 < r1 < r2 combined, written nested so each step depends on fewer
// independent values.
template <typename Word>
inline Word rotations(Word x, int const (&r)[3]) noexcept
{
    return rotr(x ^ rotr(x ^ rotr(x, r[2] - r[1]), r[1] - r[0]), r[0]);
}

// Two rotations and a shift.
template <typename Word>
inline Word rotationsAndShift(Word x, int const (&r)[3]) noexcept
{
    return rotr(x ^ rotr(x, r[1] - r[0]), r[0]) ^ (x >> r[2]);
}

// The end of a SHA-2 round: every working variable moves one place down, a and e take the
// round's new values.
template <typename Word>
__attribute__((always_inline)) inline void endRound(Word& a, Word& b, Word& c, Word& d, Word& e, Word& f, Word& g,
                                                    Word& h, Word newA, Word newE) noexcept
{
    h = g;
    g = f;
    f = e;
    e = newE;
    d = c;
    c = b;
    b = a;
    a = newA;
}

template <typename Word>
__attribute__((always_inline)) inline void addWorkingVariables(Word state[8], Word a, Word b, Word c, Word d, Word e,
                                                               Word f, Word g, Word h) noexcept
{
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

// Fully unrolled, so every message-schedule index and constant is fixed at compile time.
// Majority is b ^ ((a ^ b) & (b ^ c)), and this round's a ^ b is the next round's b ^ c.
template <typename Word>
void sha2Blocks(Word state[8], std::uint8_t const* blocks, std::size_t count) noexcept
{
    using Shape = Sha2Shape<Word>;
    for (; count > 0; --count, blocks += 16 * sizeof(Word)) {
        Word a = state[0], b = state[1], c = state[2], d = state[3];
        Word e = state[4], f = state[5], g = state[6], h = state[7];
        Word w[16];
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i)
            w[i] = Shape::load(blocks + sizeof(Word) * i);
        Word bXorC = b ^ c;
#pragma GCC unroll 80
        for (int i = 0; i < Shape::rounds; ++i) {
            if (i >= 16)
                w[i & 15] += rotationsAndShift(w[(i - 15) & 15], Shape::smallSigma0) + w[(i - 7) & 15] +
                             rotationsAndShift(w[(i - 2) & 15], Shape::smallSigma1);
            Word const t1 = h + rotations(e, Shape::bigSigma1) + (g ^ (e & (f ^ g))) + Shape::constants[i] + w[i & 15];
            Word const aXorB = a ^ b;
            Word const t2 = rotations(a, Shape::bigSigma0) + (b ^ (aXorB & bXorC));
            bXorC = aXorB;
            endRound(a, b, c, d, e, f, g, h, t1 + t2, d + t1);
        }
        addWorkingVariables(state, a, b, c, d, e, f, g, h);
    }
}

#if defined(__x86_64__) || defined(__i386__)

// SHA-256 on the processor's SHA extensions; vectors are named from the highest lane down.
// The state is kept as the two halves the round instruction works on (ABEF and CDGH); each
// group of four rounds takes one message vector, and the schedule runs ahead of the rounds.
__attribute__((target("sha,sse4.1"))) void sha256BlocksShaExtensions(std::uint32_t state[8],
                                                                      std::uint8_t const* blocks,
                                                                      std::size_t count) noexcept
{
    __m128i const byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
    __m128i const cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<__m128i const*>(state)), 0xB1);
    __m128i const efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<__m128i const*>(state + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; count > 0; --count, blocks += 64) {
        __m128i const abefSaved = abef;
        __m128i const cdghSaved = cdgh;
        __m128i message[4];
#pragma GCC unroll 16
        for (int group = 0; group < 16; ++group) {
            __m128i& current = message[group & 3];
            if (group < 4)
                current = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<__m128i const*>(blocks + 16 * group)),
                                           byteSwap);
            __m128i words =
                _mm_add_epi32(current, _mm_loadu_si128(reinterpret_cast<__m128i const*>(sha256K + 4 * group)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, words);
            if (group >= 3 && group <= 14) {
                __m128i& next = message[(group + 1) & 3];
                next = _mm_add_epi32(next, _mm_alignr_epi8(current, message[(group - 1) & 3], 4));
                next = _mm_sha256msg2_epu32(next, current);
            }
            words = _mm_shuffle_epi32(words, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, words);
            if (group >= 1 && group <= 12) {
                __m128i& previous = message[(group - 1) & 3];
                previous = _mm_sha256msg1_epu32(previous, current);
            }
        }
        abef = _mm_add_epi32(abef, abefSaved);
        cdgh = _mm_add_epi32(cdgh, cdghSaved);
    }

    __m128i const feba = _mm_shuffle_epi32(abef, 0x1B);
    __m128i const dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

bool processorHasShaExtensions() noexcept
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    bool const ssse3 = (ecx & bit_SSSE3) != 0;
    bool const sse41 = (ecx & bit_SSE4_1) != 0;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return false;
    bool const sha = (ebx & bit_SHA) != 0;
    return ssse3 && sse41 && sha;
}

#endif

#if defined(__x86_64__)

// SHA-512 with the message schedule on AVX2 and the rounds on BMI1 and BMI2, two blocks at a
// time. Each schedule vector holds two consecutive words of the first block in its low half and
// the same two words of the second block in its high half, so one step of the schedule serves
// both blocks; the steps never cross the halves. Schedule words plus round constants go to the
// stack, where the rounds read them.
//
// The rounds are the bottleneck, and a schedule step that the rounds wait on stalls them, so
// the schedule runs beside rounds that do not need it: while a pair's second block goes
// through its rounds, the next pair is scheduled into the words that block has already read
// (the first block read its own before). Only the first block of a call schedules its own
// words, sixteen rounds ahead of them. A single block (a count that is odd) is scheduled in
// both halves and goes through its rounds once.
//
// The rounds run in loops of sixteen rather than unrolled to eighty: unrolled, the three kinds
// of block were some 33 KB of code together, more than the instruction cache holds, and an
// input of a few blocks, which runs all three, paid for fetching and decoding them again each
// time. Rolled, they are some 12 KB.

template <int bits>
__attribute__((target("avx2"), always_inline)) inline __m256i rotateRight64(__m256i x) noexcept
{
    return _mm256_or_si256(_mm256_srli_epi64(x, bits), _mm256_slli_epi64(x, 64 - bits));
}

// The rotation by eight is a byte shuffle, one instruction instead of three.
__attribute__((target("avx2"), always_inline)) inline __m256i sha512SmallSigma0(__m256i x) noexcept
{
    __m256i const rotateByte = _mm256_set_epi64x(0x080f0e0d0c0b0a09ll, 0x0007060504030201ll, 0x080f0e0d0c0b0a09ll,
                                                 0x0007060504030201ll);
    return _mm256_xor_si256(_mm256_xor_si256(rotateRight64<1>(x), _mm256_shuffle_epi8(x, rotateByte)),
                            _mm256_srli_epi64(x, 7));
}

__attribute__((target("avx2"), always_inline)) inline __m256i sha512SmallSigma1(__m256i x) noexcept
{
    return _mm256_xor_si256(_mm256_xor_si256(rotateRight64<19>(x), rotateRight64<61>(x)), _mm256_srli_epi64(x, 6));
}

// The round constants laid out as the schedule vectors: for each pair of words, its two
// constants for the first block and the same two for the second.
struct Sha512ConstantPairs {
    alignas(32) std::uint64_t words[160];
};

constexpr Sha512ConstantPairs sha512ConstantPairs = [] {
    Sha512ConstantPairs pairs{};
    for (int i = 0; i < 80; ++i) {
        pairs.words[4 * (i / 2) + (i & 1)] = sha512K[i];
        pairs.words[4 * (i / 2) + 2 + (i & 1)] = sha512K[i];
    }
    return pairs;
}();

// Pair j of words: the first block's words 2j and 2j + 1, then the second block's.
using Sha512Schedule = std::uint64_t[160];

// Stores pair j of a schedule, with its constants added.
__attribute__((target("avx2"), always_inline)) inline void storeScheduled(Sha512Schedule& schedule, int j,
                                                                          __m256i words) noexcept
{
    std::uint64_t* const to = schedule + 4 * j;
    _mm256_store_si256(reinterpret_cast<__m256i*>(to),
                       _mm256_add_epi64(words, _mm256_load_si256(reinterpret_cast<__m256i const*>(
                                                   sha512ConstantPairs.words + 4 * j))));
}

// Words 0 to 15 of two blocks, which may be the same block twice.
__attribute__((target("avx2"), always_inline)) inline void sha512LoadPair(__m256i (&x)[8], std::uint8_t const* first,
                                                                          std::uint8_t const* second) noexcept
{
    __m256i const byteSwap = _mm256_set_epi64x(0x08090a0b0c0d0e0fll, 0x0001020304050607ll, 0x08090a0b0c0d0e0fll,
                                               0x0001020304050607ll);
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
        __m128i const low = _mm_loadu_si128(reinterpret_cast<__m128i const*>(first + 16 * j));
        __m128i const high = _mm_loadu_si128(reinterpret_cast<__m128i const*>(second + 16 * j));
        x[j] = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), byteSwap);
    }
}

// Pair n of words, n from 8 to 39, from words t - 16, t - 15, t - 7 and t - 2 of each block.
// x holds the last eight pairs, pair n - 8 at x[j], where pair n takes its place: j is n
// modulo 8, given apart so that the vectors are named at compile time where n is not.
__attribute__((target("avx2"), always_inline)) inline void sha512ScheduleStep(__m256i (&x)[8], int j,
                                                                              Sha512Schedule& schedule,
                                                                              int n) noexcept
{
    __m256i& next = x[j];
    __m256i const fifteenBack = _mm256_alignr_epi8(x[(j + 1) & 7], next, 8);
    __m256i const sevenBack = _mm256_alignr_epi8(x[(j + 5) & 7], x[(j + 4) & 7], 8);
    next = _mm256_add_epi64(_mm256_add_epi64(next, sha512SmallSigma0(fifteenBack)),
                            _mm256_add_epi64(sevenBack, sha512SmallSigma1(x[(j + 7) & 7])));
    storeScheduled(schedule, n, next);
}

// One round, in assembly because the order of its additions decides how long it takes, and the
// compiler reorders them by rules of its own: its order put the new e five dependent steps
// after the old one, and so the new a too. Here d + h + w is summed before e is known and the
// two halves of Choice, (e & f) + (~e & g), which never share a bit, go in while the big sigma
// is computed, so the new e is four steps after the old; a takes in t1 as the new e less d.
// Majority is (a & (b ^ c)) ^ (b & c), whose second half does not wait on a, and this round's
// a ^ b is the next round's b ^ c. Rotations are BMI2's, which leave their source intact, and
// ~e & g is BMI1's. The word comes by reference, so that its addition reads it where the
// schedule stored it.
__attribute__((target("bmi,bmi2"), always_inline)) inline void sha512Round(std::uint64_t& a, std::uint64_t& b,
                                                                           std::uint64_t& c, std::uint64_t& d,
                                                                           std::uint64_t& e, std::uint64_t& f,
                                                                           std::uint64_t& g, std::uint64_t& h,
                                                                           std::uint64_t& bXorC,
                                                                           std::uint64_t const& scheduledWord) noexcept
{
    std::uint64_t oldD, s, u;
    asm("add %[w], %[h]\n\t"
        "mov %[d], %[oldD]\n\t"
        "add %[h], %[d]\n\t"
        "mov %[f], %[s]\n\t"
        "and %[e], %[s]\n\t"
        "add %[s], %[d]\n\t"
        "andn %[g], %[e], %[s]\n\t"
        "add %[s], %[d]\n\t"
        "rorx $14, %[e], %[s]\n\t"
        "rorx $18, %[e], %[u]\n\t"
        "xor %[u], %[s]\n\t"
        "rorx $41, %[e], %[u]\n\t"
        "xor %[u], %[s]\n\t"
        "add %[s], %[d]\n\t"
        "mov %[d], %[h]\n\t"
        "sub %[oldD], %[h]\n\t"
        "mov %[a], %[s]\n\t"
        "and %[bXorC], %[s]\n\t"
        "mov %[b], %[u]\n\t"
        "and %[c], %[u]\n\t"
        "xor %[u], %[s]\n\t"
        "add %[s], %[h]\n\t"
        "rorx $28, %[a], %[s]\n\t"
        "rorx $34, %[a], %[u]\n\t"
        "xor %[u], %[s]\n\t"
        "rorx $39, %[a], %[u]\n\t"
        "xor %[u], %[s]\n\t"
        "add %[s], %[h]\n\t"
        "mov %[a], %[bXorC]\n\t"
        "xor %[b], %[bXorC]"
        : [h] "+&r"(h), [d] "+&r"(d), [bXorC] "+&r"(bXorC), [oldD] "=&r"(oldD), [s] "=&r"(s), [u] "=&r"(u)
        : [a] "r"(a), [b] "r"(b), [c] "r"(c), [e] "r"(e), [f] "r"(f), [g] "r"(g), [w] "m"(scheduledWord)
        : "cc");
    endRound(a, b, c, d, e, f, g, h, h, d);
}

// What a block's rounds do beside them: nothing; schedule their own pair sixteen rounds ahead
// of the rounds that read it; or schedule the next pair into the words they have just read.
enum class Sha512Beside { nothing, ownAhead, nextBehind };

// What sixteen rounds do after each pair of them: nothing, store the loaded pair j, or take
// one step of the schedule, pairs n to n + 7.
enum class Sha512Pass { roundsOnly, storeLoaded, schedule };

// Sixteen rounds over the eight pairs at words, the two words of each its block's lane. In
// sixteen the working variables move through all eight places twice and the schedule vectors
// turn once, so a loop of them starts each pass with every value where the pass before started,
// and the compiler keeps them in registers with no copies between passes.
template <Sha512Pass pass>
__attribute__((target("avx2,bmi,bmi2"), always_inline)) inline void
sha512SixteenRounds(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c, std::uint64_t& d, std::uint64_t& e,
                    std::uint64_t& f, std::uint64_t& g, std::uint64_t& h, std::uint64_t& bXorC,
                    std::uint64_t const* words, __m256i (&x)[8], Sha512Schedule& schedule, int n) noexcept
{
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
        sha512Round(a, b, c, d, e, f, g, h, bXorC, words[4 * j]);
        sha512Round(a, b, c, d, e, f, g, h, bXorC, words[4 * j + 1]);
        if (pass == Sha512Pass::storeLoaded)
            storeScheduled(schedule, j, x[j]);
        else if (pass == Sha512Pass::schedule)
            sha512ScheduleStep(x, j, schedule, n + j);
    }
}

// Eighty rounds over one block's words: lane 0 (first block) or 2 (second) of each stored
// pair. With ownAhead the pair at first and second is loaded, its first eight pairs stored
// before the rounds and the others scheduled a pass ahead of the rounds that read them; with
// nextBehind it is the next pair, stored and scheduled into the pairs these rounds have read.
// Each kind is a function of its own, so that the compiler keeps the state in registers.
template <Sha512Beside beside>
__attribute__((target("avx2,bmi,bmi2"), noinline)) void
sha512Rounds(std::uint64_t state[8], Sha512Schedule& schedule, int lane, std::uint8_t const* first,
             std::uint8_t const* second) noexcept
{
    __m256i x[8] = {};
    if (beside != Sha512Beside::nothing)
        sha512LoadPair(x, first, second);
    if (beside == Sha512Beside::ownAhead) {
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j)
            storeScheduled(schedule, j, x[j]);
    }
    std::uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
    std::uint64_t bXorC = b ^ c;
    std::uint64_t const* words = schedule + lane;
    if (beside == Sha512Beside::nextBehind) {
        sha512SixteenRounds<Sha512Pass::storeLoaded>(a, b, c, d, e, f, g, h, bXorC, words, x, schedule, 0);
        words += 32;
    }
    int const scheduling = beside == Sha512Beside::nothing ? 0 : 4;
    for (int i = 0; i < scheduling; ++i, words += 32)
        sha512SixteenRounds<Sha512Pass::schedule>(a, b, c, d, e, f, g, h, bXorC, words, x, schedule, 8 * i + 8);
    int const roundsOnly = beside == Sha512Beside::nothing ? 5 : beside == Sha512Beside::ownAhead ? 1 : 0;
    for (int i = 0; i < roundsOnly; ++i, words += 32)
        sha512SixteenRounds<Sha512Pass::roundsOnly>(a, b, c, d, e, f, g, h, bXorC, words, x, schedule, 0);
    addWorkingVariables(state, a, b, c, d, e, f, g, h);
}

__attribute__((target("avx2,bmi,bmi2"))) void sha512BlocksAvx2(std::uint64_t state[8], std::uint8_t const* blocks,
                                                                std::size_t count) noexcept
{
    if (count == 0)
        return;
    alignas(32) Sha512Schedule schedule;
    sha512Rounds<Sha512Beside::ownAhead>(state, schedule, 0, blocks, count > 1 ? blocks + 128 : blocks);
    while (count > 1) {
        count -= 2;
        blocks += 256;
        if (count == 0) {
            sha512Rounds<Sha512Beside::nothing>(state, schedule, 2, nullptr, nullptr);
            return;
        }
        // The pair after this one, which arrives in the cache while two blocks go through
        // their rounds; a prefetch beyond the input is harmless.
        for (int line = 0; line < 4; ++line)
            _mm_prefetch(reinterpret_cast<char const*>(blocks + 256 + 64 * line), _MM_HINT_T0);
        sha512Rounds<Sha512Beside::nextBehind>(state, schedule, 2, blocks, count > 1 ? blocks + 128 : blocks);
        sha512Rounds<Sha512Beside::nothing>(state, schedule, 0, nullptr, nullptr);
    }
}

bool processorHasAvx2AndBmi() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}

#endif

} // namespace

namespace detail {

void sha256BlocksPortable(std::uint32_t state[8], std::uint8_t const* blocks, std::size_t count) noexcept
{
    sha2Blocks(state, blocks, count);
}

void sha512BlocksPortable(std::uint64_t state[8], std::uint8_t const* blocks, std::size_t count) noexcept
{
    sha2Blocks(state, blocks, count);
}

// Each choice is made once, on first use; digests run during static initialisation too.
Sha256BlocksFunction sha256BlocksAccelerated() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    static Sha256BlocksFunction const accelerated = processorHasShaExtensions() ? sha256BlocksShaExtensions : nullptr;
    return accelerated;
#else
    return nullptr;
#endif
}

Sha512BlocksFunction sha512BlocksAccelerated() noexcept
{
#if defined(__x86_64__)
    static Sha512BlocksFunction const accelerated = processorHasAvx2AndBmi() ? sha512BlocksAvx2 : nullptr;
    return accelerated;
#else
    return nullptr;
#endif
}

namespace {

template <typename Function>
Function acceleratedOr(Function accelerated, Function portable) noexcept
{
    return accelerated != nullptr ? accelerated : portable;
}

} // namespace

void sha256Blocks(std::uint32_t state[8], std::uint8_t const* blocks, std::size_t count) noexcept
{
    static Sha256BlocksFunction const compress = acceleratedOr(sha256BlocksAccelerated(), sha256BlocksPortable);
    compress(state, blocks, count);
}

void sha512Blocks(std::uint64_t state[8], std::uint8_t const* blocks, std::size_t count) noexcept
{
    static Sha512BlocksFunction const compress = acceleratedOr(sha512BlocksAccelerated(), sha512BlocksPortable);
    compress(state, blocks, count);
}

namespace {

// Message word order and rotation amounts of the left and right lines, step by step.
constexpr std::uint8_t leftWord[80] = {
    0, 1, 2,  3,  4,  5,  6,  7,  8, 9, 10, 11, 12, 13, 14, 15, 7,  4,  13, 1,  10, 6,  15, 3,  12, 0, 9,
    5, 2, 14, 11, 8,  3,  10, 14, 4, 9, 15, 8,  1,  2,  7,  0,  6,  13, 11, 5,  12, 1,  9,  11, 10, 0, 8,
    12, 4, 13, 3, 7, 15, 14, 5, 6, 2, 4, 0, 5, 9, 7, 12, 2, 10, 14, 1, 3, 8, 11, 6, 15, 13,
};
constexpr std::uint8_t rightWord[80] = {
    5,  14, 7,  0, 9, 2,  11, 4,  13, 6, 15, 8, 1, 10, 3,  12, 6,  11, 3, 7,  0,  13, 5,  10, 14, 15, 8,
    12, 4,  9,  1, 2, 15, 5,  1,  3,  7, 14, 6, 9, 11, 8,  12, 2,  10, 0, 4,  13, 8,  6,  4,  1,  3,  11,
    15, 0, 5, 12, 2, 13, 9, 7, 10, 14, 12, 15, 10, 4, 1, 5, 8, 7, 6, 2, 13, 14, 0, 3, 9, 11,
};
constexpr std::uint8_t leftShift[80] = {
    11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15,
    9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,  11, 12, 14, 15, 14, 15,
    9, 8, 9, 14, 5, 6, 8, 6, 5, 12, 9, 15, 5, 11, 6, 8, 13, 12, 5, 12, 13, 14, 11, 8, 5, 6,
};
constexpr std::uint8_t rightShift[80] = {
    8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12,
    7,  6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,  15, 5,  8,  11, 14, 14,
    6, 14, 6, 9, 12, 9, 12, 5, 15, 8, 8, 5, 12, 9, 12, 5, 14, 6, 8, 13, 6, 5, 15, 13, 11, 11,
};
constexpr std::uint32_t leftConstant[5] = {0x00000000u, 0x5a827999u, 0x6ed9eba1u, 0x8f1bbcdcu, 0xa953fd4eu};
constexpr std::uint32_t rightConstant[5] = {0x50a28be6u, 0x5c4dd124u, 0x6d703ef3u, 0x7a6d76e9u, 0x00000000u};

// The five boolean functions; the left line uses them in order 0..4, the right in 4..0.
inline std::uint32_t ripemdFunction(int round, std::uint32_t x, std::uint32_t y, std::uint32_t z) noexcept
{
    switch (round) {
    case 0:
        return x ^ y ^ z;
    case 1:
        return z ^ (x & (y ^ z));
    case 2:
        return (x | ~y) ^ z;
    case 3:
        return y ^ (z & (x ^ y));
    default:
        return x ^ (y | ~z);
    }
}

} // namespace

void ripemd160Compress(std::uint32_t chain[5], std::uint32_t const words[16]) noexcept
{
    std::uint32_t al = chain[0], bl = chain[1], cl = chain[2], dl = chain[3], el = chain[4];
    std::uint32_t ar = al, br = bl, cr = cl, dr = dl, er = el;
#pragma GCC unroll 80
    for (int j = 0; j < 80; ++j) {
        int const round = j / 16;
        std::uint32_t const tl =
            rotl(al + ripemdFunction(round, bl, cl, dl) + words[leftWord[j]] + leftConstant[round], leftShift[j]) + el;
        al = el;
        el = dl;
        dl = rotl(cl, 10);
        cl = bl;
        bl = tl;
        std::uint32_t const tr =
            rotl(ar + ripemdFunction(4 - round, br, cr, dr) + words[rightWord[j]] + rightConstant[round],
                 rightShift[j]) +
            er;
        ar = er;
        er = dr;
        dr = rotl(cr, 10);
        cr = br;
        br = tr;
    }
    std::uint32_t const t = chain[1] + cl + dr;
    chain[1] = chain[2] + dl + er;
    chain[2] = chain[3] + el + ar;
    chain[3] = chain[4] + al + br;
    chain[4] = chain[0] + bl + cr;
    chain[0] = t;
}

void ripemd160LoadBlock(std::uint32_t words[16], std::uint8_t const* bytes) noexcept
{
    for (int i = 0; i < 16; ++i)
        words[i] = loadLittle32(bytes + 4 * i);
}

} // namespace detail

namespace detail {

namespace {

template <typename Algorithm>
struct Steps;

template <>
struct Steps<Sha256Algorithm> {
    static constexpr auto const& initial = sha256Initial;
    static void compress(std::uint32_t* h, std::uint8_t const* blocks, std::size_t count) noexcept
    {
        sha256Blocks(h, blocks, count);
    }
};

template <>
struct Steps<Sha512Algorithm> {
    static constexpr auto const& initial = sha512Initial;
    static void compress(std::uint64_t* h, std::uint8_t const* blocks, std::size_t count) noexcept
    {
        sha512Blocks(h, blocks, count);
    }
};

template <>
struct Steps<Ripemd160Algorithm> {
    static constexpr auto const& initial = ripemd160Initial;
    static void compress(std::uint32_t* h, std::uint8_t const* blocks, std::size_t count) noexcept
    {
        ripemd160Blocks(h, blocks, count);
    }
};

} // namespace

template <typename Algorithm>
BlockDigester<Algorithm>::BlockDigester() noexcept
{
    static_assert(std::size(Steps<Algorithm>::initial) == Algorithm::stateWords);
    std::copy(std::begin(Steps<Algorithm>::initial), std::end(Steps<Algorithm>::initial), h_);
}

// A partial head is completed in the held block, whole blocks are compressed straight from
// the input (all in one call, so that a compression that works on several blocks at once gets
// them together), the tail is kept.
template <typename Algorithm>
void BlockDigester<Algorithm>::update(void const* data, std::size_t size) noexcept
{
    constexpr std::size_t blockSize = Algorithm::blockSize;
    if (size == 0)
        return;
    auto const* bytes = static_cast<std::uint8_t const*>(data);
    if (heldBytes_ != 0) {
        std::size_t const room = blockSize - heldBytes_;
        std::size_t const take = std::min(size, room);
        std::memcpy(block_ + heldBytes_, bytes, take);
        if (size < room) {
            heldBytes_ += static_cast<std::uint32_t>(size);
            return;
        }
        Steps<Algorithm>::compress(h_, block_, 1);
        completedBytes_ += blockSize;
        bytes += take;
        size -= take;
    }
    std::size_t const count = size / blockSize;
    Steps<Algorithm>::compress(h_, bytes, count);
    completedBytes_ += static_cast<std::uint64_t>(count) * blockSize;
    std::size_t const tail = size % blockSize;
    std::memcpy(block_, bytes + count * blockSize, tail);
    heldBytes_ = static_cast<std::uint32_t>(tail);
}

// Appends the 0x80 marker, zeros and the bit length in the last lengthBytes of one or two
// blocks. Only SHA-512 has a 16-byte length field; its upper bits come from the top of the
// 64-bit byte count.
template <typename Algorithm>
typename BlockDigester<Algorithm>::result_type BlockDigester<Algorithm>::finish() noexcept
{
    constexpr std::size_t blockSize = Algorithm::blockSize;
    std::size_t const blocks = heldBytes_ < blockSize - Algorithm::lengthBytes ? 1 : 2;
    std::uint8_t* const end = block_ + blocks * blockSize;
    // A block's worth of zeros from the marker on reaches the length field in either case and
    // stays inside the two blocks. It is cleared 64 bytes a call: the compiler writes those as
    // a few wide stores, and a larger size as a string instruction that is slow to start.
#pragma GCC unroll 2
    for (std::size_t at = 0; at < blockSize; at += 64)
        std::memset(block_ + heldBytes_ + at, 0, 64);
    block_[heldBytes_] = 0x80;
    std::uint64_t const totalBytes = completedBytes_ + heldBytes_;
    if constexpr (Algorithm::bigEndian) {
        storeBig(end - 8, totalBytes << 3);
        if constexpr (Algorithm::lengthBytes == 16)
            storeBig(end - 16, totalBytes >> 61);
    } else {
        static_assert(Algorithm::lengthBytes == 8);
        storeLittle(end - 8, totalBytes << 3);
    }
    Steps<Algorithm>::compress(h_, block_, blocks);

    result_type digest;
    constexpr std::size_t wordSize = sizeof(typename Algorithm::Word);
    for (std::size_t i = 0; i < Algorithm::stateWords; ++i) {
        if constexpr (Algorithm::bigEndian)
            storeBig(digest.data() + wordSize * i, h_[i]);
        else
            storeLittle(digest.data() + wordSize * i, h_[i]);
    }
    return digest;
}

template class BlockDigester<Sha256Algorithm>;
template class BlockDigester<Sha512Algorithm>;
template class BlockDigester<Ripemd160Algorithm>;

} // namespace detail

// The SHA-256 digest fills exactly one RIPEMD-160 block with its padding, so it is
// compressed once without going through the buffering.
Hash160Digester::result_type Hash160Digester::finish() noexcept
{
    Sha256Digester::result_type const inner = sha_.finish();
    std::uint32_t words[16] = {};
    for (std::size_t i = 0; i < 8; ++i)
        words[i] = loadLittle32(inner.data() + 4 * i);
    words[8] = 0x80;
    words[14] = 256;
    std::uint32_t chain[5];
    std::copy(std::begin(ripemd160Initial), std::end(ripemd160Initial), chain);
    detail::ripemd160Compress(chain, words);
    result_type digest;
    for (std::size_t i = 0; i < 5; ++i)
        storeLittle(digest.data() + 4 * i, chain[i]);
    return digest;
}

static_assert(sizeof(XXH64_state_t) <= 88 && alignof(XXH64_state_t) <= 8, "Xxh64Digester state storage too small");

Xxh64Digester::Xxh64Digester() noexcept
{
    XXH64_reset(new (state_) XXH64_state_t, 1);
}

void Xxh64Digester::update(void const* data, std::size_t size) noexcept
{
    XXH64_update(std::launder(reinterpret_cast<XXH64_state_t*>(state_)), data, size);
}

Xxh64Digester::result_type Xxh64Digester::finish() const noexcept
{
    return XXH64_digest(std::launder(reinterpret_cast<XXH64_state_t const*>(state_)));
}

} // namespace gorm

namespace ondine {

TruncatedSha512Digester::result_type TruncatedSha512Digester::finish() noexcept
{
    gorm::Sha512Digester::result_type const full = sha_.finish();
    return Bits256(full.data());
}

Bits256 truncatedSha512(Slice bytes) noexcept
{
    TruncatedSha512Digester digester;
    digester.update(bytes);
    return digester.finish();
}

} // namespace ondine
