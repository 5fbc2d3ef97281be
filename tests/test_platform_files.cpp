// Text lines and their limit, what can be opened and the letter-case
// resolver, for reading and for writing.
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
#include "support/alloc_ceiling.h"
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
// Every line of a file of these bytes, each kept up to maxBytes, as read
// until the reader says the file has ended.
std::vector<std::string> readLines(const std::string& bytes, size_t maxBytes = 1 << 20) {
    std::string path = tempDir() + "/lines.txt";
    writeFile(path, bytes);
    auto f = plat::InFile::open(path);
    EXPECT_TRUE(f);
    std::vector<std::string> lines;
    std::string line;
    while (f && lines.size() < 100 && f->readLine(line, maxBytes)) lines.push_back(line);
    EXPECT_EQ(line, "") << "the end of the file leaves no line";
    return lines;
}

// The first line of the file that opening path finds.
std::string firstLine(const std::string& path) {
    auto f = plat::InFile::open(path);
    std::string line;
    EXPECT_TRUE(f && f->readLine(line, 1 << 20)) << path;
    return line;
}

// Writes the file through the one writer the programs have.
void replaceWith(const std::string& path, const std::string& bytes) {
    std::string why;
    ASSERT_EQ(plat::replaceWholeFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end()), why),
              plat::Replaced::Yes)
        << why;
}

}  // namespace

TEST_F(HeadlessTest, TextLinesEndAtLineFeedDropCarriageReturnsAndStopAtZero) {
    const struct {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"one\ntwo\n", {"one", "two"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"a\rb\r\n", {"ab"}},
        {std::string("ab\0cd\nef", 8), {"ab", "cd", "ef"}},
        {"last line without end", {"last line without end"}},
        {"\n\nthird\n", {"", "", "third"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(readLines(c.bytes), c.lines);
    }
}

TEST_F(HeadlessTest, ALineKeepsItsFirstBytesAndTheRestIsReadPastNotStored) {
    const struct {
        const char* name;
        std::string bytes;
        size_t maxBytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"longer line", "abcdefgh\nnext\n", 4, {"abcd", "next"}},
        {"exactly the limit", "abcd\nnext", 4, {"abcd", "next"}},
        {"carriage returns not counted", "a\rb\rc\rd\re\r\nnext\n", 4, {"abcd", "next"}},
        {"zero byte past the limit ends it", std::string("abcdef\0gh\n", 10), 3, {"abc", "gh"}},
        {"no line end", "abcdef", 2, {"ab"}},
        {"nothing kept", "abc\n\ndef\n", 0, {"", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readLines(c.bytes, c.maxBytes), c.lines);
    }

    // A line of 8 MB: its first bytes are kept, nothing of the rest.
    const std::string path = tempDir() + "/long.txt";
    writeFile(path, std::string(size_t(8) << 20, 'x') + "true\nsecond\n");
    auto f = plat::InFile::open(path);
    ASSERT_TRUE(f);
    std::string first, second;
    testing_support::AllocationCeiling ceiling(1 << 20);
    ASSERT_TRUE(f->readLine(first, 64));
    ASSERT_TRUE(f->readLine(second, 64));
    EXPECT_LE(ceiling.largestRequest(), size_t(256));
    EXPECT_EQ(first, std::string(64, 'x'));
    EXPECT_EQ(second, "second");
    EXPECT_FALSE(f->readLine(second, 64));
}

TEST_F(HeadlessTest, OpeningForReadingGivesNothingWhenItCannot) {
    std::string dir = tempDir();
    std::string why;
    EXPECT_EQ(plat::InFile::open(dir + "/missing.txt", &why), nullptr);
    EXPECT_EQ(why, "no such file");
    EXPECT_EQ(plat::InFile::open(dir, &why), nullptr);  // a folder is no file
    EXPECT_EQ(why, plat::kNotARegularFile);
}

TEST_F(HeadlessTest, ResolverFindsEachComponentInAnyCase) {
    std::string dir = tempDir();
    writeFile(dir + "/gfx/Title.png", "picture");
    writeFile(dir + "/Sfx/chose.wav", "sound");
    EXPECT_EQ(plat::resolvePath(dir + "/Gfx/title.PNG"), dir + "/gfx/Title.png");
    EXPECT_EQ(plat::resolvePath(dir + "/sfx/CHOSE.wav"), dir + "/Sfx/chose.wav");
    EXPECT_EQ(plat::resolvePath(dir + "/gfx/Title.png"), dir + "/gfx/Title.png");
    EXPECT_EQ(firstLine(dir + "/GFX/TITLE.PNG"), "picture");
    EXPECT_TRUE(plat::fileExists(dir + "/gFx/tItLe.png"));
    EXPECT_FALSE(plat::fileExists(dir + "/gfx/title.jpg"));
}

TEST_F(HeadlessTest, ResolverPrefersTheExactNameWhenBothCasesExist) {
    std::string dir = tempDir();
    writeFile(dir + "/data/a.txt", "lower");
    writeFile(dir + "/data/A.txt", "upper");
    EXPECT_EQ(firstLine(dir + "/data/a.txt"), "lower");
    EXPECT_EQ(firstLine(dir + "/data/A.txt"), "upper");
}

TEST_F(HeadlessTest, ANewFileGoesIntoTheExistingFolderOfAnotherCase) {
    std::string dir = tempDir();
    fs::create_directories(dir + "/map");
    replaceWith(dir + "/MAP/Neu.map", "\x07");
    EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"map"}));
    EXPECT_EQ(filesIn(dir + "/map"), (std::vector<std::string>{"Neu.map"}));
}

TEST_F(HeadlessTest, WritingAnExistingFileOfAnotherCaseMakesNoTwin) {
    std::string dir = tempDir();
    writeFile(dir + "/Map/Insel.MAP", "old");
    replaceWith(dir + "/map/insel.map", "n");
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
    replaceWith(dir + "/maps/" + lower + ".map", "n");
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
        EXPECT_EQ(firstLine(asked), c.found);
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
    replaceWith(dir + "/Map/Insel.map", "n");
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
