// Trig.cpp - sinf, cosf and sincosf of our own for the whole program, Bullet
// included. The C libraries of the desktop and the page round a few results
// differently in the last bit; Bullet turns bodies with them every step, so
// one such result was enough to set a tumbling box apart in the two builds.
// Worked in double with plain arithmetic, rounded once to float: the same
// bits everywhere, and the correctly rounded result nearly always.
#include <cmath>

// glibc declares them noexcept, musl does not.
#ifdef __GLIBC__
#define ZO_LIBM_NOEXCEPT noexcept
#else
#define ZO_LIBM_NOEXCEPT
#endif

namespace {

// pi/2 in two parts: the first with 33 bits, so k * kPio2Hi is exact for
// |k| < 2^20 (|x| below about 1.6e6; beyond, still the same in every build).
constexpr double kPio2Hi = 1.57079632673412561417e+00;
constexpr double kPio2Lo = 6.07710050650619224932e-11;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;

// Taylor series on [-pi/4, pi/4]; the next terms are below double's rounding.
double sinPoly(double r) {
    const double z = r * r;
    return r + r * z * (-1.0 / 6 + z * (1.0 / 120 + z * (-1.0 / 5040 + z * (1.0 / 362880 + z * (-1.0 / 39916800 + z * (1.0 / 6227020800 + z * (-1.0 / 1307674368000 + z * (1.0 / 355687428096000))))))));
}
double cosPoly(double r) {
    const double z = r * r;
    return 1.0 + z * (-1.0 / 2 + z * (1.0 / 24 + z * (-1.0 / 720 + z * (1.0 / 40320 + z * (-1.0 / 3628800 + z * (1.0 / 479001600 + z * (-1.0 / 87178291200 + z * (1.0 / 20922789888000))))))));
}

// x = k * pi/2 + r with |r| <= pi/4 (a little more for huge x); returns k mod 4.
int reduce(float x, double& r) {
    const double d = x;
    if (std::fabs(d) <= 0.78539816339744830962) {
        r = d;
        return 0;
    }
    const double k = std::nearbyint(d * kTwoOverPi);  // exact in every C library
    r = (d - k * kPio2Hi) - k * kPio2Lo;
    return static_cast<int>(std::fmod(k, 4.0) + 4.0) & 3;
}

void sinCos(float x, double& s, double& c) {
    double r = 0.0;
    const int q = reduce(x, r);
    const double sr = sinPoly(r), cr = cosPoly(r);
    switch (q) {
        case 0: s = sr, c = cr; break;
        case 1: s = cr, c = -sr; break;
        case 2: s = -sr, c = -cr; break;
        default: s = -cr, c = sr; break;
    }
}

}  // namespace

extern "C" {

float sinf(float x) ZO_LIBM_NOEXCEPT {
    if (!std::isfinite(x)) return x - x;  // NaN for both infinities and NaN
    double s = 0.0, c = 0.0;
    sinCos(x, s, c);
    return static_cast<float>(s);
}

float cosf(float x) ZO_LIBM_NOEXCEPT {
    if (!std::isfinite(x)) return x - x;
    double s = 0.0, c = 0.0;
    sinCos(x, s, c);
    return static_cast<float>(c);
}

void sincosf(float x, float* s, float* c) ZO_LIBM_NOEXCEPT {
    if (!std::isfinite(x)) {
        *s = *c = x - x;
        return;
    }
    double sd = 0.0, cd = 0.0;
    sinCos(x, sd, cd);
    *s = static_cast<float>(sd);
    *c = static_cast<float>(cd);
}

}  // extern "C"
