// The file dialog and the document viewer with stand-in programs on PATH,
// run-time errors, the process end, signals, the clock and the random numbers.
#include <fnmatch.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <sstream>
#include <thread>

#include "platform/system.h"
#include "support/alloc_ceiling.h"
#include "support/harness.h"
#include "support/scoped.h"

using testing_support::HeadlessTest;
using testing_support::readFile;
using testing_support::tempDir;
using testing_support::waitUntil;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

// Text as one single-quoted shell word.
std::string shellWord(const std::string& text) {
    std::string out = "'";
    // Inside single quotes nothing is special but the quote itself, so each quote closes the word,
    // adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// PATH holds only a folder of stand-in programs while this lives.
class StandInPath {
public:
    StandInPath() : bin_(tempDir() + "/bin") {
        fs::create_directories(bin_);
        const char* old = std::getenv("PATH");
        hadPath_ = old != nullptr;
        if (old) oldPath_ = old;
        ::setenv("PATH", bin_.c_str(), 1);
    }
    ~StandInPath() {
        // A PATH that was unset is restored as unset, not as an empty value.
        if (hadPath_) ::setenv("PATH", oldPath_.c_str(), 1);
        else ::unsetenv("PATH");
    }
    // A program that writes its arguments, one a line, then "END", to
    // `record`, prints `output` and exits with `status`.
    void add(const std::string& name, const std::string& record, const std::string& output, int status) {
        std::string path = bin_ + "/" + name;
        // The arguments go to record.part followed by an END line, so a reader can tell a finished
        // record from one still being written; the record path and the output are quoted as single
        // shell words.
        writeFile(path, "#!/bin/sh\n"
                        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + shellWord(record + ".part") + "\n"
                        "printf 'END\\n' >> " + shellWord(record + ".part") + "\n"
                        "printf '%s' " + shellWord(output) + "\n"
                        "exit " + std::to_string(status) + "\n");
        // owner_all includes execute permission, which a program must have to be started from
        // PATH.
        fs::permissions(path, fs::perms::owner_all);
    }

private:
    std::string bin_, oldPath_;
    bool hadPath_ = false;
};

// The arguments a stand-in recorded, once it has finished writing them
// (the viewer runs detached).
std::vector<std::string> recordedArgs(const std::string& record) {
    // Polls until the record's last four bytes are END and a newline, then keeps each line before
    // END.
    std::string text;
    waitUntil([&] {
        text = readFile(record + ".part");
        return text.size() >= 4 && text.compare(text.size() - 4, 4, "END\n") == 0;
    });
    std::vector<std::string> args;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line) && line != "END";) args.push_back(line);
    return args;
}

// A folder name no shell would pass through in one piece.
const char* const kAwkwardName = "my maps; $(touch pwned) & `id` 'q' \"d\" *";

}  // namespace

// The title and the folder both hold shell syntax; they must arrive as four whole arguments, and
// no substitution may run, which the absent pwned files show.
TEST_F(HeadlessTest, FileDialogPassesTitleFilterAndFolderAsSingleArguments) {
    StandInPath path;
    std::string dir = tempDir(), record = dir + "/zenity-args";
    std::string folder = dir + "/" + kAwkwardName;
    fs::create_directories(folder);
    path.add("zenity", record, folder + "/Insel.MAP\n", 0);
    std::string chosen = plat::openFileDialog("Karte laden; $(echo nein)", "map:map", folder);
    EXPECT_EQ(chosen, folder + "/Insel.MAP");

    std::vector<std::string> args = recordedArgs(record);
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], "--file-selection");
    EXPECT_EQ(args[1], "--title=Karte laden; $(echo nein)");
    EXPECT_EQ(args[3], "--filename=" + folder + "/");
    // The filter lets through names ending in .map in any case, nothing else.
    const std::string prefix = "--file-filter=";
    ASSERT_EQ(args[2].compare(0, prefix.size(), prefix), 0) << args[2];
    // The glob is what follows the bar, with leading blanks removed. fnmatch with no flags is
    // case-sensitive, so the pattern itself must allow each letter of map in either case.
    std::string glob = args[2].substr(args[2].find('|') + 1);
    glob.erase(0, glob.find_first_not_of(' '));
    for (const char* name : {"a.map", "Insel.MAP", "x.Map", "b.mAp"}) EXPECT_EQ(fnmatch(glob.c_str(), name, 0), 0) << name;
    for (const char* name : {"a.png", "map", "a.map.bak", "amap"}) EXPECT_NE(fnmatch(glob.c_str(), name, 0), 0) << name;
    // Checked in the temp folder and in the working folder, where a substituted touch would have
    // written.
    EXPECT_FALSE(fs::exists(dir + "/pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(HeadlessTest, FileDialogStartsInARelativeFolderMadeAbsolute) {
    StandInPath path;
    std::string dir = tempDir(), record = dir + "/zenity-args";
    fs::create_directories(dir + "/Map");
    path.add("zenity", record, "", 1);
    // inFolder makes dir the working folder only for the call.
    testing_support::inFolder(dir, [] { plat::openFileDialog("t", "map:map", "map"); });
    std::vector<std::string> args = recordedArgs(record);
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[3], "--filename=" + dir + "/Map/");
}

// Exit status 1 with no output is a cancel, which gives the empty text.
TEST_F(HeadlessTest, CancelledFileDialogGivesTheEmptyText) {
    StandInPath path;
    std::string dir = tempDir();
    path.add("zenity", dir + "/args", "", 1);
    EXPECT_EQ(plat::openFileDialog("Karte", "map:map", dir), "");
}

// With only kdialog on PATH the dialog uses it; its title and start folder come as separate
// arguments rather than in the option=value form zenity gets.
TEST_F(HeadlessTest, FileDialogFallsBackToKdialog) {
    StandInPath path;
    std::string dir = tempDir(), record = dir + "/kdialog-args";
    std::string folder = dir + "/" + kAwkwardName;
    fs::create_directories(folder);
    path.add("kdialog", record, folder + "/a.map\n", 0);
    EXPECT_EQ(plat::openFileDialog("Karte laden", "map:map", folder), folder + "/a.map");
    std::vector<std::string> args = recordedArgs(record);
    // At least four, since arguments after the folder are not checked.
    ASSERT_GE(args.size(), 4u);
    EXPECT_EQ(args[0], "--title");
    EXPECT_EQ(args[1], "Karte laden");
    EXPECT_EQ(args[2], "--getopenfilename");
    EXPECT_EQ(args[3], folder + "/");
}

// With no dialog program found, the call returns the empty text and writes a message to standard
// error that ends in a newline.
TEST_F(HeadlessTest, WithoutADialogProgramTheEmptyTextAndALineOnStandardError) {
    StandInPath path;  // PATH holds only an empty folder
    ::testing::internal::CaptureStderr();
    std::string chosen = plat::openFileDialog("Karte", "map:map", tempDir());
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(chosen, "");
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(err.back(), '\n');
}

// The answer reaches the dialog through a pipe from cat. A path of up to kMaxPathBytes with any
// number of trailing line ends is taken; anything longer, or text after a line end, chooses
// nothing and prints the refusal. Even a 1 MB answer may not cause any allocation above four times
// kMaxPathBytes.
TEST_F(HeadlessTest, FileDialogAnswerLongerThanAPathChoosesNothingAndKeepsNoMoreThanAPath) {
    // A slash plus kMaxPathBytes - 1 letters makes exactly kMaxPathBytes bytes.
    const std::string path = "/" + std::string(plat::kMaxPathBytes - 1, 'p');  // as long as a path may be
    const struct {
        const char* name;
        std::string answer;
        std::string chosen;
    } cases[] = {
        {"the longest path", path + "\n", path},
        {"the longest path, many line ends after it", path + std::string(5000, '\n'), path},
        {"one byte more", path + "q\n", ""},
        {"one byte more without a line end", path + "q", ""},
        {"a line end inside a longer answer", path + "\nq\n", ""},
        {"1 MB", std::string(size_t(1) << 20, 'p') + "\n", ""},
    };
    const std::string refusal = "The file dialog answered with a path longer than " +
                                std::to_string(plat::kMaxPathBytes) + " bytes; nothing is chosen.\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The StandInPath of each case restores the original PATH when the case ends; the setenv
        // below points PATH at dir/bin.
        StandInPath standIn;
        const std::string dir = tempDir();
        // The answer comes from a file, as a dialog writes it, through a pipe.
        writeFile(dir + "/answer", c.answer);
        // exec replaces the shell with cat, so the answer's bytes pass through unchanged.
        writeFile(dir + "/bin/zenity", "#!/bin/sh\nexec /bin/cat " + shellWord(dir + "/answer") + "\n");
        fs::permissions(dir + "/bin/zenity", fs::perms::owner_all);
        ::setenv("PATH", (dir + "/bin").c_str(), 1);
        testing::internal::CaptureStderr();
        std::string chosen;
        size_t largest = 0;
        {
            testing_support::AllocationCeiling ceiling(size_t(64) << 20);
            chosen = plat::openFileDialog("Karte", "map:map", dir);
            largest = ceiling.largestRequest();
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(chosen, c.chosen);
        // Standard error is empty when a path is chosen and holds exactly the refusal otherwise.
        EXPECT_EQ(err, c.chosen.empty() ? refusal : "");
        EXPECT_LE(largest, 4 * plat::kMaxPathBytes) << "nothing of the answer kept past a path's length";
    }
}

// Standard input is this file while one lives.
class StandardInputFrom {
public:
    // freopen puts the file in place of standard input; the destructor reopens it on /dev/null, so
    // later reads see end of input.
    explicit StandardInputFrom(const std::string& path) { EXPECT_TRUE(std::freopen(path.c_str(), "rb", stdin)); }
    ~StandardInputFrom() { EXPECT_TRUE(std::freopen("/dev/null", "rb", stdin)); }
};

// The input is an 8 MiB line, a line with a zero byte and a CR LF end, and abcdefgh. Each read
// keeps at most the given number of bytes and reads past the rest of the line, and no request may
// exceed 256 bytes.
TEST_F(HeadlessTest, AConsoleLineKeepsItsFirstBytesAndTheRestIsReadPastNotStored) {
    const std::string path = tempDir() + "/typed";
    writeFile(path, std::string(size_t(8) << 20, 'x') + "\n" + std::string("ab\0cd\r\n", 7) + "abcdefgh\n");
    StandardInputFrom typed(path);
    std::string first, second, third, none = "unchanged";
    testing_support::AllocationCeiling ceiling(1 << 20);
    EXPECT_TRUE(plat::readConsoleLine(first, 64));
    EXPECT_TRUE(plat::readConsoleLine(second, 64));
    // A limit of 4 keeps abcd of abcdefgh.
    EXPECT_TRUE(plat::readConsoleLine(third, 4));
    // At end of input the call returns false and empties its target.
    EXPECT_FALSE(plat::readConsoleLine(none, 64));
    EXPECT_LE(ceiling.largestRequest(), size_t(256));
    EXPECT_EQ(first, std::string(64, 'x'));
    EXPECT_EQ(second, "ab");  // a zero character ends what is kept
    EXPECT_EQ(third, "abcd");
    EXPECT_EQ(none, "");
}

// The document's name holds shell syntax; the viewer must receive the whole absolute path as its
// only argument, and nothing in the name may run.
TEST_F(HeadlessTest, ViewerGetsTheAbsolutePathAsOneArgument) {
    StandInPath path;
    std::string dir = tempDir(), record = dir + "/viewer-args";
    std::string doc = dir + "/" + kAwkwardName + ".txt";
    writeFile(doc, "Lies mich");
    path.add("xdg-open", record, "", 0);
    EXPECT_TRUE(plat::openDocument(doc));
    EXPECT_EQ(recordedArgs(record), (std::vector<std::string>{doc}));
    EXPECT_FALSE(fs::exists(dir + "/pwned"));
}

// The relative path differs in case in both the folder and the file name; the viewer receives the
// file's name as it is stored, made absolute under dir.
TEST_F(HeadlessTest, ViewerResolvesARelativePathInAnyCase) {
    StandInPath path;
    std::string dir = tempDir(), record = dir + "/viewer-args";
    writeFile(dir + "/Docs/Lies Mich.TXT", "x");
    path.add("xdg-open", record, "", 0);
    testing_support::inFolder(dir, [] { plat::openDocument("docs/lies mich.txt"); });
    EXPECT_EQ(recordedArgs(record), (std::vector<std::string>{dir + "/Docs/Lies Mich.TXT"}));
}

// With nothing on PATH, openDocument returns false and logs exactly one debug line.
TEST_F(HeadlessTest, ViewerWithoutAProgramReportsThatNoneStarted) {
    StandInPath path;  // PATH holds only an empty folder
    EXPECT_FALSE(plat::openDocument(tempDir() + "/nothing.txt"));
    EXPECT_EQ(plat::debugLogLines(), (std::vector<std::string>{"cannot start the document viewer"}));
}

// raise throws a RuntimeError carrying its text, and exitProcess throws a ProcessExit carrying its
// code; neither returns, so FAIL is never reached.
TEST_F(HeadlessTest, RuntimeErrorAndProcessEndCarryTheirValues) {
    try {
        plat::raise("map/map.map not found.");
        FAIL();
    } catch (const plat::RuntimeError& e) {
        EXPECT_STREQ(e.what(), "map/map.map not found.");
    }
    try {
        plat::exitProcess(3);
        FAIL();
    } catch (const plat::ProcessExit& e) {
        EXPECT_EQ(e.code, 3);
    }
}

// Headless time stands still between calls and moves only by what sleepMs or advanceClock add; 3
// << 31 ms lies beyond 32 bits, so the sum shows that millis keeps all 64.
TEST_F(HeadlessTest, ManualClockMovesOnlyBySleepingAndHas64Bits) {
    int64_t t0 = plat::millis();
    EXPECT_EQ(plat::millis(), t0);
    plat::sleepMs(60);
    EXPECT_EQ(plat::millis(), t0 + 60);
    plat::advanceClock(int64_t(3) << 31);
    EXPECT_EQ(plat::millis(), t0 + 60 + (int64_t(3) << 31));
}

// After the random source is cleared, the seed alone decides: randomInt(6) yields 1 through 6 with
// both ends seen in 2000 draws, the same seed repeats the sequence, and randomInt(1) yields 1.
TEST_F(HeadlessTest, RandomNumbersStayInRangeAndRepeatForASeed) {
    plat::setRandomSource(nullptr);
    plat::seedRandom(1234);
    std::vector<int> first;
    for (int i = 0; i < 2000; ++i) first.push_back(plat::randomInt(6));
    EXPECT_EQ(*std::min_element(first.begin(), first.end()), 1);
    EXPECT_EQ(*std::max_element(first.begin(), first.end()), 6);
    plat::seedRandom(1234);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(plat::randomInt(6), first[size_t(i)]);
    EXPECT_EQ(plat::randomInt(1), 1);
}

// Lines are kept exactly as given, the leading blank included.
TEST_F(HeadlessTest, DebugLogKeepsItsLines) {
    plat::debugLog(" reached this");
    plat::debugLog("hmm");
    EXPECT_EQ(plat::debugLogLines(), (std::vector<std::string>{" reached this", "hmm"}));
}

// ---- how a program ends ------------------------------------------------------

namespace {
// Runs a program body as the programs' entry does, headless, and ends this
// (forked) test process with its result.
[[noreturn]] void runAsProgram(int (*body)()) {
    ::setenv("PLAT_HEADLESS", "1", 1);
    // The body's result from runProgram becomes the exit status that the death tests check.
    std::exit(plat::runProgram(body));
}
}  // namespace

// Each body runs in a forked child. A bad_alloc thrown on the main thread, on another thread or
// through a noexcept function must end with status 255 and exactly Out of memory on standard
// error, just as a raised error ends with its own text.
TEST(ProgramEndDeathTest, AnAllocationFailureEndsWithARunTimeErrorOnAnyThread) {
    const struct {
        const char* where;
        int (*body)();
    } cases[] = {
        {"main thread", [] () -> int { throw std::bad_alloc(); }},
        {"another thread", [] {
             // The exception leaves the thread function uncaught, which makes the runtime call
             // std::terminate; the program's end must still report it as out of memory.
             std::thread([] { throw std::bad_alloc(); }).join();
             return 0;
         }},
        {"a function that must not throw", [] {
             // Called through a volatile function pointer, so the throw can only happen at run
             // time, inside the noexcept lambda.
             static void (*volatile allocate)() = [] { throw std::bad_alloc(); };
             [] () noexcept { allocate(); }();
             return 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EXIT(runAsProgram(c.body), ::testing::ExitedWithCode(255), "^Out of memory$");
    }
    EXPECT_EXIT(runAsProgram([] () -> int { plat::raise("map/map.map not found."); }),
                ::testing::ExitedWithCode(255), "^map/map.map not found.$");
}

// Each signal is raised inside two nested holds, and the second one is ignored. The first takes
// effect only when the outer hold ends, and the child dies by it; the marker written between the
// inner and outer ends shows that ending the inner hold did not deliver it.
TEST(ProgramEndDeathTest, ASignalThatComesDuringAHoldEndsTheProgramWhenTheHoldEnds) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        const std::string marker = tempDir() + "/held";
        EXPECT_EXIT(
            {
                plat::endOnSignals();
                {
                    plat::SignalHold outer;
                    {
                        plat::SignalHold inner;
                        ::raise(sig);
                        ::raise(sig == SIGTERM ? SIGINT : SIGTERM);  // the first one counts
                    }
                    writeFile(marker, "held");
                }
                std::_Exit(0);
            },
            ::testing::KilledBySignal(sig), "");
        // Read in the parent after the child has died, so the write happened before the signal
        // took effect.
        EXPECT_EQ(readFile(marker), "held");
    }
}

// A SIGINT set to be ignored before endOnSignals stays ignored: raising it does nothing, and the
// child exits with 3.
TEST(ProgramEndDeathTest, ASignalTheProgramWasStartedToIgnoreStaysIgnored) {
    EXPECT_EXIT(
        {
            ::signal(SIGINT, SIG_IGN);
            plat::endOnSignals();
            ::raise(SIGINT);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}
