/*
 * Converts between the float score and its displayed integer, clamping in both directions so that
 * neither cast leaves the int range.
 */
#include "core/ScoreText.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

int wholeScore(float score) {
    // NaN fails both bound comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(score)) return 0;
    const double t = std::trunc(static_cast<double>(score));
    if (t >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (t <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(t);
}

std::string scoreText(float score) { return std::to_string(wholeScore(score)); }

int parseScoreText(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str()) return 0;
    // On ERANGE strtoll returns its own extreme, so the sign of v tells which bound was passed.
    if (errno == ERANGE || v > INT_MAX) return v < 0 ? INT_MIN : INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}
