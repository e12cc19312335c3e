// The show's sine, cosine, arcsine and arccosine against a reference of higher precision:
// libquadmath's 113-bit functions rounded to double, and MPFR's correctly rounded ones wherever
// the 113-bit value lies too close to a rounding boundary to decide (or disagrees with ours).
// Every function gets --count arguments (10 million by default) drawn deterministically over its
// ranges, spread over all processor threads; then the published hard-to-round cases. Exit status 1
// on any mismatch.
//
//   trig_reference [--count N] [--threads N]
#include <mpfr.h>
#include <quadmath.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "../trig_hard_cases.h"
#include "core/trig.h"

namespace {

__float128 quad(Fn fn, double x) {
    const __float128 q = x;
    switch (fn) {
        case Fn::sine: return sinq(q);
        case Fn::cosine: return cosq(q);
        case Fn::arcsine: return asinq(q);
        case Fn::arccosine: return acosq(q);
    }
    return 0;
}

// Correctly rounded to double by MPFR, subnormals included.
double exact(Fn fn, double x) {
    mpfr_t in, out;
    mpfr_init2(in, 53);
    mpfr_init2(out, 53);
    mpfr_set_d(in, x, MPFR_RNDN);
    int inexact = 0;
    switch (fn) {
        case Fn::sine: inexact = mpfr_sin(out, in, MPFR_RNDN); break;
        case Fn::cosine: inexact = mpfr_cos(out, in, MPFR_RNDN); break;
        case Fn::arcsine: inexact = mpfr_asin(out, in, MPFR_RNDN); break;
        case Fn::arccosine: inexact = mpfr_acos(out, in, MPFR_RNDN); break;
    }
    mpfr_subnormalize(out, inexact, MPFR_RNDN);
    const double d = mpfr_get_d(out, MPFR_RNDN);
    mpfr_clear(in);
    mpfr_clear(out);
    return d;
}

// Whether the 113-bit value (good to a few of its ulps) could round either way: within 2^-100 of
// itself from the midpoint of two doubles.
bool undecided(__float128 q, double d) {
    if (d == 0 || std::isinf(d)) return true;
    const double toward = q > static_cast<__float128>(d) ? INFINITY : -INFINITY;
    const __float128 mid = (static_cast<__float128>(d) + static_cast<__float128>(std::nextafter(d, toward))) / 2;
    return fabsq(q - mid) <= fabsq(q) * static_cast<__float128>(0x1p-100);
}

bool same(double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

uint64_t mix(uint64_t z) {
    z += 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// The i-th argument of a function: a fixed mix of ranges.
double argument(Fn fn, uint64_t i) {
    uint64_t r = mix(i * 4 + static_cast<uint64_t>(fn));
    auto bits = [&r](int n) {
        r = mix(r);
        return n == 64 ? r : r >> (64 - n);
    };
    auto unit = [&bits] { return static_cast<double>(bits(53)) * 0x1p-53; };  // [0, 1)
    auto sign = [&bits] { return bits(1) ? -1.0 : 1.0; };
    constexpr double two_pi = 6.283185307179586;
    if (fn == Fn::sine || fn == Fn::cosine) {
        switch (i % 10) {
            case 0: case 1: case 2: return (unit() * 2 - 1) * two_pi;
            case 3: return sign() * std::ldexp(1 + unit(), -1 - static_cast<int>(bits(11) % 1074));  // to subnormals
            case 4: {  // a multiple of pi/2 up to 1e6 and its neighbours
                double x = static_cast<double>(static_cast<int64_t>(bits(20)) - 524288) * 1.5707963267948966;
                for (int step = static_cast<int>(bits(3)) - 3; step != 0; step += step > 0 ? -1 : 1)
                    x = std::nextafter(x, step > 0 ? INFINITY : -INFINITY);
                return x;
            }
            case 5: return (unit() * 2 - 1) * 1e6;
            case 6: return sign() * std::ldexp(1 + unit(), static_cast<int>(bits(5) % 20));  // 1 .. 1e6
            case 7: {  // any finite double
                double x;
                do x = std::bit_cast<double>(bits(64)); while (!std::isfinite(x));
                return x;
            }
            case 8: return sign() * std::bit_cast<double>(bits(52));  // subnormal
            default: return (unit() * 2 - 1) * 20;  // the show's angles
        }
    }
    switch (i % 8) {
        case 0: case 1: return unit() * 2 - 1;
        case 2: return sign() * (1 - std::ldexp(1 + unit(), -1 - static_cast<int>(bits(6) % 53)));  // near +-1
        case 3: return sign() * std::ldexp(1 + unit(), -1 - static_cast<int>(bits(11) % 1074));   // near 0
        case 4: return sign() * (1 - static_cast<double>(bits(8)) * 0x1p-53);  // the last doubles below 1
        case 5: return sign() * std::bit_cast<double>(bits(52));              // subnormal
        case 6: {  // around 1/2, where the formulas change
            double x = 0.5;
            for (int step = static_cast<int>(bits(8)) - 128; step != 0; step += step > 0 ? -1 : 1)
                x = std::nextafter(x, step > 0 ? 1.0 : 0.0);
            return sign() * x;
        }
        default: return sign() * static_cast<double>(bits(20)) * 0x1p-20;  // a grid
    }
}

struct Tally {
    uint64_t count = 0, undecided = 0, quad_wrong = 0, mismatches = 0;
};

std::mutex print_lock;

void check(Fn fn, double x, Tally* t) {
    const double got = fn_call(fn, x);
    const __float128 q = quad(fn, x);
    const double rounded = static_cast<double>(q);
    ++t->count;
    if (std::isnan(rounded) && std::isnan(got)) return;
    double expected = rounded;
    const bool close = !std::isnan(rounded) && undecided(q, rounded);
    if (close || !same(got, rounded)) {
        expected = exact(fn, x);
        if (close) ++t->undecided;
        if (!same(rounded, expected)) ++t->quad_wrong;
    }
    if (!same(got, expected)) {
        if (++t->mismatches <= 5) {
            std::lock_guard<std::mutex> lock(print_lock);
            std::printf("MISMATCH %s(%a) = %a, correctly rounded %a\n", fn_name(fn), x, got, expected);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t count = 10000000;
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--count")) count = std::strtoull(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--threads")) threads = static_cast<unsigned>(std::atoi(argv[i + 1]));
    }
    mpfr_set_emin(-1073);  // double's range, so that mpfr_subnormalize rounds as a double does
    mpfr_set_emax(1024);
    const auto start = std::chrono::steady_clock::now();
    uint64_t total_mismatches = 0;
    for (Fn fn : {Fn::sine, Fn::cosine, Fn::arcsine, Fn::arccosine}) {
        std::vector<Tally> tallies(threads);
        std::vector<std::thread> workers;
        for (unsigned w = 0; w < threads; ++w)
            workers.emplace_back([&, w] {
                for (uint64_t i = w; i < count; i += threads) check(fn, argument(fn, i), &tallies[w]);
            });
        for (auto& t : workers) t.join();
        Tally sum;
        for (const Tally& t : tallies) {
            sum.count += t.count;
            sum.undecided += t.undecided;
            sum.quad_wrong += t.quad_wrong;
            sum.mismatches += t.mismatches;
        }
        std::printf("%-9s %llu arguments: %llu mismatches (%llu left to MPFR as too close to call in 113 bits, "
                    "%llu where the 113-bit result rounds wrongly)\n",
                    fn_name(fn), static_cast<unsigned long long>(sum.count),
                    static_cast<unsigned long long>(sum.mismatches), static_cast<unsigned long long>(sum.undecided),
                    static_cast<unsigned long long>(sum.quad_wrong));
        total_mismatches += sum.mismatches;
    }
    // The published hard cases, both signs: ours and the pinned table against MPFR.
    uint64_t hard = 0, hard_bad = 0;
    for (const TrigCase& c : trig_hard_cases)
        for (double s : {1.0, -1.0}) {
            const double x = s * c.x, expected = exact(c.fn, x);
            const double pinned = c.fn == Fn::sine ? s * c.expected : c.expected;
            ++hard;
            if (!same(fn_call(c.fn, x), expected) || !same(pinned, expected)) {
                ++hard_bad;
                std::printf("MISMATCH hard case %s(%a): ours %a, pinned %a, correctly rounded %a\n",
                            fn_name(c.fn), x, fn_call(c.fn, x), pinned, expected);
            }
        }
    std::printf("hard cases: %llu arguments, %llu mismatches\n", static_cast<unsigned long long>(hard),
                static_cast<unsigned long long>(hard_bad));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.1f s on %u threads\n", seconds, threads);
    return total_mismatches + hard_bad == 0 ? 0 : 1;
}
