// The page's query (?program=velorin2&design=warm&seed=5&script=...): read from the address's
// text as the browser's URLSearchParams reads it, checked against the page's limits. Plain C++,
// no part of the browser's, so that it builds and is fuzzed natively too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/script.h"

// The longest query the page reads, in bytes as the address carries it (after the '?', escapes
// such as %3B as written): a longer one is refused before it is copied or parsed.
inline constexpr size_t MaxQueryBytes = 16384;
// The most events (keys and captures, as written) that a query's script may hold. A shortest
// event takes 8 bytes ("1+pause;"), so the length alone would let about 2000 through.
inline constexpr size_t MaxQueryEvents = 1000;

struct WebQuery {
    size_t Program = 0;                 // index into the page's program names
    bool Warm = false;                  // design=warm (cool is the default)
    bool Seeded = false;                // seed=N given
    uint64_t Seed = 0;
    std::vector<ScriptEvent> Events;    // the script's events but its captures, by frame
    std::vector<uint64_t> CaptureFrames;  // the captured frames, ascending, each once
};

struct WebQueryParse {
    WebQuery Query;
    std::string Error;  // "seed: ...", one line, outside text quoted; empty when the query is good
};

// Empty when a query of bytes bytes is short enough to read, else why not (it names the limit).
std::string CheckQueryLength(size_t bytes);

// Reads query, the address's text after its '?': parts split at '&', each name from its value at
// the first '=', '+' a space and %XX the byte XX in both (a '%' without two hex digits is
// itself); where a name comes more than once, its first value counts, and unknown names are
// ignored. programs lists the names program= may take (at least one); the one at defaultProgram
// (the first where that is beyond the list) runs where the query names none. The parameters, all optional:
//   program=NAME  design=cool|warm  seed=0..2^64-1  script=TEXT (the headless backend's format)
// Error is set, and Query left empty, for a query over either limit or a value that does not fit;
// a value is quoted in it as QuoteText quotes outside text (an excerpt, control bytes escaped).
WebQueryParse ParseWebQuery(std::string_view query, std::span<const std::string_view> programs,
                            size_t defaultProgram = 0);
