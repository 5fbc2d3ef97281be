// Text lines, bytes, write failures, what can be opened and the letter-case
// resolver.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>

#include "platform/files.h"
#include "support/harness.h"
#include "support/scoped.h"

using testing_support::filesIn;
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
    EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"map"}));
    EXPECT_EQ(filesIn(dir + "/map"), (std::vector<std::string>{"Neu.map"}));
}

TEST_F(HeadlessTest, WritingAnExistingFileOfAnotherCaseMakesNoTwin) {
    std::string dir = tempDir();
    writeFile(dir + "/Map/Insel.MAP", "old");
    auto f = plat::OutFile::open(dir + "/map/insel.map");
    ASSERT_TRUE(f);
    f->writeByte('n');
    f->close();
    EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"Map"}));
    EXPECT_EQ(filesIn(dir + "/Map"), (std::vector<std::string>{"Insel.MAP"}));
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
    EXPECT_EQ(filesIn(dir + "/Maps"), (std::vector<std::string>{upper + ".MAP", upper + ".PNG"}));
    EXPECT_EQ(readFile(dir + "/Maps/" + upper + ".MAP"), "n");
}

// ---- folders that differ only in case ---------------------------------------

struct TwinCase {
    const char* name;
    std::vector<std::string> folders;  // made empty
    std::vector<std::string> files;    // made with their own path as content
    const char* asked;
    const char* found;
};

TEST_F(HeadlessTest, AFileIsFoundInWhicheverOfTwinFoldersHoldsIt) {
    const TwinCase cases[] = {
        {"empty exact twin", {"Sfx"}, {"sfx/chose.wav"}, "Sfx/chose.wav", "sfx/chose.wav"},
        {"empty twin of the other case", {"sfx"}, {"Sfx/hit.wav"}, "sfx/hit.wav", "Sfx/hit.wav"},
        {"twins on two levels", {"Gfx/C64intro", "gfx/C64Intro/bearbeitet"}, {"gfx/c64intro/bearbeitet/0.png"},
         "Gfx/C64intro/bearbeitet/0.png", "gfx/c64intro/bearbeitet/0.png"},
        {"three twins", {"DATA", "Data"}, {"data/stream.cfg"}, "Data/stream.cfg", "data/stream.cfg"},
        {"file of another case in the twin", {"Sfx"}, {"sfx/Walk.WAV"}, "Sfx/walk.wav", "sfx/Walk.WAV"},
        {"both twins hold it: the exact spelling", {}, {"Sfx/tasta.wav", "sfx/tasta.wav"}, "sfx/tasta.wav",
         "sfx/tasta.wav"},
        {"both twins hold it in another case: the exact folder, though it sorts after its twin", {},
         {"Sfx/tasta.wav", "sfx/tasta.wav"}, "sfx/Tasta.WAV", "sfx/tasta.wav"},
    };
    for (const TwinCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = tempDir();
        for (const std::string& f : c.folders) fs::create_directories(dir + "/" + f);
        for (const std::string& f : c.files) writeFile(dir + "/" + f, f);
        const std::string asked = dir + "/" + c.asked;
        EXPECT_EQ(plat::resolvePath(asked), dir + "/" + c.found);
        EXPECT_TRUE(plat::fileExists(asked));
        auto in = plat::InFile::open(asked);
        ASSERT_TRUE(in);
        EXPECT_EQ(in->readLine(), c.found);
    }
}

TEST_F(HeadlessTest, ResolverSeesFilesAddedAndRemovedAfterItLookedInAFolder) {
    // Folders last changed long ago, as a shipped data tree's are: a lookup
    // may keep what it read of them, but never past their next change.
    const std::string dir = tempDir();
    fs::create_directories(dir + "/sfx");
    writeFile(dir + "/sfx/chose.wav", "a");
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* folder : {"", "/sfx"}) fs::last_write_time(dir + folder, longAgo);
    EXPECT_EQ(plat::resolvePath(dir + "/Sfx/Chose.wav"), dir + "/sfx/chose.wav");

    writeFile(dir + "/sfx/hit.wav", "b");
    EXPECT_EQ(plat::resolvePath(dir + "/Sfx/HIT.wav"), dir + "/sfx/hit.wav");
    fs::rename(dir + "/sfx/chose.wav", dir + "/sfx/Chose.WAV");
    EXPECT_EQ(plat::resolvePath(dir + "/Sfx/chose.wav"), dir + "/sfx/Chose.WAV");
    fs::rename(dir + "/sfx", dir + "/SFX");
    EXPECT_EQ(plat::resolvePath(dir + "/Sfx/hit.wav"), dir + "/SFX/hit.wav");
}

TEST_F(HeadlessTest, ResolverReadsAFolderChangedWithinTwoSecondsAtEachLookup) {
    // File systems stamp changes coarsely: a file added in the same tick as
    // the last lookup leaves the folder's stamp as it was. The stamp is set
    // back by hand here, as such a tick would leave it.
    const std::string dir = tempDir();
    writeFile(dir + "/sfx/chose.wav", "a");
    const std::string folder = dir + "/sfx";
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), nullptr, 0), 0);  // changed just now
    struct stat st;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(plat::resolvePath(dir + "/Sfx/Chose.wav"), dir + "/sfx/chose.wav");

    writeFile(dir + "/sfx/hit.wav", "b");
    const timespec sameTick[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), sameTick, 0), 0);
    EXPECT_EQ(plat::resolvePath(dir + "/Sfx/HIT.wav"), dir + "/sfx/hit.wav");
}

TEST_F(HeadlessTest, AWriteGoesToTheFileInTheTwinFolderThatHoldsIt) {
    const std::string dir = tempDir();
    fs::create_directories(dir + "/Map");
    writeFile(dir + "/map/insel.map", "old");
    auto out = plat::OutFile::open(dir + "/Map/Insel.map");
    ASSERT_TRUE(out);
    out->writeByte('n');
    out->close();
    EXPECT_EQ(readFile(dir + "/map/insel.map"), "n");
    EXPECT_TRUE(filesIn(dir + "/Map").empty());
    // A new file goes into the folder of the exact spelling.
    EXPECT_EQ(plat::resolvePath(dir + "/Map/neu.map"), dir + "/Map/neu.map");
    // And into the twin that holds the deeper folder it needs.
    fs::create_directories(dir + "/map/alt");
    EXPECT_EQ(plat::resolvePath(dir + "/Map/Alt/neu.map"), dir + "/map/alt/neu.map");
}

// ---- files that are not regular ---------------------------------------------

// Runs f, which must not wait for a writer of the FIFO: when it still waits
// after half a minute, far longer than any open takes on a busy machine, a
// writer comes and goes so that it returns.
template <class F>
auto withoutWaitingOn(const std::string& fifo, F f) -> decltype(f()) {
    auto result = std::async(std::launch::async, f);
    if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "waits for a writer of " << fifo;
        while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    }
    return result.get();
}

TEST_F(HeadlessTest, OnlyARegularFileCanBeOpenedForReading) {
    const std::string dir = tempDir();
    const std::string fifo = dir + "/stream.cfg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = dir + "/game.cfg";
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sockPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    writeFile(dir + "/real.txt", "real\n");
    fs::create_symlink("real.txt", dir + "/link.txt");
    fs::create_symlink(fifo, dir + "/fifolink.cfg");

    const struct {
        std::string path;
        bool opens;
    } cases[] = {
        {dir + "/Stream.CFG", false},  // the FIFO, found in another case
        {dir + "/fifolink.cfg", false},
        {sockPath, false},
        {"/dev/null", false},
        {dir, false},
        {dir + "/real.txt", true},
        {dir + "/link.txt", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(withoutWaitingOn(fifo, [&] { return plat::InFile::open(c.path) != nullptr; }), c.opens);
        plat::UninitVector<uint8_t> bytes;
        std::string why;
        EXPECT_EQ(withoutWaitingOn(fifo, [&] { return plat::readWholeFile(c.path, bytes, 1 << 20, why); }), c.opens);
        std::vector<uint8_t> start;
        uint64_t size = 0;
        plat::OpenFault fault = plat::OpenFault::CannotOpen;
        EXPECT_EQ(withoutWaitingOn(fifo, [&] { return plat::readFileStart(c.path, 4, start, size, why, &fault); }),
                  c.opens);
        EXPECT_EQ(fault, c.opens ? plat::OpenFault::None : plat::OpenFault::NotARegularFile);
        std::FILE* f = withoutWaitingOn(fifo, [&] { return plat::openForReading(c.path); });
        EXPECT_EQ(f != nullptr, c.opens);
        if (f) std::fclose(f);
    }
    ::close(sock);
}
