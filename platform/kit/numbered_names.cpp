/*
 * Builds numbered file names and offers them to the caller's step until one is accepted or fails.
 * The series keeps its place between calls, so names already found taken are not tried again.
 */
#include "platform/kit/numbered_names.h"

#include <cstdio>
#include <string>

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string NumberedName(std::string_view program, unsigned number, std::string_view extension)
{
    char digits[16];
    // Ten digits of a 32-bit number, the dash, the dot and the terminator make 13 bytes, within
    // the 16.
    std::snprintf(digits, sizeof digits, "-%04u.", number);
    std::string name(program);
    name += digits;
    name += extension;
    return name;
}

std::string NumberedVariant(const std::string& path, unsigned number)
{
    size_t nameStart = path.rfind('/');
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    size_t dot = path.rfind('.');
    // In "out.d/flow" the dot at 3 lies before the name at 6, so the number goes at the end.
    if (dot == std::string::npos || dot <= nameStart)
        dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(number) + path.substr(dot);
}

NameOffer OfferNumberedNames(NumberedSeries& series, const std::string& folder, std::string_view program,
                             std::string_view extension, const std::function<NameOffer(const std::string&)>& step,
                             std::string& path)
{
    for (;; ++series.Next) {
        path = JoinPath(folder, NumberedName(program, series.Next, extension));
        NameOffer answer = step(path);
        if (answer == NameOffer::Failed)
            return answer;
        if (answer == NameOffer::Accepted) {
            // Returning skips the loop's own increment; a failure returns without it, keeping the
            // number for next time.
            ++series.Next;
            return answer;
        }
    }
}
