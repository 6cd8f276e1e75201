// The names of the files a run numbers for the user (the window's screenshots and record-key
// recordings): PROGRAM-NNNN.EXT in a folder, each time under the first number, from the one
// after the last given out, whose name is free; and NAME-N.EXT for a file whose own name was
// taken. Portable: the file system is reached only through the step the caller offers each
// name to, which refuses a name that is taken, as files.h's PublishTemporary does.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// folder and name as one path: name alone for an empty folder, folder and name with one '/'
// between them otherwise (none added after a folder that ends in '/'). "." is a folder like
// any other: "./name".
std::string JoinPath(const std::string& folder, const std::string& name);

// "PROGRAM-NNNN.EXT": number in four digits at least, with leading zeros.
std::string NumberedName(std::string_view program, unsigned number, std::string_view extension);

// path with "-NUMBER" before the extension of its file name ("flow.gif", 2: "flow-2.gif";
// "out.d/flow", 1: "out.d/flow-1"); a name's leading dot starts no extension (".gif", 1:
// ".gif-1"). The names a file the user named takes when that name was taken meanwhile.
std::string NumberedVariant(const std::string& path, unsigned number);

// What the step a name was offered to did with it.
enum class NameOffer { Accepted, Taken, Failed };

// One series of numbered names: the number offered first next time. A number whose name was
// taken or accepted is not offered again; one whose step failed is offered again next time.
struct NumberedSeries {
    unsigned Next = 1;
};

// Offers JoinPath(folder, NumberedName(program, n, extension)) to step for n from series.Next
// on, as long as step answers Taken. Returns the last answer (Accepted or Failed), with the
// name last offered in path.
NameOffer OfferNumberedNames(NumberedSeries& series, const std::string& folder, std::string_view program,
                             std::string_view extension, const std::function<NameOffer(const std::string&)>& step,
                             std::string& path);
