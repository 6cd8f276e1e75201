/*
 * Calls WriteIndexedPng with a 64000-byte picture and a 768-byte palette and checks its PngWrite
 * result together with the error text or the bytes on disk. One test reads a written picture back,
 * one aims at a folder that is not there, and one at a name already in use. They work under the
 * temporary folder of the test run.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/png/indexed_png.h"

namespace {

// The window's screenshots ask for the pixel shape; the headless captures do not.
TEST(IndexedPng, PixelAspectChunkOnlyWhenAsked)
{
    std::vector<uint8_t> pixels(64000, 7);
    std::vector<uint8_t> dac(768, 63);
    std::string folder = testing::TempDir();
    // The length 13 is given because the text holds zero bytes, at which a plain C string would
    // end: 4 bytes for the type, 4 each for 6 across and 5 down, 1 for the unit.
    const std::string pHYs("pHYs\0\0\0\x06\0\0\0\x05\0", 13);
    for (bool aspect : {false, true}) {
        std::string path = folder + "/aspect.png";
        std::string error;
        ASSERT_EQ(WriteIndexedPng(path.c_str(), pixels.data(), dac.data(), error, aspect), PngWrite::Written) << error;
        std::ifstream file(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(pHYs) != std::string::npos, aspect);
        EXPECT_EQ(bytes.find("pHYs") != std::string::npos, aspect);
        // The second round writes to the same name, which would otherwise be taken.
        std::remove(path.c_str());
    }
}

TEST(IndexedPng, FailureNamesTheFile)
{
    std::vector<uint8_t> pixels(64000, 0);
    std::vector<uint8_t> dac(768, 0);
    std::string path = testing::TempDir() + "/no-such-folder/frame.png";
    std::string error;
    EXPECT_EQ(WriteIndexedPng(path.c_str(), pixels.data(), dac.data(), error, false), PngWrite::Failed);
    EXPECT_NE(error.find("no-such-folder/frame.png"), std::string::npos) << error;
}

TEST(IndexedPng, AFileAlreadyThereIsKept)
{
    std::vector<uint8_t> pixels(64000, 0);
    std::vector<uint8_t> dac(768, 0);
    std::string folder = testing::TempDir() + "/kept";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    std::string path = folder + "/frame.png";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // call.
    std::ofstream(path) << "mine";
    std::string error;
    EXPECT_EQ(WriteIndexedPng(path.c_str(), pixels.data(), dac.data(), error, false), PngWrite::NameTaken);
    EXPECT_NE(error.find("frame.png is already there"), std::string::npos) << error;
    std::ifstream file(path);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "mine");
    // One entry means that no half-written file was left beside the kept one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(folder);
}

} // namespace
