// The numbered names of the user's files, their variants and the joining of a folder and a name
// (platform/kit/numbered_names.h), against a folder kept in memory.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/kit/numbered_names.h"

namespace {

TEST(NumberedNamesTest, JoinPathPutsOneSlashBetween)
{
    // An empty folder adds no slash, since '/a.png' would lie in the root and not in the current
    // folder. A folder that ends in a slash gets no second one, and slashes already there are
    // kept, so 'a//' and 'b' give 'a//b'.
    struct Case {
        std::string Folder;
        std::string Name;
        std::string Path;
    } cases[] = {
        {"", "a.png", "a.png"},
        {"shots", "a.png", "shots/a.png"},
        {"shots/", "a.png", "shots/a.png"},
        {"/", "a.png", "/a.png"},
        {".", "a.png", "./a.png"},
        {"/tmp/my shots", "a.png", "/tmp/my shots/a.png"},
        {"a//", "b", "a//b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinPath(c.Folder, c.Name), c.Path) << "folder '" << c.Folder << "'";
}

TEST(NumberedNamesTest, NumbersHaveFourDigitsAtLeast)
{
    // Numbers are filled with zeros up to four digits: 42 becomes 0042. A longer number is written
    // out in full and not cut, so 10000 stays apart from 0000.
    EXPECT_EQ(NumberedName("velorin2", 1, "png"), "velorin2-0001.png");
    EXPECT_EQ(NumberedName("velorin4", 42, "webp"), "velorin4-0042.webp");
    EXPECT_EQ(NumberedName("velorin1", 9999, "gif"), "velorin1-9999.gif");
    EXPECT_EQ(NumberedName("velorin1", 10000, "gif"), "velorin1-10000.gif");
}

TEST(NumberedNamesTest, AVariantNumbersTheNameBeforeItsExtension)
{
    // The number goes before the last dot of the file's own name, without leading zeros. A dot in
    // the folder, as in 'out.d/flow', does not count, and neither does one that begins the name:
    // '.gif' has no extension, so the number goes at its end. A number already in the name stays,
    // so 'flow-1.gif' becomes 'flow-1-1.gif'.
    struct Case {
        std::string Path;
        unsigned Number;
        std::string Variant;
    } cases[] = {
        {"flow.gif", 1, "flow-1.gif"},
        {"out/flow.webp", 2, "out/flow-2.webp"},
        {"out/flow-1.gif", 1, "out/flow-1-1.gif"},
        {"a.b.gif", 10, "a.b-10.gif"},
        {"out.d/flow", 1, "out.d/flow-1"},
        {"out/.gif", 1, "out/.gif-1"},
        {".gif", 3, ".gif-3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberedVariant(c.Path, c.Number), c.Variant) << c.Path;
}

// A folder whose publish step refuses a taken name, as files.h's does; a name in FailOnce fails
// the first time it is offered (a full disk, say).
struct MemoryFolder {
    std::set<std::string> Taken;
    std::set<std::string> FailOnce;
    // Every name tried, in order, with the refused and failed ones among them.
    std::vector<std::string> Offered;

    NameOffer Publish(const std::string& path)
    {
        Offered.push_back(path);
        // erase returns how many names it removed, so the failure happens once and the next offer
        // of the name goes through. The failed name is not added to Taken.
        if (FailOnce.erase(path) != 0)
            return NameOffer::Failed;
        // insert tests and takes the name in one step; second is false if it was there already.
        return Taken.insert(path).second ? NameOffer::Accepted : NameOffer::Taken;
    }
};

TEST(NumberedNamesTest, EachFileTakesTheNextFreeNumber)
{
    struct Call {
        NameOffer Answer;
        std::string Path;
        std::vector<std::string> TakenBefore; // names that appear just before this call
    };
    // Offered is the full list of tries over all calls of the case, which shows that no number was
    // skipped or tried needlessly.
    struct Case {
        const char* What;
        std::string Folder;
        std::set<std::string> Taken;
        std::set<std::string> FailOnce;
        std::vector<Call> Calls;
        std::vector<std::string> Offered;
    } cases[] = {
        {"an empty folder counts from 1",
         "shots",
         {},
         {},
         {{NameOffer::Accepted, "shots/p-0001.png", {}}, {NameOffer::Accepted, "shots/p-0002.png", {}}},
         {"shots/p-0001.png", "shots/p-0002.png"}},
        {"taken names are passed over, never replaced",
         "",
         {"p-0001.png", "p-0002.png", "p-0004.png"},
         {},
         {{NameOffer::Accepted, "p-0003.png", {}}, {NameOffer::Accepted, "p-0005.png", {}}},
         {"p-0001.png", "p-0002.png", "p-0003.png", "p-0004.png", "p-0005.png"}},
        {"a name taken meanwhile goes to the next number",
         "d",
         {},
         {},
         {{NameOffer::Accepted, "d/p-0001.png", {}}, {NameOffer::Accepted, "d/p-0003.png", {"d/p-0002.png"}}},
         {"d/p-0001.png", "d/p-0002.png", "d/p-0003.png"}},
        {"a failed step stops the search, and its number is offered again",
         "d",
         {"d/p-0001.png"},
         {"d/p-0002.png"},
         {{NameOffer::Failed, "d/p-0002.png", {}}, {NameOffer::Accepted, "d/p-0002.png", {}}},
         {"d/p-0001.png", "d/p-0002.png", "d/p-0002.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        MemoryFolder folder{c.Taken, c.FailOnce, {}};
        // One series serves all calls of a case and carries the count from one to the next. With
        // 1, 2 and 4 taken, the first call stops at 3 and the second starts at 4, not at 1.
        NumberedSeries series;
        for (const Call& call : c.Calls) {
            // Names that appear between two calls: the series expects 2 to be free, finds it taken
            // and moves on to 3.
            folder.Taken.insert(call.TakenBefore.begin(), call.TakenBefore.end());
            std::string path;
            NameOffer answer = OfferNumberedNames(
                series, c.Folder, "p", "png", [&folder](const std::string& name) { return folder.Publish(name); },
                path);
            EXPECT_EQ(int(answer), int(call.Answer));
            // The path is set on failure too, and then holds the name that failed.
            EXPECT_EQ(path, call.Path);
        }
        EXPECT_EQ(folder.Offered, c.Offered);
    }
}

TEST(NumberedNamesTest, AFreedNumberIsNotGivenOutAgain)
{
    // A later file never sorts before an earlier one of the same run.
    MemoryFolder folder{{"p-0001.png"}, {}, {}};
    NumberedSeries series;
    std::string path;
    auto publish = [&folder](const std::string& name) { return folder.Publish(name); };
    ASSERT_EQ(int(OfferNumberedNames(series, "", "p", "png", publish, path)), int(NameOffer::Accepted));
    EXPECT_EQ(path, "p-0002.png");
    // Number 1 becomes free after the series has passed it. A search that began at 1 again would
    // now return it instead of 3.
    folder.Taken.erase("p-0001.png");
    ASSERT_EQ(int(OfferNumberedNames(series, "", "p", "png", publish, path)), int(NameOffer::Accepted));
    EXPECT_EQ(path, "p-0003.png");
}

} // namespace
