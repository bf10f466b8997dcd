// Quote.h - outside text made safe for a one-line message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zo::engine {

// `text` in double quotes, cut after `limit` bytes with "...", and every byte
// outside printable ASCII (control characters, escape sequences, broken
// UTF-8) written as \n, \t, \" or \xNN, so an error line stays one short line
// and nothing reaches the terminal as a command.
std::string quote(std::string_view text, std::size_t limit = 48);

// The same escaping without quotes: for a message that is already ours but
// carries outside bytes (a parser's own message), cut after `limit` bytes.
std::string printable(std::string_view text, std::size_t limit = 200);

}  // namespace zo::engine
