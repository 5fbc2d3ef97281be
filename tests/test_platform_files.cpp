// Text lines, bytes, write failures and the letter-case resolver.
#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/files.h"
#include "support/harness.h"
#include "support/scoped.h"

using testing_support::HeadlessTest;
using testing_support::inFolder;
using testing_support::runtimeErrorOf;
using testing_support::readFile;
using testing_support::tempDir;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {
std::vector<std::string> readLines(const std::string& bytes, int count) {
    std::string path = tempDir() + "/lines.txt";
    writeFile(path, bytes);
    auto f = plat::InFile::open(path);
    EXPECT_TRUE(f);
    std::vector<std::string> lines;
    for (int i = 0; f && i < count; ++i) lines.push_back(f->readLine());
    return lines;
}

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST_F(HeadlessTest, TextLinesEndAtLineFeedDropCarriageReturnsAndStopAtZero) {
    EXPECT_EQ(readLines("one\ntwo\n", 3), (std::vector<std::string>{"one", "two", ""}));
    EXPECT_EQ(readLines("one\r\ntwo\r\n", 2), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(readLines("a\rb\r\n", 1), (std::vector<std::string>{"ab"}));
    EXPECT_EQ(readLines(std::string("ab\0cd\nef", 8), 3), (std::vector<std::string>{"ab", "cd", "ef"}));
    EXPECT_EQ(readLines("last line without end", 2), (std::vector<std::string>{"last line without end", ""}));
    EXPECT_EQ(readLines("", 2), (std::vector<std::string>{"", ""}));
}

TEST_F(HeadlessTest, ReadingPastTheEndRaisesTheReadError) {
    std::string path = tempDir() + "/two.bin";
    writeFile(path, std::string("\x00\xff", 2));
    auto f = plat::InFile::open(path);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->readByte(), 0);
    EXPECT_EQ(f->readByte(), 255);
    EXPECT_TRUE(f->atEnd());
    EXPECT_EQ(runtimeErrorOf([&] { f->readByte(); }), "Error reading from stream");
}

TEST_F(HeadlessTest, OpeningForReadingGivesNothingWhenItCannot) {
    std::string dir = tempDir();
    EXPECT_EQ(plat::InFile::open(dir + "/missing.txt"), nullptr);
    EXPECT_EQ(plat::InFile::open(dir), nullptr);  // a folder is no file
}

TEST_F(HeadlessTest, OpeningForWritingCreatesOrEmpties) {
    std::string path = tempDir() + "/out.bin";
    writeFile(path, "old content that is longer");
    auto f = plat::OutFile::open(path);
    ASSERT_TRUE(f);
    f->writeByte('h');
    f->writeByte(0);
    f->writeByte(0xFF);
    f->close();
    EXPECT_EQ(readFile(path), std::string("h\0\xff", 3));
    EXPECT_EQ(plat::OutFile::open(tempDir() + "/no/such/folder/x.bin"), nullptr);
}

TEST_F(HeadlessTest, AByteThatCannotBeWrittenRaisesTheWriteError) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    auto f = plat::OutFile::open("/dev/full");
    ASSERT_TRUE(f);
    // The very first byte fails, not a later flush or close.
    EXPECT_EQ(runtimeErrorOf([&] { f->writeByte(1); }), "Error writing to stream");
    EXPECT_NO_THROW(f->close());
}

TEST_F(HeadlessTest, ResolverFindsEachComponentInAnyCase) {
    std::string dir = tempDir();
    writeFile(dir + "/gfx/Title.png", "picture");
    writeFile(dir + "/Sfx/chose.wav", "sound");
    EXPECT_EQ(plat::resolvePath(dir + "/Gfx/title.PNG"), dir + "/gfx/Title.png");
    EXPECT_EQ(plat::resolvePath(dir + "/sfx/CHOSE.wav"), dir + "/Sfx/chose.wav");
    EXPECT_EQ(plat::resolvePath(dir + "/gfx/Title.png"), dir + "/gfx/Title.png");
    auto f = plat::InFile::open(dir + "/GFX/TITLE.PNG");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->readLine(), "picture");
    EXPECT_TRUE(plat::fileExists(dir + "/gFx/tItLe.png"));
    EXPECT_FALSE(plat::fileExists(dir + "/gfx/title.jpg"));
}

TEST_F(HeadlessTest, ResolverPrefersTheExactNameWhenBothCasesExist) {
    std::string dir = tempDir();
    writeFile(dir + "/data/a.txt", "lower");
    writeFile(dir + "/data/A.txt", "upper");
    EXPECT_EQ(plat::InFile::open(dir + "/data/a.txt")->readLine(), "lower");
    EXPECT_EQ(plat::InFile::open(dir + "/data/A.txt")->readLine(), "upper");
}

TEST_F(HeadlessTest, ANewFileGoesIntoTheExistingFolderOfAnotherCase) {
    std::string dir = tempDir();
    fs::create_directories(dir + "/map");
    auto f = plat::OutFile::open(dir + "/MAP/Neu.map");
    ASSERT_TRUE(f);
    f->writeByte(7);
    f->close();
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"map"}));
    EXPECT_EQ(entries(dir + "/map"), (std::vector<std::string>{"Neu.map"}));
}

TEST_F(HeadlessTest, WritingAnExistingFileOfAnotherCaseMakesNoTwin) {
    std::string dir = tempDir();
    writeFile(dir + "/Map/Insel.MAP", "old");
    auto f = plat::OutFile::open(dir + "/map/insel.map");
    ASSERT_TRUE(f);
    f->writeByte('n');
    f->close();
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"Map"}));
    EXPECT_EQ(entries(dir + "/Map"), (std::vector<std::string>{"Insel.MAP"}));
    EXPECT_EQ(readFile(dir + "/Map/Insel.MAP"), "n");
}

TEST_F(HeadlessTest, ResolverWorksOnRelativePaths) {
    std::string dir = tempDir();
    writeFile(dir + "/Data/game.cfg", "true\n");
    inFolder(dir, [] {
        EXPECT_EQ(plat::resolvePath("data/GAME.cfg"), "Data/game.cfg");
        EXPECT_TRUE(plat::InFile::open("DATA/game.CFG"));
    });
}

// Names are lower-cased for the object map and critter files with the Unicode
// mapping, so the resolver has to match umlauts of another case as well.
TEST_F(HeadlessTest, ResolverMatchesLettersBeyondAsciiInAnyCase) {
    const std::string upper = "\xC3\x9C" "bung";  // "Übung"
    const std::string lower = "\xC3\xBC" "bung";  // "übung"
    std::string dir = tempDir();
    writeFile(dir + "/Maps/" + upper + ".PNG", "picture");
    writeFile(dir + "/Maps/" + upper + ".MAP", "old");
    EXPECT_EQ(plat::resolvePath(dir + "/maps/" + lower + ".png"), dir + "/Maps/" + upper + ".PNG");
    auto out = plat::OutFile::open(dir + "/maps/" + lower + ".map");
    ASSERT_TRUE(out);
    out->writeByte('n');
    out->close();
    EXPECT_EQ(entries(dir + "/Maps"), (std::vector<std::string>{upper + ".MAP", upper + ".PNG"}));
    EXPECT_EQ(readFile(dir + "/Maps/" + upper + ".MAP"), "n");
}
