/*
 * Draws line and bar charts as SVG text in a fixed 720 by 340 layout. Each chart function first
 * scans its data for the value range, turns that into a rounded axis, and then maps values to
 * pixels through the axis while a Doc collects the elements in one stream. SVG paints in document
 * order, so the order of the calls decides what covers what: grid first, data over it, legend
 * last. Coordinates and labels share one number format, and visible text is escaped as it is
 * written.
 */
#include "app/Svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace zo::app::svg {

namespace {

constexpr double kWidth = 720, kHeight = 340;
constexpr double kLeft = 64, kRight = 170, kTop = 40, kBottom = 48;  // margins around the plot area
// This leaves a plot area of 486 by 252, from x 64 to 550 and y 40 to 292; the wide right margin
// holds the legend.
constexpr double kPlotW = kWidth - kLeft - kRight, kPlotH = kHeight - kTop - kBottom;

// A step of 1, 2 or 5 times a power of ten that cuts span into about n parts.
double niceStep(double span, int n) {
    // Written as a negation so that NaN lands here too, before log10 sees it.
    if (!(span > 0)) return 1.0;
    const double raw = span / n;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / p;
    // Rounds up, so there may be fewer parts than asked for: span 12 with n 5 gives raw 2.4, p 1
    // and f 2.4, hence a step of 5.
    return (f <= 1.0 ? 1.0 : f <= 2.0 ? 2.0 : f <= 5.0 ? 5.0 : 10.0) * p;
}

struct Axis {
    double lo = 0, hi = 1, step = 1;
    // A negative length turns the axis over, as SVG's y grows downwards: from 292 with length
    // -252, lo lands at 292 and hi at 40. Needs hi above lo, which niceAxis sees to.
    double at(double v, double from, double length) const { return from + (v - lo) / (hi - lo) * length; }
};

// An axis from lo to hi, rounded out to whole steps.
Axis niceAxis(double lo, double hi) {
    if (!(hi > lo)) hi = lo + 1.0;
    Axis a;
    a.step = niceStep(hi - lo, 5);
    // The small tolerance keeps a bound that is already on a step from moving out by a whole one:
    // 0.3 / 0.1 comes out just under 3, and a bare floor would give 2.
    a.lo = std::floor(lo / a.step + 1e-9) * a.step;
    a.hi = std::ceil(hi / a.step - 1e-9) * a.step;
    if (a.hi <= a.lo) a.hi = a.lo + a.step;
    return a;
}

class Doc {
public:
    explicit Doc(const std::string& title) {
        s_ << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
           << "\" viewBox=\"0 0 " << kWidth << " " << kHeight
           << "\" font-family=\"sans-serif\" font-size=\"12\" role=\"img\">\n"
           << "<title>" << escape(title) << "</title>\n"
           << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
        // The x works out to 307, the middle of the plot area rather than of the picture.
        text(kWidth / 2 - kRight / 2 + kLeft / 2, 22, title, "middle", "font-size=\"15\" font-weight=\"bold\"");
    }
    // Here t is escaped, while extra is attribute text that goes in as it stands.
    void text(double x, double y, const std::string& t, const char* anchor = "start", const std::string& extra = "") {
        s_ << "<text x=\"" << number(x) << "\" y=\"" << number(y) << "\" text-anchor=\"" << anchor << "\""
           << (extra.empty() ? "" : " ") << extra << ">" << escape(t) << "</text>\n";
    }
    void line(double x1, double y1, double x2, double y2, const std::string& stroke, double width = 1) {
        s_ << "<line x1=\"" << number(x1) << "\" y1=\"" << number(y1) << "\" x2=\"" << number(x2) << "\" y2=\""
           << number(y2) << "\" stroke=\"" << stroke << "\" stroke-width=\"" << number(width) << "\"/>\n";
    }
    void rect(double x, double y, double w, double h, const std::string& fill, const std::string& extra = "") {
        s_ << "<rect x=\"" << number(x) << "\" y=\"" << number(y) << "\" width=\"" << number(w) << "\" height=\""
           << number(h) << "\" fill=\"" << fill << "\"" << (extra.empty() ? "" : " ") << extra << "/>\n";
    }
    void path(const std::vector<std::pair<double, double>>& pts, const std::string& attrs, bool closed) {
        if (pts.empty()) return;
        s_ << "<path d=\"";
        for (std::size_t i = 0; i < pts.size(); ++i)
            s_ << (i ? " L" : "M") << number(pts[i].first) << " " << number(pts[i].second);
        s_ << (closed ? " Z" : "") << "\" " << attrs << "/>\n";
    }
    // Grid lines and labels of the y axis, the frame of the plot area.
    void yAxis(const Axis& a, const std::string& label) {
        // Adding the step again and again gathers rounding error; the slack keeps the last tick,
        // at hi, from being lost.
        for (double v = a.lo; v <= a.hi + a.step * 1e-6; v += a.step) {
            const double y = a.at(v, kTop + kPlotH, -kPlotH);
            line(kLeft, y, kLeft + kPlotW, y, "#dddddd");
            text(kLeft - 6, y + 4, number(v), "end");
        }
        s_ << "<text transform=\"translate(16 " << number(kTop + kPlotH / 2) << ") rotate(-90)\" text-anchor=\"middle\">"
           << escape(label) << "</text>\n";
        // Comes after the grid so that the dark base line covers the pale grid line at lo.
        line(kLeft, kTop + kPlotH, kLeft + kPlotW, kTop + kPlotH, "#444444");
        line(kLeft, kTop, kLeft, kTop + kPlotH, "#444444");
    }
    void legend(int i, const std::string& name, const std::string& colour) {
        // y is the text's baseline, and rows are 20 apart; the swatch starts 9 above it to sit
        // level with the name.
        const double x = kLeft + kPlotW + 16, y = kTop + 8 + i * 20;
        rect(x, y - 9, 14, 10, colour);
        text(x + 20, y, name);
    }
    std::string done() {
        s_ << "</svg>\n";
        return s_.str();
    }

private:
    std::ostringstream s_;
};

}  // namespace

std::string escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the ampersands of inserted entities are not escaped again.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string number(double v) {
    if (!std::isfinite(v)) return "0";
    char buf[64];
    // The fixed two decimals put a point in front of the zeros stripped below, so 100 goes
    // "100.00", "100.", "100" and keeps its own zeros.
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A tiny negative such as -0.001 prints as "-0.00" and is stripped to "-0".
    if (s == "-0") s = "0";
    return s;
}

std::string lineChart(const std::string& title, const std::string& xLabel, const std::string& yLabel,
                      const std::vector<Line>& lines) {
    Doc d(title);
    // The y range starts at 0 and only widens, so zero stays on that axis; the x range restarts at
    // the first point.
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool any = false;
    for (const Line& l : lines)
        for (std::size_t i = 0; i < l.x.size() && i < l.mid.size(); ++i) {
            // The middle value counts as well, so the line fits the axis even where it leaves its
            // band.
            const double lo = i < l.lo.size() ? std::min(l.lo[i], l.mid[i]) : l.mid[i];
            const double hi = i < l.hi.size() ? std::max(l.hi[i], l.mid[i]) : l.mid[i];
            if (!any) x0 = x1 = l.x[i];
            x0 = std::min(x0, l.x[i]);
            x1 = std::max(x1, l.x[i]);
            y0 = std::min(y0, lo);
            y1 = std::max(y1, hi);
            any = true;
        }
    // The x axis begins at 0 or below, whatever the first x is. With no points both axes become 0
    // to 1 in steps of 0.2.
    const Axis xa = niceAxis(std::min(0.0, x0), x1), ya = niceAxis(y0, y1);
    d.yAxis(ya, yLabel);
    for (double v = xa.lo; v <= xa.hi + xa.step * 1e-6; v += xa.step) {
        const double x = xa.at(v, kLeft, kPlotW);
        d.line(x, kTop + kPlotH, x, kTop + kPlotH + 4, "#444444");
        d.text(x, kTop + kPlotH + 18, number(v), "middle");
    }
    d.text(kLeft + kPlotW / 2, kHeight - 8, xLabel, "middle");
    const auto px = [&](double v) { return xa.at(v, kLeft, kPlotW); };
    const auto py = [&](double v) { return ya.at(v, kTop + kPlotH, -kPlotH); };
    for (const Line& l : lines) {
        const std::size_t n = std::min(l.x.size(), l.mid.size());
        // A band needs both edges for every drawn point; otherwise the line is drawn alone.
        if (l.lo.size() >= n && l.hi.size() >= n && n > 0) {
            std::vector<std::pair<double, double>> band;
            for (std::size_t i = 0; i < n; ++i) band.emplace_back(px(l.x[i]), py(l.hi[i]));
            // Walks back along the lower edge, so the outline closes without crossing over; for n
            // 3 the unsigned index runs 2, 1, 0.
            for (std::size_t i = n; i-- > 0;) band.emplace_back(px(l.x[i]), py(l.lo[i]));
            d.path(band, "fill=\"" + l.colour + "\" fill-opacity=\"0.18\" stroke=\"none\"", true);
        }
        std::vector<std::pair<double, double>> mid;
        for (std::size_t i = 0; i < n; ++i) mid.emplace_back(px(l.x[i]), py(l.mid[i]));
        d.path(mid, "fill=\"none\" stroke=\"" + l.colour + "\" stroke-width=\"2\"", false);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) d.legend(static_cast<int>(i), lines[i].name, lines[i].colour);
    if (!any) d.text(kLeft + kPlotW / 2, kTop + kPlotH / 2, "no data", "middle");
    return d.done();
}

std::string barChart(const std::string& title, const std::string& yLabel, const std::vector<std::string>& groups,
                     const std::vector<Bars>& series) {
    Doc d(title);
    double top = 0;
    for (const Bars& b : series)
        for (double v : b.values) top = std::max(top, v);
    // The 8% headroom leaves space for the number above the tallest bar: a top of 100 becomes 108,
    // which gives a step of 50 and an axis to 150.
    const Axis ya = niceAxis(0.0, top > 0 ? top * 1.08 : 1.0);
    d.yAxis(ya, yLabel);
    const double groupW = groups.empty() ? kPlotW : kPlotW / static_cast<double>(groups.size());
    // Bars share 80% of the group, up to 48 each: three groups are 162 wide, so two series would
    // get 64.8 and are held to 48.
    const double barW = series.empty() ? 0 : std::min(48.0, groupW * 0.8 / static_cast<double>(series.size()));
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const double gx = kLeft + groupW * static_cast<double>(g);
        // A label may take two lines: "red\ncareful".
        const std::size_t cut = groups[g].find('\n');
        d.text(gx + groupW / 2, kTop + kPlotH + 16, groups[g].substr(0, cut), "middle");
        if (cut != std::string::npos) d.text(gx + groupW / 2, kTop + kPlotH + 30, groups[g].substr(cut + 1), "middle");
        const double x0 = gx + (groupW - barW * static_cast<double>(series.size())) / 2;
        for (std::size_t s = 0; s < series.size(); ++s) {
            // A series with too few values shows 0 for the remaining groups, which keeps the other
            // bars in their places.
            const double v = g < series[s].values.size() ? series[s].values[g] : 0.0;
            const double y = ya.at(v, kTop + kPlotH, -kPlotH);
            const double x = x0 + barW * static_cast<double>(s);
            d.rect(x + 1, y, barW - 2, kTop + kPlotH - y, series[s].colour);
            d.text(x + barW / 2, y - 4, number(v), "middle", "font-size=\"10\"");
        }
    }
    for (std::size_t i = 0; i < series.size(); ++i) d.legend(static_cast<int>(i), series[i].name, series[i].colour);
    return d.done();
}

}  // namespace zo::app::svg
