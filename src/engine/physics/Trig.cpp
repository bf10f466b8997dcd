// Trig.cpp - sinf, cosf and sincosf, and acosf, asinf, atanf and atan2f, of
// our own for the whole program, Bullet included. The C libraries of the
// desktop and the page round a few results differently in the last bit;
// Bullet turns bodies with them every step, so one such result was enough to
// set a tumbling box apart in the two builds. Bullet's acosf gives a moved
// kinematic body its turn per step and its atan2f picks a box's contact
// points; the game gives them arguments the two libraries round apart.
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

// The small steps below go inline into each of sinf, cosf and sincosf: Bullet
// turns every body with them at every step, and the calls were a third of the work.
#define ZO_TRIG_INLINE [[gnu::always_inline]] inline

// pi/2 in two parts: the first with 33 bits, so k * kPio2Hi is exact for
// |k| < 2^20 (|x| below about 1.6e6; beyond, still the same in every build).
constexpr double kPio2Hi = 1.57079632673412561417e+00;
constexpr double kPio2Lo = 6.07710050650619224932e-11;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;

// Taylor series on [-pi/4, pi/4]; the next terms are below double's rounding.
ZO_TRIG_INLINE double sinPoly(double r) {
    const double z = r * r;
    return r + r * z * (-1.0 / 6 + z * (1.0 / 120 + z * (-1.0 / 5040 + z * (1.0 / 362880 + z * (-1.0 / 39916800 + z * (1.0 / 6227020800 + z * (-1.0 / 1307674368000 + z * (1.0 / 355687428096000))))))));
}
ZO_TRIG_INLINE double cosPoly(double r) {
    const double z = r * r;
    return 1.0 + z * (-1.0 / 2 + z * (1.0 / 24 + z * (-1.0 / 720 + z * (1.0 / 40320 + z * (-1.0 / 3628800 + z * (1.0 / 479001600 + z * (-1.0 / 87178291200 + z * (1.0 / 20922789888000))))))));
}

// x = k * pi/2 + r with |r| <= pi/4 (a little more for huge x); returns k mod 4.
ZO_TRIG_INLINE int reduce(float x, double& r) {
    const double d = x;
    if (std::fabs(d) <= 0.78539816339744830962) {
        r = d;
        return 0;
    }
    const double k = std::nearbyint(d * kTwoOverPi);  // exact in every C library
    r = (d - k * kPio2Hi) - k * kPio2Lo;
    return static_cast<int>(std::fmod(k, 4.0) + 4.0) & 3;
}

// sin(q * pi/2 + r); cos is the next quarter's sin. Each polynomial costs
// as much as the reduction, so sinf and cosf work out only the one they return.
ZO_TRIG_INLINE double sinAt(int q, double r) {
    switch (q & 3) {
        case 0: return sinPoly(r);
        case 1: return cosPoly(r);
        case 2: return -sinPoly(r);
        default: return -cosPoly(r);
    }
}

ZO_TRIG_INLINE void sinCos(float x, double& s, double& c) {
    double r = 0.0;
    const int q = reduce(x, r);
    s = sinAt(q, r);
    c = sinAt(q + 1, r);
}

// atan of 0 <= t <= 1: two half-angle steps, atan(t) = 2 atan(t / (1 +
// sqrt(1 + t^2))), bring t below tan(pi/16), where the series is short.
double atanUnit(double t) {
    for (int i = 0; i < 2; ++i) t = t / (1.0 + std::sqrt(1.0 + t * t));
    const double z = t * t;
    double sum = 0.0;  // z/3 - z^2/5 + z^3/7 - ...
    for (int k = 14; k >= 1; --k) sum = z * (1.0 / (2 * k + 1) - sum);
    return 4.0 * (t - t * sum);
}

constexpr double kPi = 3.14159265358979323846;

// atan2 in double; the callers' floats widened, so y / x neither overflows
// nor underflows.
double atan2Of(double y, double x) {
    const double ay = std::fabs(y), ax = std::fabs(x);
    double a = 0.0;
    if (ay == 0.0)
        a = std::signbit(x) ? kPi : 0.0;
    else if (std::isinf(ay) && std::isinf(ax))
        a = std::signbit(x) ? 0.75 * kPi : 0.25 * kPi;
    else {
        a = ay <= ax ? atanUnit(ay / ax) : kPi / 2 - atanUnit(ax / ay);
        if (std::signbit(x)) a = kPi - a;
    }
    return std::signbit(y) ? -a : a;
}

}  // namespace

extern "C" {

float atan2f(float y, float x) ZO_LIBM_NOEXCEPT {
    if (std::isnan(y) || std::isnan(x)) return y + x;
    return static_cast<float>(atan2Of(y, x));
}

float atanf(float x) ZO_LIBM_NOEXCEPT {
    if (std::isnan(x)) return x + x;
    return static_cast<float>(atan2Of(x, 1.0));
}

// acos x = atan2(sqrt(1 - x^2), x), asin x = atan2(x, sqrt(1 - x^2)); the
// root is taken in double, where (1 - x)(1 + x) keeps its bits near 1.
float acosf(float x) ZO_LIBM_NOEXCEPT {
    if (!(std::fabs(x) <= 1.0f)) return (x - x) / (x - x);  // NaN, also for NaN
    const double d = x;
    return static_cast<float>(atan2Of(std::sqrt((1.0 - d) * (1.0 + d)), d));
}

float asinf(float x) ZO_LIBM_NOEXCEPT {
    if (!(std::fabs(x) <= 1.0f)) return (x - x) / (x - x);
    const double d = x;
    return static_cast<float>(atan2Of(d, std::sqrt((1.0 - d) * (1.0 + d))));
}


float sinf(float x) ZO_LIBM_NOEXCEPT {
    if (!std::isfinite(x)) return x - x;  // NaN for both infinities and NaN
    double r = 0.0;
    const int q = reduce(x, r);
    return static_cast<float>(sinAt(q, r));
}

float cosf(float x) ZO_LIBM_NOEXCEPT {
    if (!std::isfinite(x)) return x - x;
    double r = 0.0;
    const int q = reduce(x, r);
    return static_cast<float>(sinAt(q + 1, r));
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
