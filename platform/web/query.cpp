/*
 * Turns the text of a page's query into checked settings, or into one error line naming the
 * parameter at fault. ParseWebQuery checks the length before anything is copied, has ReadValues
 * collect the raw values, then checks program, design, seed and script in that order, so the first
 * bad one is the one reported. ReadValues splits the text before Unescaped decodes the pieces, so
 * an escaped '&' or '=' stays part of its name or value.
 */
#include "platform/web/query.h"

#include <charconv>
#include <optional>
#include <utility>

#include "platform/kit/outside_text.h"
#include "platform/script/script_clock.h"

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A name or value of the query as bytes: '+' a space, %XX the byte.
std::string Unescaped(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            // The bound keeps both digits inside text: "%41" gives 'A', while a cut-off "%4" falls
            // through and is copied as written.
            bytes += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            bytes += char(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            bytes += c;
        }
    }
    return bytes;
}

// The query's values, each the first of its name, unescaped; nothing where no part has the name.
struct QueryValues {
    std::optional<std::string> Program, Design, Seed, Script;
};

QueryValues ReadValues(std::string_view query)
{
    QueryValues values;
    const std::pair<std::string_view, std::optional<std::string>*> named[] = {
        {"program", &values.Program}, {"design", &values.Design}, {"seed", &values.Seed}, {"script", &values.Script}};
    while (!query.empty()) {
        size_t end = query.find('&');
        std::string_view part = query.substr(0, end);
        // Without a further '&', end is npos and end + 1 would wrap to 0, so the last part empties
        // query explicitly to end the loop.
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        size_t equals = part.find('=');
        std::string name = Unescaped(part.substr(0, equals));
        // An empty value still fills its optional, so in "seed=&seed=5" the empty one counts and
        // the 5 is ignored.
        for (auto [known, value] : named)
            if (name == known && !*value)
                *value = equals == std::string_view::npos ? std::string() : Unescaped(part.substr(equals + 1));
    }
    return values;
}

} // namespace

std::string CheckQueryLength(size_t bytes)
{
    if (bytes <= MaxQueryBytes)
        return "";
    return "query: " + std::to_string(bytes) + " bytes is longer than the page reads (at most " +
           std::to_string(MaxQueryBytes) + ")";
}

WebQueryParse ParseWebQuery(std::string_view query, std::span<const std::string_view> programs, size_t defaultProgram)
{
    // Starts from a fresh result, so settings already taken from earlier parameters don't leave
    // with an error.
    auto fail = [](std::string error) {
        WebQueryParse failed;
        failed.Error = std::move(error);
        return failed;
    };
    if (std::string error = CheckQueryLength(query.size()); !error.empty())
        return fail(error);

    QueryValues values = ReadValues(query);
    WebQueryParse result;
    // The default stands in only for an absent name: "program=" gives an empty name, which is
    // looked up like any other.
    std::string name = values.Program.value_or(std::string(programs[defaultProgram < programs.size() ? defaultProgram : 0]));
    bool known = false;
    std::string names;
    for (size_t i = 0; i < programs.size(); ++i) {
        if (name == programs[i]) {
            result.Query.Program = i;
            known = true;
        }
        names.append(i == 0 ? "" : ", ").append(programs[i]);
    }
    if (!known)
        return fail("program: unknown program " + QuoteText(name) + " (use " + names + ")");

    std::string design = values.Design.value_or("cool");
    if (design != "cool" && design != "warm")
        return fail("design: use cool or warm, not " + QuoteText(design));
    result.Query.Warm = design == "warm";

    if (const std::optional<std::string>& seed = values.Seed) {
        const char* end = seed->data() + seed->size();
        auto [stop, error] = std::from_chars(seed->data(), end, result.Query.Seed);
        // from_chars stops at the first character that is no digit, so "5x" parses as 5 and only
        // stop != end refuses it; too large a number sets error.
        if (seed->empty() || error != std::errc() || stop != end)
            return fail("seed: a whole number from 0 to 18446744073709551615, not " + QuoteText(*seed));
        result.Query.Seeded = true;
    }

    ScriptParse parsed = ParseScript(values.Script.value_or(""));
    if (!parsed.Error.empty())
        return fail("script: " + parsed.Error);
    // Counted before StartScriptClock splits the captures off, so they count towards the limit
    // too.
    if (parsed.Events.size() > MaxQueryEvents)
        return fail("script: " + std::to_string(parsed.Events.size()) + " events are more than the page takes (at most " +
                    std::to_string(MaxQueryEvents) + ")");
    ScriptClock split = StartScriptClock(parsed.Events);
    result.Query.Events = std::move(split.Events);
    result.Query.CaptureFrames = std::move(split.CaptureFrames);
    return result;
}
