// The temporary files beside a user's file (platform/kit/files.h), in a folder of the test's own.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/kit/files.h"

namespace {

// The destructor empties and removes the folder, even when an ASSERT leaves the test early. It
// unlinks files only, so a test that makes a subfolder has to remove it first, or the final rmdir
// fails.
struct TestFolder {
    std::string Path;
    TestFolder()
    {
        // mkdtemp writes the chosen characters over the X's, so the template must be a writable
        // array.
        char name[] = "/tmp/files_test.XXXXXX";
        Path = mkdtemp(name);
    }
    ~TestFolder()
    {
        for (const std::string& name : Names())
            unlink((Path + "/" + name).c_str());
        rmdir(Path.c_str());
    }
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        DIR* folder = opendir(Path.c_str());
        // readdir returns null at the end, which stops the loop; the set makes comparisons
        // independent of the folder's own order.
        while (dirent* entry = readdir(folder))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.insert(entry->d_name);
        closedir(folder);
        return names;
    }
};

TEST(FilesTest, EveryNameTheFolderHoldsHasATemporaryBesideIt)
{
    // Two bytes for each of 125 characters make 250, and "n.gif" brings the name to exactly 255.
    std::string accented;
    for (int k = 0; k < 125; ++k)
        accented += "\xc3\xa9";
    // The longest names leave no room for the suffix: the temporary keeps the name's start,
    // cut before a whole character.
    const std::string names[] = {"flow.gif", std::string(239, 'n') + ".gif", std::string(251, 'n') + ".gif",
                                 accented + "n.gif"};
    const std::string pid = "." + std::to_string(getpid()) + ".";
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        ASSERT_LE(name.size(), 255u);
        TestFolder folder;
        std::string path = folder.Path + "/" + name;
        // Both temporaries exist at once for the same path, so the second call has to find another
        // name.
        std::string temporaries[2];
        for (std::string& temporary : temporaries) {
            std::string error;
            int file = CreateTemporaryBeside(path, temporary, error);
            ASSERT_GE(file, 0) << error;
            close(file);
        }
        EXPECT_NE(temporaries[0], temporaries[1]);
        std::string hidden = temporaries[0].substr(folder.Path.size() + 1);
        EXPECT_LE(hidden.size(), 255u) << hidden;
        EXPECT_TRUE(hidden.ends_with(".tmp")) << hidden;
        size_t at = hidden.rfind(pid);
        ASSERT_NE(at, std::string::npos) << hidden;
        // Skips the leading dot and stops before the pid's. With ".flow.gif." ahead of the pid, at
        // is 9, and the 8 characters from position 1 are "flow.gif".
        std::string kept = hidden.substr(1, at - 1);
        // A search from position 0 backwards can match only there, so this tests that kept is a
        // prefix of name.
        EXPECT_EQ(name.rfind(kept, 0), 0u) << hidden;
        if (name.size() < 200)
            EXPECT_EQ(kept, name);
        else
            EXPECT_GT(kept.size(), 200u) << hidden;
        // A cut inside the two-byte character would leave its first byte, c3, at the end.
        EXPECT_NE(kept.back(), '\xc3') << hidden;
        // Starts true so that the check below shows the call itself clears it.
        bool taken = true;
        std::string error;
        ASSERT_TRUE(PublishTemporary(temporaries[0], path, error, taken)) << error;
        EXPECT_FALSE(taken);
        // Publishing uses up the first temporary's name, while the second temporary stays
        // untouched.
        EXPECT_EQ(folder.Names(), (std::set<std::string>{name, temporaries[1].substr(folder.Path.size() + 1)}));
    }
}

TEST(FilesTest, MessagesQuoteThePath)
{
    TestFolder folder;
    std::string path = folder.Path + "/\x1b[2Jflow.gif";
    std::string temporary;
    std::string error;
    int file = CreateTemporaryBeside(path, temporary, error);
    ASSERT_GE(file, 0) << error;
    close(file);
    bool taken = false;
    ASSERT_TRUE(PublishTemporary(temporary, path, error, taken)) << error;
    ASSERT_GE(file = CreateTemporaryBeside(path, temporary, error), 0) << error;
    close(file);
    EXPECT_FALSE(PublishTemporary(temporary, path, error, taken));
    EXPECT_TRUE(taken);
    // The escape byte must appear as the four visible characters \x1b, so a message cannot drive
    // the terminal.
    EXPECT_EQ(error, "'" + folder.Path + "/\\x1b[2Jflow.gif' already exists and is not replaced");
    // The folder does not exist, so creation fails, and the message must stay short despite a name
    // of 100000 characters.
    EXPECT_LT(CreateTemporaryBeside(folder.Path + "/missing/" + std::string(100000, 'x'), temporary, error), 0);
    EXPECT_LT(error.size(), 200u) << error.substr(0, 300);
}


// A file that cannot be opened reads as empty, just like an empty one.
std::string Contents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A temporary beside path holding text, closed.
std::string TemporaryHolding(const std::string& path, const std::string& text)
{
    std::string temporary;
    std::string error;
    int file = CreateTemporaryBeside(path, temporary, error);
    // EXPECT rather than ASSERT, because ASSERT's bare return does not compile in a function that
    // returns a value.
    EXPECT_GE(file, 0) << error;
    EXPECT_EQ(write(file, text.data(), text.size()), ssize_t(text.size()));
    EXPECT_TRUE(CloseWrittenFile(file, error)) << error;
    return temporary;
}

TEST(FilesTest, ReplacingPutsTheTemporaryInPlaceOfAFileButNeverOfAFolder)
{
    TestFolder folder;
    std::string path = folder.Path + "/flow.gif";
    std::string error;
    // Where the name is free, and again onto the file that made it taken.
    for (const char* text : {"first", "second"}) {
        ASSERT_TRUE(ReplaceWithTemporary(TemporaryHolding(path, text), path, error)) << error;
        EXPECT_EQ(Contents(path), text);
        EXPECT_EQ(folder.Names(), std::set<std::string>{"flow.gif"});
    }
    std::string taken = folder.Path + "/\x1b[2Jtaken";
    ASSERT_EQ(mkdir(taken.c_str(), 0700), 0);
    std::string temporary = TemporaryHolding(taken, "third");
    EXPECT_FALSE(ReplaceWithTemporary(temporary, taken, error));
    EXPECT_EQ(error, "cannot name the file '" + folder.Path + "/\\x1b[2Jtaken': Is a directory");
    // A refused replacement leaves the temporary and its text for the caller to deal with.
    EXPECT_EQ(Contents(temporary), "third");
    // TestFolder's destructor cannot unlink a directory, so this one goes here; the leftover
    // temporary is removed there.
    rmdir(taken.c_str());
}

} // namespace
