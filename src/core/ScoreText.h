// ScoreText.h - the score as the whole number the game shows and reads back.
#pragma once

#include <string>

// Truncates toward zero; a score beyond the 32-bit range shows its bound
// instead of wrapping, and NaN shows 0.
int wholeScore(float score);
std::string scoreText(float score);
// The integer in a score text, as written by scoreText; 0 when the text holds
// none, the nearest bound when it overflows.
int parseScoreText(const std::string& text);
