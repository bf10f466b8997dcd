// sinf, cosf, sincosf, acosf, asinf, atanf and atan2f are the program's own
// (physics turns bodies and picks contact points with them, and the desktop
// and page C libraries round a few results apart): they must give the
// correctly rounded float, the same bits in every build.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

extern "C" void sincosf(float, float*, float*);

namespace {

// Bullet's turn per step (half an angle of a sixtieth of a second), the
// game's own angles and some far out.
struct Range {
    float lo, hi;
};
constexpr Range kRanges[] = {{-0.8f, 0.8f}, {-7.0f, 7.0f}, {-400.0f, 400.0f}, {1.0e5f, 1.0e5f + 64.0f}};

TEST(Trig, CorrectlyRoundedOverTheAnglesTheGameUses) {
    int checked = 0, wrong = 0;
    for (const Range& r : kRanges) {
        for (int i = 0; i <= 20000; ++i) {
            const float x = r.lo + (r.hi - r.lo) * static_cast<float>(i) / 20000.0f;
            const float s = sinf(x), c = cosf(x);
            float s2 = 0.0f, c2 = 0.0f;
            sincosf(x, &s2, &c2);
            ++checked;
            if (s != static_cast<float>(std::sin(static_cast<double>(x))) || c != static_cast<float>(std::cos(static_cast<double>(x))) ||
                s2 != s || c2 != c) {
                if (++wrong <= 5) ADD_FAILURE() << std::hexfloat << "x " << x << ": sin " << s << " cos " << c << ", sincos " << s2 << " " << c2;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << checked;
}

TEST(Trig, SpecialValues) {
    const float inf = std::numeric_limits<float>::infinity();
    for (float x : {inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_TRUE(std::isnan(sinf(x))) << x;
        EXPECT_TRUE(std::isnan(cosf(x))) << x;
    }
    EXPECT_EQ(sinf(0.0f), 0.0f);
    EXPECT_TRUE(std::signbit(sinf(-0.0f)));
    EXPECT_EQ(cosf(0.0f), 1.0f);
    EXPECT_EQ(sinf(1.0e-30f), 1.0e-30f);
    EXPECT_EQ(sinf(-1.5707964f), -1.0f);
}

// The double functions, rounded once, are the reference: a double result
// more than half a float's unit off would take a near tie to land wrong.
float acosRef(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }
float asinRef(float x) { return static_cast<float>(std::asin(static_cast<double>(x))); }
float atanRef(float x) { return static_cast<float>(std::atan(static_cast<double>(x))); }
float atan2Ref(float y, float x) { return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))); }

// Arguments a careless game on wall-clock steps gave Bullet, where glibc and
// the page's C library returned neighbouring floats: acosf of a kinematic
// body's turn in a step (cos of half the angle) and atan2f of a box's
// contact points about their centre.
constexpr float kAcosSplit[] = {0x1.e25028p-1f, 0x1.f76e44p-1f, 0x1.fd9054p-1f, 0x1.ff5c9cp-1f, 0x1.edecb6p-1f, 0x1.fce754p-1f,
                                0x1.ffff70p-1f, 0x1.f79994p-1f, 0x1.dbd19cp-1f, 0x1.fc61aap-1f, 0x1.ee47cep-1f, 0x1.fe5dd4p-1f};
constexpr float kAtan2Split[][2] = {{0x1.c812p-3f, 0x1.26f12p-1f},    {-0x1.4a58p-5f, 0x1.8c0e6p-1f},  {-0x1.906ep-3f, 0x1.6a322p-1f},
                                    {0x1.1894p-2f, 0x1.4b7dcp-1f},    {0x1.b2aap-3f, 0x1.99344p-1f},   {0x1.5108p-3f, 0x1.35bf6p-1f},
                                    {-0x1.a72p-3f, 0x1.3e93p-1f},     {-0x1.7b9ep-3f, 0x1.60e0ep-1f},  {-0x1.5a465p-3f, 0x1.8ef2p-1f},
                                    {0x1.009c7cp-2f, -0x1.53482cp-1f}, {0x1.42928p-2f, 0x1.9355cp-1f}, {-0x1.59e08p-3f, 0x1.a9842p-1f}};

TEST(Trig, InverseFunctionsRoundAsTheReferenceWhereTheLibrariesSplit) {
    for (float x : kAcosSplit) {
        EXPECT_EQ(acosf(x), acosRef(x)) << std::hexfloat << "acosf " << x;
        EXPECT_EQ(asinf(x), asinRef(x)) << std::hexfloat << "asinf " << x;
    }
    for (const auto& p : kAtan2Split) EXPECT_EQ(atan2f(p[0], p[1]), atan2Ref(p[0], p[1])) << std::hexfloat << "atan2f " << p[0] << " " << p[1];
}

// Every float near 1 (a turn per step of up to about a radian), a sweep
// of [-1, 1] and every quadrant of atan2 at the sizes of the game's boxes.
TEST(Trig, InverseFunctionsCorrectlyRounded) {
    int checked = 0, wrong = 0;
    auto check = [&](bool ok, const char* name, float a, float b) {
        ++checked;
        if (!ok && ++wrong <= 5) ADD_FAILURE() << std::hexfloat << name << " " << a << " " << b;
    };
    for (float x = 0.875f; x <= 1.0f; x = std::nextafter(x, 2.0f)) {
        check(acosf(x) == acosRef(x), "acosf", x, 0.0f);
        check(asinf(-x) == asinRef(-x), "asinf", -x, 0.0f);
    }
    for (int i = -100000; i <= 100000; ++i) {
        const float x = static_cast<float>(i) / 100000.0f;
        check(acosf(x) == acosRef(x), "acosf", x, 0.0f);
        check(asinf(x) == asinRef(x), "asinf", x, 0.0f);
        const float t = x * 50.0f;
        check(atanf(t) == atanRef(t), "atanf", t, 0.0f);
    }
    for (int i = 0; i <= 400; ++i) {
        for (int j = 0; j <= 400; ++j) {
            const float y = (static_cast<float>(i) - 200.0f) / 97.0f, x = (static_cast<float>(j) - 200.0f) / 89.0f;
            check(atan2f(y, x) == atan2Ref(y, x), "atan2f", y, x);
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << checked;
}

TEST(Trig, InverseFunctionsSpecialValues) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (float x : {1.0000001f, -1.0000001f, inf, -inf, nan}) {
        EXPECT_TRUE(std::isnan(acosf(x))) << x;
        EXPECT_TRUE(std::isnan(asinf(x))) << x;
    }
    EXPECT_EQ(acosf(1.0f), 0.0f);
    EXPECT_EQ(acosf(-1.0f), acosRef(-1.0f));
    EXPECT_EQ(acosf(0.0f), acosRef(0.0f));
    EXPECT_EQ(acosf(1.0e-30f), acosRef(1.0e-30f));
    EXPECT_EQ(asinf(1.0e-30f), 1.0e-30f);
    EXPECT_TRUE(std::signbit(asinf(-0.0f)));
    EXPECT_TRUE(std::isnan(atanf(nan)));
    EXPECT_EQ(atanf(inf), atanRef(inf));
    EXPECT_EQ(atanf(-inf), atanRef(-inf));
    EXPECT_TRUE(std::signbit(atanf(-0.0f)));
    // atan2's zeros and infinities, quadrant by quadrant.
    const float cases[][2] = {{0.0f, 1.0f},  {-0.0f, 1.0f}, {0.0f, -1.0f}, {-0.0f, -1.0f}, {0.0f, 0.0f},  {0.0f, -0.0f},
                              {-0.0f, -0.0f}, {1.0f, 0.0f}, {-1.0f, -0.0f}, {inf, 1.0f},   {-inf, -1.0f}, {1.0f, inf},
                              {1.0f, -inf},   {-1.0f, -inf}, {inf, inf},   {inf, -inf},    {-inf, inf},   {-inf, -inf},
                              {1.0e-45f, 3.0e38f}, {3.0e38f, 1.0e-45f}};
    for (const auto& c : cases) {
        const float got = atan2f(c[0], c[1]), want = atan2Ref(c[0], c[1]);
        EXPECT_TRUE(got == want && std::signbit(got) == std::signbit(want)) << c[0] << " " << c[1] << ": " << got << " vs " << want;
    }
    EXPECT_TRUE(std::isnan(atan2f(nan, 1.0f)));
    EXPECT_TRUE(std::isnan(atan2f(1.0f, nan)));
}

}  // namespace
