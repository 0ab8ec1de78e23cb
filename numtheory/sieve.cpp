// sieve_range: the primes of [lo, hi] by a segmented sieve of Eratosthenes
// on the mod-30 wheel, or, where that costs more, by a short sieve and the
// primality test of what survives it.
//
// The choices and what each costs:
// - The wheel: one bit per number coprime to 30, eight per byte, so a
//   sieve of width w takes w/30 bytes and the multiples of 2, 3 and 5 are
//   never crossed off; the price is that the gaps between multiples come
//   from a table (kSteps) instead of being a fixed p.
// - Presieved patterns for 7 .. 157: copied and and-ed a segment at a time
//   (four patterns a pass) instead of crossed off, at the cost of 140 KB of
//   constant tables.
// - Segments of 32 KB (the level-1 data cache) for the small and medium
//   primes; the large primes go over the whole sieve (at most 167 KB, in
//   the level-2 cache), the denser ones prime by prime and the sparse ones
//   round by round, with no per-prime loop exit to mispredict.
// - Sieving primes past 65536 are never listed: a segmented sieve of
//   (65536, sqrt(hi)] makes them 32 KB at a time and each crosses off its
//   multiples as it comes (once past the width, at most one, found from one
//   remainder taken in double precision). Memory stays a few hundred KB at
//   any height, where listing the primes up to 2^32 would take 800 MB.
// - The method by estimated cost (sieve_method): sieving to the root costs
//   in proportion to sqrt(hi), testing the survivors of the primes up to
//   2^20 in proportion to the width; the test wins for narrow ranges high
//   up and for every range above about 3.6 * 10^17.
#include "numtheory/sieve.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "numtheory/primality.h"

namespace numtheory {

namespace {

using u128 = unsigned __int128;

// The mod-30 wheel: byte j of a sieve stands for the thirty numbers from 30j,
// bit i of it for 30j + kWheel[i]. Multiples of 2, 3 and 5 have no bit.
constexpr std::array<uint32_t, 8> kWheel = {1, 7, 11, 13, 17, 19, 23, 29};
constexpr std::array<uint32_t, 8> kGap = {6, 4, 2, 4, 2, 4, 6, 2};  // to the next residue, 29 -> 31

// The wheel index of each residue mod 30 coprime to 30, 8 for the others.
constexpr std::array<uint8_t, 30> kWheelIndex = [] {
    std::array<uint8_t, 30> t{};
    for (auto& x : t) x = 8;
    for (uint8_t i = 0; i < 8; ++i) t[kWheel[i]] = i;
    return t;
}();

// How far up from a residue k mod 30 the next one coprime to 30 is (0 if k is).
constexpr std::array<uint8_t, 30> kToWheel = [] {
    std::array<uint8_t, 30> t{};
    for (uint32_t k = 0; k < 30; ++k)
        while (kWheelIndex[(k + t[k]) % 30] == 8) ++t[k];
    return t;
}();

// The multiples p*k of a prime p = 30q + r with k coprime to 30, in the order
// of k: for k = 30j + kWheel[i], p*k lies in byte pj + q*kWheel[i] +
// r*kWheel[i]/30 at the bit of r*kWheel[i] mod 30, and the next one
// q*gap + carry bytes further on. Entry 8 * (wheel index of r) + i; `keep`
// is the byte mask that clears p*k, `next` steps i on around the wheel.
struct WheelStep {
    uint8_t carry, keep, gap;
    int8_t next;
};
constexpr auto kSteps = [] {
    std::array<WheelStep, 64> t{};
    for (uint32_t ri = 0; ri < 8; ++ri)
        for (uint32_t i = 0; i < 8; ++i) {
            const uint32_t r = kWheel[ri], k = kWheel[i], next = k + kGap[i];
            t[8 * ri + i] = {static_cast<uint8_t>(r * next / 30 - r * k / 30),
                             static_cast<uint8_t>(~(1u << kWheelIndex[r * k % 30])), static_cast<uint8_t>(kGap[i]),
                             static_cast<int8_t>(i == 7 ? -7 : 1)};
        }
    return t;
}();

// kSteps by field, each read with one load where the rounds of
// cross_off_rounds step a prime at a time.
template <class T, class F>
constexpr auto step_field(F f) {
    std::array<T, 64> t{};
    for (size_t j = 0; j < 64; ++j) t[j] = static_cast<T>(f(kSteps[j]));
    return t;
}
constexpr auto kStepKeep = step_field<uint8_t>([](const WheelStep& w) { return w.keep; });
constexpr auto kStepGap = step_field<uint32_t>([](const WheelStep& w) { return w.gap; });
constexpr auto kStepCarry = step_field<uint32_t>([](const WheelStep& w) { return w.carry; });
constexpr auto kStepNext = step_field<uint32_t>([](const WheelStep& w) { return static_cast<uint32_t>(w.next); });

// Where a sieving prime p = 30q + kWheel[ri] crosses off next: byte pos of
// the sieve, with k at wheel index i; wheel = 64q + 8ri + i.
struct Crossing {
    uint32_t pos, wheel;
};

// Clears the multiples of c's prime in bytes [c.pos, end) of s and leaves c
// at the first multiple past end. The multiples go round the wheel, eight a
// turn, the next turn p bytes on: a partial turn one multiple at a time
// (entered at c's place on the wheel, each step one test, one clear and one
// add), and whole turns eight at a time at fixed offsets from the turn's
// start.
template <size_t RI>
void cross_off(uint8_t* s, uint32_t end, Crossing& c) {
    constexpr const WheelStep* st = kSteps.data() + 8 * RI;
    const uint32_t q = c.wheel >> 6, p = 30 * q + kWheel[RI];
    uint32_t d[8];
    for (uint32_t j = 0; j < 8; ++j) d[j] = q * st[j].gap + st[j].carry;
    const uint32_t o1 = d[0], o2 = o1 + d[1], o3 = o2 + d[2], o4 = o3 + d[3], o5 = o4 + d[4], o6 = o5 + d[5],
                   o7 = o6 + d[6];
    uint32_t pos = c.pos;
    const auto done = [&](uint32_t i) { c = {pos, (c.wheel & ~7u) | i}; };
    // Each case falls through to the next multiple; past the last of a
    // turn come the whole turns, then the loop goes round for the rest.
    switch (c.wheel & 7) {
        for (;;) {
        case 0:
            if (pos >= end) return done(0);
            s[pos] &= st[0].keep;
            pos += d[0];
            [[fallthrough]];
        case 1:
            if (pos >= end) return done(1);
            s[pos] &= st[1].keep;
            pos += d[1];
            [[fallthrough]];
        case 2:
            if (pos >= end) return done(2);
            s[pos] &= st[2].keep;
            pos += d[2];
            [[fallthrough]];
        case 3:
            if (pos >= end) return done(3);
            s[pos] &= st[3].keep;
            pos += d[3];
            [[fallthrough]];
        case 4:
            if (pos >= end) return done(4);
            s[pos] &= st[4].keep;
            pos += d[4];
            [[fallthrough]];
        case 5:
            if (pos >= end) return done(5);
            s[pos] &= st[5].keep;
            pos += d[5];
            [[fallthrough]];
        case 6:
            if (pos >= end) return done(6);
            s[pos] &= st[6].keep;
            pos += d[6];
            [[fallthrough]];
        case 7:
            if (pos >= end) return done(7);
            s[pos] &= st[7].keep;
            pos += d[7];
            for (; pos + o7 < end; pos += p) {
                s[pos] &= st[0].keep;
                s[pos + o1] &= st[1].keep;
                s[pos + o2] &= st[2].keep;
                s[pos + o3] &= st[3].keep;
                s[pos + o4] &= st[4].keep;
                s[pos + o5] &= st[5].keep;
                s[pos + o6] &= st[6].keep;
                s[pos + o7] &= st[7].keep;
            }
        }
    }
}

using CrossOff = void (*)(uint8_t*, uint32_t, Crossing&);
constexpr CrossOff kCrossOff[8] = {cross_off<0>, cross_off<1>, cross_off<2>, cross_off<3>,
                                   cross_off<4>, cross_off<5>, cross_off<6>, cross_off<7>};

// The first multiple p*k >= max(p*p, 30*b0) of p with k coprime to 30, as a
// byte of the sieve that starts at byte b0; false (and c meaningless) when
// it lies past hi. No branch on the outcome: the caller keeps c or not.
bool first_multiple(uint32_t p, uint64_t b0, uint64_t hi, Crossing& c) {
    const uint64_t base = 30 * b0;
    uint64_t k;
    if (p > base >> 50) {
        // base / p below 2^50: the double-precision quotient is within one of
        // the truth and the remainder corrects it (no 64-bit division).
        const int64_t q =
            static_cast<int64_t>(static_cast<double>(base) / static_cast<double>(static_cast<int64_t>(p)));
        const int64_t r = static_cast<int64_t>(base - static_cast<uint64_t>(q) * p);
        k = static_cast<uint64_t>(q + (r > 0) + (r > static_cast<int64_t>(p)) - (r <= -static_cast<int64_t>(p)));
    } else {
        k = base / p + (base % p != 0);
    }
    k = k < p ? p : k;
    k += kToWheel[k % 30];
    const u128 m = static_cast<u128>(k) * p;
    c = {static_cast<uint32_t>((static_cast<uint64_t>(m) - base) / 30),
         (p / 30) << 6 | uint32_t{kWheelIndex[p % 30]} << 3 | kWheelIndex[k % 30]};
    return m <= hi;
}

// The primes 7 .. 157 are sieved by copying fixed patterns: byte j of a
// pattern keeps the numbers 30j + kWheel[i] that none of its primes divide,
// and the pattern repeats every product-of-its-primes bytes.
// (Built by stepping through the multiples of each prime, which keeps the
// compile-time evaluation within every compiler's step limit.)
template <uint32_t... P>
constexpr auto presieve_pattern() {
    std::array<uint8_t, (P * ...)> t{};
    for (auto& b : t) b = 0xFF;
    for (const uint32_t p : {P...})
        for (uint32_t i = 0; i < 8; ++i) {
            uint32_t j = 0;
            while ((30 * j + kWheel[i]) % p != 0) ++j;
            for (; j < t.size(); j += p) t[j] &= static_cast<uint8_t>(~(1u << i));
        }
    return t;
}
constexpr auto kPattern7 = presieve_pattern<7, 11, 13>();
constexpr auto kPattern17 = presieve_pattern<17, 19, 23>();
constexpr auto kPattern29 = presieve_pattern<29, 31>();
constexpr auto kPattern37 = presieve_pattern<37, 41>();
constexpr auto kPattern43 = presieve_pattern<43, 47>();
constexpr auto kPattern53 = presieve_pattern<53, 59>();
constexpr auto kPattern61 = presieve_pattern<61, 67>();
constexpr auto kPattern71 = presieve_pattern<71, 73>();
constexpr auto kPattern79 = presieve_pattern<79, 83>();
constexpr auto kPattern89 = presieve_pattern<89, 97>();
constexpr auto kPattern101 = presieve_pattern<101, 103>();
constexpr auto kPattern107 = presieve_pattern<107, 109>();
constexpr auto kPattern113 = presieve_pattern<113, 127>();
constexpr auto kPattern131 = presieve_pattern<131, 137>();
constexpr auto kPattern139 = presieve_pattern<139, 149>();
constexpr auto kPattern151 = presieve_pattern<151, 157>();
constexpr std::span<const uint8_t> kPatterns[] = {
    kPattern7,  kPattern17, kPattern29,  kPattern37,  kPattern43,  kPattern53,  kPattern61,  kPattern71,
    kPattern79, kPattern89, kPattern101, kPattern107, kPattern113, kPattern131, kPattern139, kPattern151};
constexpr size_t kNumPatterns = std::size(kPatterns);
constexpr std::array<uint32_t, 34> kPresieved = {7,   11,  13,  17,  19,  23,  29,  31,  37,  41, 43,  47,
                                                 53,  59,  61,  67,  71,  73,  79,  83,  89,  97, 101, 103,
                                                 107, 109, 113, 127, 131, 137, 139, 149, 151, 157};
constexpr uint32_t kPresieveMax = 157;

// Bytes [0, len) of s for the sieve bytes from `first` on, with the multiples
// of 7 .. kPresieveMax cleared (those primes too): four patterns a pass, the
// first pass writing s and the others and-ing into it, each in stretches
// where none of its patterns wraps.
void presieve(uint8_t* s, size_t len, uint64_t first) {
    static_assert(kNumPatterns % 4 == 0, "four patterns a pass");
    for (size_t k = 0; k < kNumPatterns; k += 4) {
        const uint8_t* pat[4];
        size_t size[4], off[4];
        for (size_t i = 0; i < 4; ++i) {
            pat[i] = kPatterns[k + i].data();
            size[i] = kPatterns[k + i].size();
            off[i] = static_cast<size_t>(first % size[i]);
        }
        for (size_t done = 0; done < len;) {
            size_t n = len - done;
            for (size_t i = 0; i < 4; ++i) n = std::min(n, size[i] - off[i]);
            uint8_t* d = s + done;
            const uint8_t *a = pat[0] + off[0], *b = pat[1] + off[1], *c = pat[2] + off[2], *e = pat[3] + off[3];
            if (k == 0)
                for (size_t j = 0; j < n; ++j) d[j] = a[j] & b[j] & c[j] & e[j];
            else
                for (size_t j = 0; j < n; ++j) d[j] &= a[j] & b[j] & c[j] & e[j];
            done += n;
            for (size_t i = 0; i < 4; ++i) {
                off[i] += n;
                if (off[i] == size[i]) off[i] = 0;
            }
        }
    }
}

// A segment fits the level-1 data cache. A prime above kLargePrime turns
// the wheel (p bytes) at most four times per segment and is not carried
// from segment to segment: the whole sieve (it fits the level-2 cache) is
// crossed off in one go. One that still turns the wheel kDenseTurns times
// in it does so prime by prime, eight multiples a turn; the sparser ones
// round by round, each round clearing the next multiple of every such prime
// that still has one. Neither the rounds nor the first multiples branch on
// the prime, so its few multiples cost no mispredicted loop exit.
constexpr uint32_t kSegmentBytes = 32768;
constexpr uint32_t kLargePrime = kSegmentBytes / 4;
constexpr uint32_t kDenseTurns = 2;

void cross_off_rounds(uint8_t* s, uint32_t end, Crossing* large, size_t n) {
    while (n) {
        size_t kept = 0;
        for (size_t k = 0; k < n; ++k) {
            Crossing c = large[k];
            const uint32_t j = c.wheel & 63;
            s[c.pos] &= kStepKeep[j];
            c.pos += (c.wheel >> 6) * kStepGap[j] + kStepCarry[j];
            c.wheel += kStepNext[j];
            large[kept] = c;
            kept += c.pos < end;
        }
        n = kept;
    }
}

// The large primes' crossings large[0..n), ascending by prime, over bytes
// [0, end) of s.
void cross_off_large(uint8_t* s, uint32_t end, Crossing* large, size_t n) {
    size_t dense = 0;
    while (dense < n && (large[dense].wheel >> 6) * 30 * kDenseTurns <= end) ++dense;
    for (size_t k = 0; k < dense; ++k) kCrossOff[large[k].wheel >> 3 & 7](s, end, large[k]);
    cross_off_rounds(s, end, large + dense, n - dense);
}

// Sieves [lo, hi] (hi - lo within the width limit) on the wheel with the
// primes 7 .. 157 and the sieving primes above 157 in sieving[0..n),
// ascending. Sieve byte j is bits[j - lo/30]; a bit stays set for each
// number in [lo, hi] coprime to 30 other than 1 that no sieving prime below
// it divides. nbytes is rounded up to whole 64-bit words, the extra bytes 0.
bool wheel_sieve(uint64_t lo, uint64_t hi, const uint32_t* sieving, size_t n, base::MallocArray<uint8_t>& bits,
                 size_t& nbytes) {
    const uint64_t b0 = lo / 30;
    const uint32_t used = static_cast<uint32_t>(hi / 30 - b0 + 1);
    nbytes = (used + size_t{7}) & ~size_t{7};
    bits.reset(static_cast<uint8_t*>(std::malloc(nbytes)));
    // Only the primes up to sqrt(hi) have a multiple to cross off.
    while (n && static_cast<uint64_t>(sieving[n - 1]) * sieving[n - 1] > hi) --n;
    size_t first = 0, medium = 0;
    while (first < n && sieving[first] <= kPresieveMax) ++first;
    while (first + medium < n && sieving[first + medium] <= kLargePrime) ++medium;
    base::MallocArray<Crossing> cross(static_cast<Crossing*>(std::malloc(sizeof(Crossing) * (n - first + 1))));
    if (!bits || !cross) return false;
    Crossing* large = cross.get() + medium;
    size_t nlarge = 0;
    for (size_t k = 0; k < n - first; ++k) {
        Crossing& c = k < medium ? cross[k] : large[nlarge];
        const bool hit = first_multiple(sieving[first + k], b0, hi, c);
        if (k < medium && !hit) c.pos = used;
        nlarge += k >= medium && hit;
    }

    uint8_t* s = bits.get();
    for (uint32_t seg = 0; seg < used; seg += kSegmentBytes) {
        const uint32_t end = std::min(used - seg, kSegmentBytes) + seg;
        presieve(s + seg, end - seg, b0 + seg);
        for (size_t k = 0; k < medium; ++k) kCrossOff[cross[k].wheel >> 3 & 7](s, end, cross[k]);
    }
    cross_off_large(s, used, large, nlarge);

    // The presieved primes themselves, not 1, and nothing outside [lo, hi].
    for (uint32_t p : kPresieved)
        if (lo <= p && p <= hi) s[p / 30 - b0] |= static_cast<uint8_t>(1u << kWheelIndex[p % 30]);
    if (b0 == 0) s[0] &= 0xFE;
    for (uint32_t i = 0; i < 8; ++i) {
        if (kWheel[i] < lo % 30) s[0] &= static_cast<uint8_t>(~(1u << i));
        if (kWheel[i] > hi % 30) s[used - 1] &= static_cast<uint8_t>(~(1u << i));
    }
    std::memset(s + used, 0, nbytes - used);
    return true;
}

template <class T>
bool reserve(base::MallocArray<T>& a, size_t& cap, size_t need) {
    if (need <= cap) return true;
    const size_t grown_cap = std::max(2 * cap, need);
    auto* grown = static_cast<T*>(std::realloc(a.get(), grown_cap * sizeof(T)));
    if (!grown) return false;
    a.release();
    a.reset(grown);
    cap = grown_cap;
    return true;
}

// For each value of a sieve byte: the numbers its set bits stand for less
// 30 times the byte's index, ascending (the rest 0), as T; and their count.
template <class T>
constexpr auto kByteNumbers = [] {
    std::array<std::array<T, 8>, 256> t{};
    for (uint32_t v = 0; v < 256; ++v)
        for (uint32_t i = 0, n = 0; i < 8; ++i)
            if (v >> i & 1) t[v][n++] = kWheel[i];
    return t;
}();
constexpr auto kByteCount = [] {
    std::array<uint8_t, 256> t{};
    for (uint32_t v = 0; v < 256; ++v) t[v] = static_cast<uint8_t>(std::popcount(v));
    return t;
}();

// The number of bit b of a 64-bit sieve word, less 30 times the word's first byte.
constexpr std::array<uint8_t, 64> kBitValue = [] {
    std::array<uint8_t, 64> t{};
    for (uint32_t b = 0; b < 64; ++b) t[b] = static_cast<uint8_t>(30 * (b / 8) + kWheel[b % 8]);
    return t;
}();
static_assert(std::endian::native == std::endian::little, "sieve words are read as 8 bytes, lowest first");

// Appends the numbers of the set bits of a sieve from byte b0 to out[count..],
// ascending, growing out as needed; with Test only those is_prime_64 passes.
// Without the test each byte writes four numbers (eight in the rare byte
// with more bits set) and keeps as many as it has bits: no branch per
// number, and the numbers do not wait on each other.
template <class T, bool Test>
bool collect(const uint8_t* bits, size_t nbytes, uint64_t b0, base::MallocArray<T>& out, size_t& cap, size_t& count) {
    uint64_t base = 30 * b0;
    for (size_t w = 0; w < nbytes; w += 8, base += 240) {
        uint64_t word;
        std::memcpy(&word, bits + w, 8);
        if (!word) continue;
        if (!reserve(out, cap, count + 64)) return false;
        T* o = out.get() + count;
        if constexpr (Test) {
            for (; word; word &= word - 1) {
                const uint64_t v = base + kBitValue[std::countr_zero(word)];
                if (is_prime_64(v)) *o++ = v;
            }
        } else {
            for (uint32_t j = 0; j < 8; ++j) {
                const uint8_t v = bits[w + j];
                const T first = static_cast<T>(base + 30 * j);
                const T* numbers = kByteNumbers<T>[v].data();
                for (uint32_t i = 0; i < 4; ++i) o[i] = first + numbers[i];
                if (kByteCount[v] > 4)
                    for (uint32_t i = 4; i < 8; ++i) o[i] = first + numbers[i];
                o += kByteCount[v];
            }
        }
        count = static_cast<size_t>(o - out.get());
    }
    return true;
}

// The primes from 7 to 1024, enough to sieve the primes up to
// kSievingPrimeMax.
constexpr bool trial_division_prime(uint32_t v) {
    for (uint32_t d = 2; d * d <= v; ++d)
        if (v % d == 0) return false;
    return v > 1;
}
constexpr size_t kTinyCount = [] {
    size_t n = 0;
    for (uint32_t v = 7; v <= 1024; ++v) n += trial_division_prime(v);
    return n;
}();
constexpr auto kTinyPrimes = [] {
    std::array<uint32_t, kTinyCount> t{};
    for (uint32_t v = 7, n = 0; v <= 1024; ++v)
        if (trial_division_prime(v)) t[n++] = v;
    return t;
}();

// floor(sqrt(n)), for every 64-bit n.
uint32_t isqrt(uint64_t n) {
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
    r = std::min<uint64_t>(r, UINT32_MAX);
    while (r * r > n) --r;
    while (r < UINT32_MAX && (r + 1) * (r + 1) <= n) ++r;
    return static_cast<uint32_t>(r);
}

// The wheel sieve of [0, limit] with the primes up to 1024, read off. Here
// so that sieve_range has it inlined; sieving_primes is the entry for others.
bool build_sieving_primes(uint32_t limit, base::MallocArray<uint32_t>& out, size_t& count) {
    count = 0;
    size_t cap = limit / 8 + 64, nbytes;
    out.reset(static_cast<uint32_t*>(std::malloc(cap * sizeof(uint32_t))));
    base::MallocArray<uint8_t> bits;
    return out && wheel_sieve(0, limit, kTinyPrimes.data(), kTinyPrimes.size(), bits, nbytes) &&
           collect<uint32_t, false>(bits.get(), nbytes, 0, out, cap, count);
}

// The primes above kSmallMax are never held in a list: they come out of a
// segmented wheel sieve of (kSmallMax, root] one segment at a time, sieved
// with the list of primes up to kSmallMax (enough up to 2^32), and each one
// crosses off its multiples in the window as it comes.
constexpr uint32_t kSmallMax = 65536;

// base mod p for kSmallMax < p < 2^32 and base = 30 * b0 (base_d as a
// double): the quotient in double precision is below 2^48 and within one of
// the truth, and the integer remainder corrects it exactly. A floating-point
// division pipelines where the 64-bit integer one does not.
inline uint64_t large_remainder(uint32_t p, uint64_t base, double base_d) {
    const int64_t q = static_cast<int64_t>(base_d / static_cast<double>(static_cast<int64_t>(p)));
    int64_t r = static_cast<int64_t>(base - static_cast<uint64_t>(q) * p);
    r += (r >> 63) & p;  // masks, not branches: either way is as likely
    r -= static_cast<int64_t>(-static_cast<uint64_t>(r >= static_cast<int64_t>(p)) & p);
    return static_cast<uint64_t>(r);
}

// The first multiple of p >= base as first_multiple gives it, from the
// remainder base mod p.
bool first_multiple_from(uint32_t p, uint64_t base, uint64_t r, uint64_t hi, Crossing& c) {
    uint64_t k = base / p + (r != 0);
    k = k < p ? p : k;
    k += kToWheel[k % 30];
    const u128 m = static_cast<u128>(k) * p;
    c = {static_cast<uint32_t>((static_cast<uint64_t>(m) - base) / 30),
         (p / 30) << 6 | uint32_t{kWheelIndex[p % 30]} << 3 | kWheelIndex[k % 30]};
    return m <= hi;
}

// Crosses off, in the window sieve s of `used` bytes from byte b0 (whose
// last number is hi), the multiples of every prime in (kSmallMax, root],
// the primes made segment by segment with small[0..nsmall), the primes 7 ..
// kSmallMax ascending. Holds one segment, the crossings of the small primes
// and a batch of window crossings: a fixed few hundred kilobytes whatever
// the height.
bool sieve_large(uint8_t* s, uint32_t used, uint64_t b0, uint64_t hi, uint32_t root, const uint32_t* small,
                 size_t nsmall) {
    constexpr size_t kBatch = 8192;
    base::MallocArray<uint8_t> seg(static_cast<uint8_t*>(std::malloc(kSegmentBytes)));
    base::MallocArray<Crossing> gen(static_cast<Crossing*>(std::malloc(sizeof(Crossing) * (nsmall + 1))));
    base::MallocArray<Crossing> batch(static_cast<Crossing*>(std::malloc(sizeof(Crossing) * (kBatch + 64))));
    if (!seg || !gen || !batch) return false;

    const uint64_t g_first = kSmallMax / 30, g_last = root / 30;
    size_t first = 0, ngen = 0;
    while (first < nsmall && small[first] <= kPresieveMax) ++first;
    for (size_t k = first; k < nsmall && static_cast<uint64_t>(small[k]) * small[k] <= root; ++k)
        first_multiple(small[k], g_first, UINT64_MAX, gen[ngen++]);

    const uint64_t base = 30 * b0, span = hi - base;
    const double base_d = static_cast<double>(base);
    uint8_t* g = seg.get();
    for (uint64_t g0 = g_first; g0 <= g_last; g0 += kSegmentBytes) {
        const uint32_t len = static_cast<uint32_t>(std::min<uint64_t>(g_last - g0 + 1, kSegmentBytes));
        presieve(g, len, g0);
        for (size_t k = 0; k < ngen; ++k) {
            kCrossOff[gen[k].wheel >> 3 & 7](g, len, gen[k]);
            gen[k].pos -= len;
        }
        // Only the primes in (kSmallMax, root]; the segment read as whole words.
        if (g0 == g_first)
            for (uint32_t i = 0; i < 8; ++i)
                if (30 * g0 + kWheel[i] <= kSmallMax) g[0] &= static_cast<uint8_t>(~(1u << i));
        if (g0 + len - 1 == g_last)
            for (uint32_t i = 0; i < 8; ++i)
                if (30 * g_last + kWheel[i] > root) g[len - 1] &= static_cast<uint8_t>(~(1u << i));
        const uint32_t words = (len + 7) / 8;
        std::memset(g + len, 0, 8 * words - len);

        size_t n = 0;
        uint64_t num = 30 * g0;
        for (uint32_t w = 0; w < words; ++w, num += 240) {
            uint64_t word;
            std::memcpy(&word, g + 8 * w, 8);
            for (; word; word &= word - 1) {
                const uint32_t p = static_cast<uint32_t>(num + kBitValue[std::countr_zero(word)]);
                const uint64_t r = large_remainder(p, base, base_d);
                const uint64_t off = r ? p - r : 0;
                if (off > span) continue;  // no multiple in the window: most primes, once past the width
                if (p <= span) {
                    // Possibly more than one multiple: crossed off in batches, round by round.
                    n += first_multiple_from(p, base, r, hi, batch[n]);
                    continue;
                }
                // At most one multiple, base + off = p * k: crossed off here
                // when k is coprime to 30 (its bit exists) and at least p.
                const uint64_t m = base + off;
                const uint32_t bit = kWheelIndex[m % 30];
                if (bit < 8 && m / p >= p && m <= hi) s[(m - base) / 30] &= static_cast<uint8_t>(~(1u << bit));
            }
            if (n >= kBatch) {
                cross_off_large(s, used, batch.get(), n);
                n = 0;
            }
        }
        cross_off_large(s, used, batch.get(), n);
    }
    return true;
}

}  // namespace

bool sieving_primes(uint32_t limit, base::MallocArray<uint32_t>& out, size_t& count) {
    return build_sieving_primes(limit, out, count);
}

// The method by estimated cost, in hundredths of a nanosecond (measured on
// x86-64 cores; only the ratio of the two matters, and it moves little from
// one core to another):
// - Sieving to the root: 0.33 ns per number up to sqrt(hi), which makes the
//   sieving primes a segment at a time and finds each one's first multiple
//   in the range (nearly all have none once past the width), and 0.7 ns per
//   number of the range for the crossing off and the reading out.
// - Testing: 40 ns per number of the range, nearly all of it the twelve
//   exponentiations of each prime (a prime's test costs in proportion to
//   its bits, and the share of primes falls in the same proportion, so the
//   cost per number barely moves with the height), and 0.8 ms for the
//   primes up to kSievingPrimeMax.
// The two meet near sqrt(hi) = 120 times the width plus 2.4 million: hi
// about 2 * 10^14 for a width of 10^5 and 3.6 * 10^17 for 5,000,000.
SieveMethod sieve_method(uint64_t lo, uint64_t hi) {
    const uint64_t width = hi - lo, root = isqrt(hi);
    const uint64_t sieve_cost = 33 * root + 70 * width, test_cost = 4000 * width + 80000000;
    return sieve_cost <= test_cost ? SieveMethod::sieve_to_root : SieveMethod::test_survivors;
}

// The sieving primes (up to sqrt(hi), or up to kSievingPrimeMax with the
// survivors then tested), the wheel sieve of [lo, hi], and its bits read off
// after 2, 3 and 5, which have none.
PrimeArray sieve_range_by(SieveMethod method, uint64_t lo, uint64_t hi, int& count) {
    count = 0;
    if (hi < lo || hi - lo > kSieveMaxWidth) return nullptr;
    const bool test_survivors = method == SieveMethod::test_survivors;
    const uint32_t root = isqrt(hi);
    base::MallocArray<uint32_t> sieving;
    size_t nsieving, nbytes;
    base::MallocArray<uint8_t> bits;
    if (!build_sieving_primes(test_survivors ? kSievingPrimeMax : std::min(root, kSmallMax), sieving, nsieving) ||
        !wheel_sieve(lo, hi, sieving.get(), nsieving, bits, nbytes))
        return nullptr;
    if (!test_survivors && root > kSmallMax &&
        !sieve_large(bits.get(), static_cast<uint32_t>(hi / 30 - lo / 30 + 1), lo / 30, hi, root, sieving.get(),
                     nsieving))
        return nullptr;
    sieving.reset();

    size_t cap = 8 * ((hi - lo) / 50 + 64), n = 0;
    PrimeArray out(static_cast<uint64_t*>(std::malloc(cap * sizeof(uint64_t))));
    if (!out) return nullptr;
    for (uint64_t p : {2, 3, 5})
        if (lo <= p && p <= hi) out[n++] = p;
    const bool collected = test_survivors ? collect<uint64_t, true>(bits.get(), nbytes, lo / 30, out, cap, n)
                                          : collect<uint64_t, false>(bits.get(), nbytes, lo / 30, out, cap, n);
    if (!collected) return nullptr;
    count = static_cast<int>(n);
    return out;
}

PrimeArray sieve_range(uint64_t lo, uint64_t hi, int& count) {
    return sieve_range_by(sieve_method(lo, hi), lo, hi, count);
}
}  // namespace numtheory
