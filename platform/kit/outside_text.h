// Outside text (arguments, scripts, paths) as messages quote it.
#pragma once

#include <string>
#include <string_view>

// The longest part of a text that a message quotes.
inline constexpr size_t QuotedExcerptBytes = 64;

// text in single quotes, safe for a terminal and short: at most QuotedExcerptBytes of it, cut
// at a character boundary and marked "..." where cut; control bytes (C0, DEL, the C1 range)
// and bytes that are not UTF-8 are written as \n, \t, \r or \xNN, a backslash as "\\".
std::string QuoteText(std::string_view text);
