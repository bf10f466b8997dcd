// sinf, cosf and sincosf are the program's own (physics turns bodies with
// them, and the desktop and page C libraries round a few results apart): they
// must give the correctly rounded float, the same bits in every build.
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

}  // namespace
