// The show's own sine, cosine, arcsine and arccosine: pinned results at the edges of every path,
// the published hard-to-round cases, and the fast path against the multi-precision one. The
// comparison with a 113-bit reference on millions of arguments is trig_reference (native only).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/trig.h"
#include "trig_hard_cases.h"

namespace {

double call_precise(Fn fn, double x) {
    switch (fn) {
        case Fn::sine: return trig_precise::sine(x);
        case Fn::cosine: return trig_precise::cosine(x);
        case Fn::arcsine: return trig_precise::arcsine(x);
        case Fn::arccosine: return trig_precise::arccosine(x);
    }
    return 0;
}

// Bits, so that -0 differs from +0 and a wrong last bit shows.
::testing::AssertionResult same_double(Fn fn, double x, double got, double expected) {
    if (std::bit_cast<uint64_t>(got) == std::bit_cast<uint64_t>(expected)) return ::testing::AssertionSuccess();
    char text[160];
    std::snprintf(text, sizeof text, "%s(%a) = %a, expected %a", fn_name(fn), x, got, expected);
    return ::testing::AssertionFailure() << text;
}

// Both sides of every threshold (the shortcuts for tiny arguments, pi/4, 2^20 where the reduction
// changes method, 1/2 where arcsine changes formula), the arguments nearest a multiple of pi/2 (a
// double next to pi/2, pi, 3pi/2 and 6381956970095103 * 2^797, the closest of all doubles), the
// largest double, subnormals. Expected values computed in 3000-bit arithmetic.
constexpr TrigCase edge_cases[] = {
    {Fn::sine, 0x1p-1074, 0x1p-1074},
    {Fn::sine, -0x1p-1074, -0x1p-1074},
    {Fn::sine, 0x1p-1022, 0x1p-1022},
    {Fn::sine, 0x1.fffffffffffffp-27, 0x1.fffffffffffffp-27},
    {Fn::sine, 0x1p-26, 0x1p-26},
    {Fn::sine, 0x1.0000000000001p-26, 0x1.0000000000001p-26},
    {Fn::sine, 0x1.921fb54442d18p-1, 0x1.6a09e667f3bccp-1},
    {Fn::sine, 0x1.921fb54442d19p-1, 0x1.6a09e667f3bcdp-1},
    {Fn::sine, 0x1.921fb54442d18p+0, 1.0},
    {Fn::sine, 0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53},
    {Fn::sine, -0x1.921fb54442d18p+1, -0x1.1a62633145c07p-53},
    {Fn::sine, 0x1.fffffffffffffp+19, 0x1.526ccb2de52a8p-2},
    {Fn::sine, 0x1p+20, 0x1.526ccb2fc8656p-2},
    {Fn::sine, 1e+22, -0x1.b453ab76bf397p-1},
    {Fn::sine, 0x1.fffffffffffffp+1023, 0x1.452fc98b34e97p-8},
    {Fn::sine, 0x1.6ac5b262ca1ffp+849, 1.0},
    {Fn::sine, -3.0, -0x1.210386db6d55bp-3},
    {Fn::cosine, 0x1p-1074, 1.0},
    {Fn::cosine, 0x1.fffffffffffffp-28, 1.0},
    {Fn::cosine, 0x1p-27, 1.0},
    {Fn::cosine, 0x1p-26, 0x1.fffffffffffffp-1},
    {Fn::cosine, 0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54},
    {Fn::cosine, 0x1.921fb54442d18p+1, -1.0},
    {Fn::cosine, 0x1.2d97c7f3321d2p+2, -0x1.a79394c9e8a0ap-53},
    {Fn::cosine, 0x1.fffffffffffffp+19, 0x1.e33ada9352c61p-1},
    {Fn::cosine, 0x1p+20, 0x1.e33ada92fe2aep-1},
    {Fn::cosine, 1e+22, 0x1.0be2cef01c8f4p-1},
    {Fn::cosine, 0x1.fffffffffffffp+1023, -0x1.fffe62ecfab75p-1},
    {Fn::cosine, -0x1.fffffffffffffp+1023, -0x1.fffe62ecfab75p-1},
    {Fn::cosine, 0x1.6ac5b262ca1ffp+849, -0x1.14ae72e6ba22fp-61},
    {Fn::cosine, -3.0, -0x1.fae04be85e5d2p-1},
    {Fn::arcsine, 0x1p-1074, 0x1p-1074},
    {Fn::arcsine, -0x1p-1074, -0x1p-1074},
    {Fn::arcsine, 0x1.fffffffffffffp-27, 0x1.fffffffffffffp-27},
    {Fn::arcsine, 0x1p-26, 0x1p-26},
    {Fn::arcsine, 0x1.fffffffffffffp-2, 0x1.0c152382d7365p-1},
    {Fn::arcsine, 0.5, 0x1.0c152382d7366p-1},
    {Fn::arcsine, 0x1.0000000000001p-1, 0x1.0c152382d7367p-1},
    {Fn::arcsine, 0x1.fffffffffffffp-1, 0x1.921fb50442d18p+0},
    {Fn::arcsine, 1.0, 0x1.921fb54442d18p+0},
    {Fn::arcsine, -1.0, -0x1.921fb54442d18p+0},
    {Fn::arcsine, -0.75, -0x1.b235315c680dcp-1},
    {Fn::arccosine, 0x1p-1074, 0x1.921fb54442d18p+0},
    {Fn::arccosine, 0.0, 0x1.921fb54442d18p+0},
    {Fn::arccosine, 0x1p-60, 0x1.921fb54442d18p+0},
    {Fn::arccosine, 0x1p-26, 0x1.921fb50442d18p+0},
    {Fn::arccosine, 0x1.fffffffffffffp-2, 0x1.0c152382d7366p+0},
    {Fn::arccosine, 0.5, 0x1.0c152382d7366p+0},
    {Fn::arccosine, -0.5, 0x1.0c152382d7366p+1},
    {Fn::arccosine, 0x1.fffffffffffffp-1, 0x1p-26},
    {Fn::arccosine, -0x1.fffffffffffffp-1, 0x1.921fb52442d18p+1},
    {Fn::arccosine, 1.0, 0.0},
    {Fn::arccosine, -1.0, 0x1.921fb54442d18p+1},
    {Fn::arccosine, -0.75, 0x1.359d26f93b6c3p+1},
    // Signed zeros: kept by the odd functions.
    {Fn::sine, 0.0, 0.0},
    {Fn::sine, -0.0, -0.0},
    {Fn::arcsine, 0.0, 0.0},
    {Fn::arcsine, -0.0, -0.0},
    {Fn::cosine, -0.0, 1.0},
    {Fn::arccosine, -0.0, 0x1.921fb54442d18p+0},
};

}  // namespace

TEST(Trig, EdgesOfEveryPath) {
    for (const TrigCase& c : edge_cases) {
        EXPECT_TRUE(same_double(c.fn, c.x, fn_call(c.fn, c.x), c.expected));
        EXPECT_TRUE(same_double(c.fn, c.x, call_precise(c.fn, c.x), c.expected)) << "precise path";
    }
}

TEST(Trig, NotANumberOutsideTheDomain) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    for (Fn fn : {Fn::sine, Fn::cosine, Fn::arcsine, Fn::arccosine})
        for (double x : {nan, -nan, inf, -inf}) {
            EXPECT_TRUE(std::isnan(fn_call(fn, x))) << fn_name(fn) << "(" << x << ")";
            EXPECT_TRUE(std::isnan(call_precise(fn, x))) << fn_name(fn) << "(" << x << ")";
        }
    for (Fn fn : {Fn::arcsine, Fn::arccosine})
        for (double x : {0x1.0000000000001p+0, -0x1.0000000000001p+0, 2.0, -1e300, 0x1.fffffffffffffp+1023}) {
            EXPECT_TRUE(std::isnan(fn_call(fn, x))) << fn_name(fn) << "(" << x << ")";
            EXPECT_TRUE(std::isnan(call_precise(fn, x))) << fn_name(fn) << "(" << x << ")";
        }
}

TEST(Trig, PublishedHardToRoundCases) {
    for (const TrigCase& c : trig_hard_cases) {
        EXPECT_TRUE(same_double(c.fn, c.x, fn_call(c.fn, c.x), c.expected));
        EXPECT_TRUE(same_double(c.fn, -c.x, fn_call(c.fn, -c.x), c.fn == Fn::sine ? -c.expected : c.expected));
        EXPECT_TRUE(same_double(c.fn, c.x, call_precise(c.fn, c.x), c.expected)) << "precise path";
    }
}

// The fast path (double-double with a rounding test) and the precise one (384-bit fixed point)
// share only the bits of 2/pi: both must give the same double everywhere, including where the
// fast one hands over. A deterministic spread over each function's ranges: the show's angles,
// neighbours of multiples of pi/2, up to 2^30 and the whole exponent range; for the inverse
// functions all of [-1, 1], near 0 and near +-1.
TEST(Trig, FastAndPreciseAgree) {
    uint64_t state = 0x9e3779b97f4a7c15ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    auto unit = [&next] { return static_cast<double>(next() >> 11) * 0x1p-53; };
    for (int i = 0; i < 1500; ++i) {
        double angle;
        switch (i % 5) {
            case 0: angle = (unit() - 0.5) * 40.0; break;
            case 1: angle = std::nextafter(static_cast<double>(static_cast<int>(next() % 4000) - 2000) * 1.5707963267948966,
                                           (next() & 1) ? 1e300 : -1e300); break;
            case 2: angle = std::ldexp(unit() + 0.5, static_cast<int>(next() % 60) - 30); break;
            case 3: angle = std::ldexp(unit() + 0.5, static_cast<int>(next() % 2000) - 1000); break;
            default: angle = (unit() - 0.5) * 0x1p31; break;
        }
        for (Fn fn : {Fn::sine, Fn::cosine})
            ASSERT_TRUE(same_double(fn, angle, fn_call(fn, angle), call_precise(fn, angle)));
        double v;
        switch (i % 4) {
            case 0: v = unit() * 2.0 - 1.0; break;
            case 1: v = std::ldexp(unit() + 0.5, -static_cast<int>(next() % 40)) * ((next() & 1) ? 1 : -1); break;
            case 2: v = (1.0 - std::ldexp(unit(), -static_cast<int>(next() % 53))) * ((next() & 1) ? 1 : -1); break;
            default: v = 0.5 + (unit() - 0.5) * 0x1p-20; break;
        }
        for (Fn fn : {Fn::arcsine, Fn::arccosine}) ASSERT_TRUE(same_double(fn, v, fn_call(fn, v), call_precise(fn, v)));
    }
}
