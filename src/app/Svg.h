// Svg.h - small charts as standalone SVG text, for the play-test report.
// Everything is laid out here; the output needs no script and no fonts beyond
// the viewer's sans-serif.
#pragma once

#include <string>
#include <vector>

namespace zo::app::svg {

// One line of a line chart: the middle value with a shaded band around it
// (lo..hi; left empty for no band).
struct Line {
    std::string name;
    std::string colour;  // any SVG colour ("#1f77b4")
    std::vector<double> x, mid, lo, hi;
};

// One series of a bar chart: one value per group.
struct Bars {
    std::string name;
    std::string colour;
    std::vector<double> values;
};

std::string lineChart(const std::string& title, const std::string& xLabel, const std::string& yLabel,
                      const std::vector<Line>& lines);
// Groups along x, one bar per series in each group, the value written on top.
// A group's name may hold one line break.
std::string barChart(const std::string& title, const std::string& yLabel, const std::vector<std::string>& groups,
                     const std::vector<Bars>& series);

// Text made safe for SVG and HTML.
std::string escape(const std::string& text);
// A short decimal form: at most two decimals, no trailing zeros ("1.5", "12").
std::string number(double v);

}  // namespace zo::app::svg
