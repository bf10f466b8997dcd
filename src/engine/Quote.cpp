/*
 * Turns arbitrary bytes into one line of printable ASCII. Both entry points run the same loop over
 * at most limit input bytes; they differ in whether quotes and backslashes are escaped and the
 * result is wrapped in quotes.
 */
#include "engine/Quote.h"

namespace zo::engine {

namespace {

void escapeInto(std::string& out, std::string_view text, std::size_t limit, bool quotes) {
    static const char kHex[] = "0123456789abcdef";
    const std::size_t n = text.size() < limit ? text.size() : limit;
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned, so byte 0xe9 indexes kHex at 14 and 9 and gives \xe9; a negative char would
        // index before the table.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c == '\\' && quotes) out += "\\\\";
        else if (c == '"' && quotes) out += "\\\"";
        else if (c >= 0x20 && c < 0x7f) out += static_cast<char>(c);
        else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    if (text.size() > limit) out += "...";
}

}  // namespace

std::string quote(std::string_view text, std::size_t limit) {
    std::string out = "\"";
    escapeInto(out, text, limit, true);
    out += '"';
    return out;
}

std::string printable(std::string_view text, std::size_t limit) {
    std::string out;
    escapeInto(out, text, limit, false);
    return out;
}

}  // namespace zo::engine
