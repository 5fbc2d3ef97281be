// The map editor's grid, selection, object map files and main-loop pass.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mapeditor/editor.h"
#include "platform/files.h"
#include "support/alloc_ceiling.h"
#include "support/harness.h"
#include "support/saving.h"

namespace fs = std::filesystem;
using testing_support::filesIn;
using testing_support::HeadlessTest;
using testing_support::readFile;
using testing_support::tempDir;
using testing_support::writeFile;

namespace {

// Each test starts and ends through resetEditor, so grid, selection and kind list never carry over
// between tests; the tests below show that reset leaves Palme selected and every cell zero.
class EditorTest : public HeadlessTest {
protected:
    // The harness is prepared before the editor state is reset, so the reset runs on the headless
    // platform this test uses.
    void SetUp() override {
        HeadlessTest::SetUp();
        resetEditor();
    }
    // The editor is reset before the harness goes down, and the selection is nulled so that a
    // pointer to a test's own local object, such as the stray kind below, never outlives that
    // test.
    void TearDown() override {
        resetEditor();
        currentObject = nullptr;
        HeadlessTest::TearDown();
    }

    // One pass with a click of `button` at window pixel (x, y).
    bool clickPass(int button, int x, int y) {
        // The pointer move and the click are only queued; editorPass takes them in, so the pass
        // sees the button at (x, y). The result is editorPass's own: true while the editor runs
        // on, false once it ends.
        plat::inject::moveMouse(x, y);
        plat::inject::click(button);
        return editorPass();
    }
    // The loop has no end but a match, so id must be one that nextobject's cycle reaches (1 to 23,
    // as the cycle test shows), and a kind must be selected.
    void selectKind(int id) {
        while (currentObject->id != id) nextobject();
    }
};

// A grid whose every cell differs from its neighbours, values above 23 included.
void fillPattern() {
    // Cell (x, y) gets (5x + 11y + 1) mod 256; a step along x adds 5 and one along y adds 11, so
    // neighbours always differ. Example: (0,0) is 1, (1,0) is 6, (0,1) is 12, and (63,63) is 1009
    // mod 256 = 241.
    for (int x = 0; x < kMapCells; ++x)
        for (int y = 0; y < kMapCells; ++y) grid[x][y] = uint8_t((x * 5 + y * 11 + 1) % 256);
}

// The same values as fillPattern, laid out as the object map file holds them: byte y * 64 + x is
// cell (x, y). Example: cell (1,2) sits at offset 129 and holds 5 + 22 + 1 = 28.
std::string patternFile() {
    // Bytes past the 64 × 64 cells, if kObjectMapBytes has any, stay zero.
    std::string bytes(kObjectMapBytes, '\0');
    for (int y = 0; y < kMapCells; ++y)
        for (int x = 0; x < kMapCells; ++x) bytes[size_t(y) * 64 + x] = char((x * 5 + y * 11 + 1) % 256);
    return bytes;
}

// Counts every non-zero cell; grid is indexed [x][y], so the outer range walks columns.
int paintedCells() {
    int n = 0;
    for (const auto& column : grid)
        for (uint8_t v : column) n += v != 0;
    return n;
}

// What may lie at the object map path instead of a regular file.
enum class Special { Folder, Fifo, Socket, Device };

// Makes one at path; false with errno when the system does not let this
// test make it (a device node needs root).
bool makeSpecial(Special kind, const std::string& path) {
    // Each case returns whether the node now exists at path; on false, errno is what the failed
    // call left, which callers print.
    switch (kind) {
        case Special::Folder: return ::mkdir(path.c_str(), 0755) == 0;
        case Special::Fifo: return ::mkfifo(path.c_str(), 0644) == 0;
        case Special::Device: return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;  // as /dev/null
        case Special::Socket: {
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            // A path too long for sun_path with its terminator gives false before any socket is
            // made, so the strcpy below stays inside the array.
            if (path.size() >= sizeof addr.sun_path) return false;
            std::strcpy(addr.sun_path, path.c_str());
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            // A successful bind is what creates the socket's file at path; both the socket and the
            // bind must succeed for true.
            const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            if (fd >= 0) ::close(fd);  // the socket's name stays
            return bound;
        }
    }
    // Reached only for a value outside the four enumerators.
    return false;
}

// Labels for SCOPED_TRACE, so a failing case names the kind of node.
const char* specialName(Special kind) {
    switch (kind) {
        case Special::Folder: return "folder";
        case Special::Fifo: return "FIFO";
        case Special::Socket: return "socket";
        case Special::Device: return "device";
    }
    return "?";
}

}  // namespace

// The state that every other test starts from, as resetEditor leaves it.
TEST_F(EditorTest, StartsWithPalmeSelectedAndEmptyGrid) {
    ASSERT_NE(currentObject, nullptr);
    EXPECT_EQ(currentObject->id, PALME);
    EXPECT_EQ(currentObject->name, "Palme");
    EXPECT_EQ(paintedCells(), 0);
}

// The display, the centre handle and a painted cell are set up first so each assertion below shows
// start-up replaced them rather than found them so.
TEST_F(EditorTest, StartUpTakesThePictureFillsTheKindsAndSetsItsOwnSwitch) {
    const std::string picture = tempDir() + "/m.png";
    testing_support::writeSolidPNG(picture, 64, 64, 0xFF4CFF00u);
    // Whatever came before: full screen, the centre handle on, painted cells.
    plat::openDisplay(640, 480, 32, 60);
    plat::setCentreHandle(true);
    grid[3][4] = AXT;
    // editorStartUp takes the picture step as a callable and goes on to the kinds only when it
    // returns true.
    ASSERT_TRUE(editorStartUp([&] { return usePicture(picture); }));
    EXPECT_EQ(plat::displayDepth(), 0);
    EXPECT_EQ(pngName, picture);
    ASSERT_TRUE(backdrop);
    EXPECT_FALSE(backdrop->centreHandle) << "the picture is drawn from its top-left corner";
    EXPECT_EQ(objectList.size(), 23u);
    ASSERT_NE(currentObject, nullptr);
    EXPECT_EQ(currentObject->id, PALME);
    EXPECT_EQ(paintedCells(), 0);
    // Without a picture it ends before the kinds.
    EXPECT_FALSE(editorStartUp([] { return false; }));
    EXPECT_TRUE(objectList.empty());
    EXPECT_EQ(currentObject, nullptr);
}

// A window pixel and the cell it should paint; cells are 7 pixels square, so 7/7 = 1, 14/7 = 2 and
// 447/7 = 63, while 448/7 = 64 lies past the last cell.
struct CellCase {
    int mx, my;
    int cx, cy;  // -1: no cell changes
};

// Every case clicks the left button once on an empty grid, so a hit paints exactly one cell with
// the selected Palme and a miss paints none.
TEST_F(EditorTest, LeftClickPaintsTheCellUnderThePointer) {
    const CellCase cases[] = {
        {0, 0, 0, 0},     {6, 6, 0, 0},    {7, 7, 1, 1},    {13, 14, 1, 2},   {447, 447, 63, 63},
        {447, 0, 63, 0},  {0, 447, 0, 63}, {448, 10, -1, -1}, {10, 448, -1, -1}, {639, 479, -1, -1},
        // Division truncates toward zero, so the pixels just left of or above
        // the window still reach the first column and row.
        {-6, 3, 0, 0},    {-7, 3, -1, -1},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE("click at " + std::to_string(c.mx) + "," + std::to_string(c.my));
        // Emptied per case so paintedCells counts only this case's click.
        grid = EditorGrid{};
        EXPECT_TRUE(clickPass(1, c.mx, c.my));
        if (c.cx < 0) {
            EXPECT_EQ(paintedCells(), 0);
        } else {
            EXPECT_EQ(paintedCells(), 1);
            EXPECT_EQ(grid[c.cx][c.cy], PALME);
        }
    }
}

// A right click at x = 500 lies right of the 448-pixel grid, so it only advances the kind; 24
// passes record 1 to 23 and then 1 again, proving the cycle wraps after the last kind.
TEST_F(EditorTest, KindsCycleOneToTwentyThreeAndBack) {
    std::vector<int> seen;
    for (int i = 0; i < 24; ++i) {
        seen.push_back(currentObject->id);
        EXPECT_TRUE(clickPass(2, 500, 100));
    }
    std::vector<int> expected;
    for (int id = 1; id <= 23; ++id) expected.push_back(id);
    expected.push_back(1);
    EXPECT_EQ(seen, expected);

    // From AXT, 23 steps bring the selection back to AXT: the cycle holds exactly 23 kinds.
    selectKind(AXT);
    for (int i = 0; i < 23; ++i) nextobject();
    EXPECT_EQ(currentObject->id, AXT);
}

// nextobject advances only a selection it finds in its list; a kind with an id outside it, or no
// selection at all, is left as it is.
TEST_F(EditorTest, NextObjectLeavesAForeignSelectionAlone) {
    TObjekt stray;
    stray.id = 99;
    currentObject = &stray;
    nextobject();
    EXPECT_EQ(currentObject, &stray);
    currentObject = nullptr;
    nextobject();
    EXPECT_EQ(currentObject, nullptr);
}

// Pixel (20, 20) is cell (2, 2); the second click replaces Palme with Segel, and painting each of
// the 23 kinds in turn shows no kind paints the value zero.
TEST_F(EditorTest, PaintingReplacesAndNeverEmptiesACell) {
    clickPass(1, 20, 20);
    selectKind(SEGEL);
    clickPass(1, 20, 20);
    EXPECT_EQ(grid[2][2], SEGEL);
    for (int i = 0; i < 23; ++i) {
        nextobject();
        paintCell(2, 2);
        EXPECT_NE(grid[2][2], 0);
    }
}

// Only values of the kinds get a name: an empty cell, the value 200 and coordinates outside 0 to
// 63 all give "".
TEST_F(EditorTest, CellNameNamesPaintedCellsOnly) {
    grid[5][6] = KOKOSNUSS;
    grid[7][8] = 200;
    EXPECT_EQ(cellName(5, 6), "Kokosnuss");
    EXPECT_EQ(cellName(6, 5), "");
    EXPECT_EQ(cellName(7, 8), "");
    EXPECT_EQ(cellName(64, 6), "");
    EXPECT_EQ(cellName(5, -1), "");
}

// Pixel (30, 40) is cell (4, 5). With both buttons clicked in one pass, the paint takes the kind
// selected before the right click advances it: the cell gets Palme and the selection moves on to
// Steinbrocken.
TEST_F(EditorTest, LeftAndRightClickInOneFramePaintTheOldKindFirst) {
    plat::inject::moveMouse(30, 40);
    plat::inject::click(1);
    plat::inject::click(2);
    editorPass();
    EXPECT_EQ(grid[4][5], PALME);
    EXPECT_EQ(currentObject->id, STEINBROCKEN);
}

// The button stays down across both passes, yet only (0, 0) is painted: painting follows the
// press, not the held state, so moving with the button held paints nothing more.
TEST_F(EditorTest, AHeldButtonPaintsOnce) {
    plat::inject::moveMouse(0, 0);
    plat::test::mouseDown(1);
    editorPass();
    plat::inject::moveMouse(100, 100);
    editorPass();
    plat::test::mouseUp(1);
    EXPECT_EQ(grid[0][0], PALME);
    EXPECT_EQ(paintedCells(), 1);
}

// ---- saving ----------------------------------------------------------------

TEST_F(EditorTest, SaveWritesCellXYAtOffsetYTimes64PlusX) {
    // The picture name ends in ".PNG" yet the object map is written as lowercase "insel.map"; an
    // empty grid gives a file of all zeros.
    std::string dir = tempDir();
    fs::create_directories(dir + "/Maps");
    pngName = dir + "/Maps/Insel.PNG";
    ASSERT_TRUE(saveMap(pngName));
    EXPECT_EQ(readFile(dir + "/Maps/insel.map"), std::string(kObjectMapBytes, '\0'));

    fillPattern();
    EditorGrid before = grid;
    ASSERT_TRUE(saveMap(pngName));
    EXPECT_EQ(readFile(dir + "/Maps/insel.map"), patternFile());
    EXPECT_EQ(grid, before);
    EXPECT_EQ(filesIn(dir + "/Maps"), std::vector<std::string>{"insel.map"});
}

// An existing map whose name differs only in letter case is written in place: its name and its
// 0640 mode stay, and no lowercase twin appears.
TEST_F(EditorTest, SaveReplacesAnExistingFileOfAnotherLetterCase) {
    std::string dir = tempDir();
    writeFile(dir + "/INSEL.MAP", "old");
    chmod((dir + "/INSEL.MAP").c_str(), 0640);
    fillPattern();
    ASSERT_TRUE(saveMap(dir + "/insel.png"));
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"INSEL.MAP"});
    EXPECT_EQ(readFile(dir + "/INSEL.MAP"), patternFile());
    EXPECT_EQ(fs::status(dir + "/INSEL.MAP").permissions() & fs::perms::all, fs::perms(0640));
}

// One way a save fails: arrange builds it inside the given folder and returns the picture path to
// save for, and reason must appear in the report.
struct SaveFailure {
    const char* name;
    std::function<std::string(const std::string& dir)> arrange;  // the picture path
    const char* reason;
    int fsyncError = 0;  // else fsync of a file in the folder fails with it
};

// Each case saves through the S key in a full pass: the editor must run on, report "Cannot save
// <map>: " with the reason, keep the grid, keep the folder's listing and keep any old map's
// content.
TEST_F(EditorTest, AFailedSaveKeepsTheOldFileTheGridAndRuns) {
    const SaveFailure cases[] = {
        {"missing folder", [](const std::string& d) { return d + "/nowhere/insel.png"; },
         "No such file or directory"},
        {"folder is a file",
         [](const std::string& d) {
             writeFile(d + "/plain", "x");
             return d + "/plain/insel.png";
         },
         "Not a directory"},
        {"write-protected file",
         [](const std::string& d) {
             writeFile(d + "/insel.map", "old");
             chmod((d + "/insel.map").c_str(), 0444);
             return d + "/insel.png";
         },
         "write-protected"},
        {"target is a folder",
         [](const std::string& d) {
             fs::create_directories(d + "/insel.map/inside");
             return d + "/insel.png";
         },
         "not a regular file"},
        {"target is a link to itself",
         [](const std::string& d) {
             fs::create_symlink("insel.map", d + "/insel.map");
             return d + "/insel.png";
         },
         "Too many levels of symbolic links"},
        {"the new file cannot be flushed to disk",
         [](const std::string& d) {
             writeFile(d + "/insel.map", "old");
             return d + "/insel.png";
         },
         "Input/output error", EIO},
    };
    for (const SaveFailure& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = tempDir();
        pngName = c.arrange(dir);
        std::vector<std::string> filesBefore = filesIn(dir);
        std::error_code ec;
        // The error_code form answers false instead of throwing when the path cannot be resolved,
        // as for the link to itself; no regular file means there is no old content to compare.
        std::string oldMap = fs::is_regular_file(dir + "/insel.map", ec) ? readFile(dir + "/insel.map") : "";
        fillPattern();
        EditorGrid before = grid;
        // Active for the rest of the case; with zero, no fsync is made to fail.
        testing_support::FailingFsync fsyncFails(dir, c.fsyncError);

        plat::inject::press(plat::kKeyS);
        // Captured around the pass only, so the report checked is the save's alone.
        testing::internal::CaptureStderr();
        bool running = editorPass();
        std::string err = testing::internal::GetCapturedStderr();

        EXPECT_TRUE(running);
        EXPECT_NE(err.find("Cannot save " + mapName(pngName, ".map") + ": "), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_EQ(grid, before);
        EXPECT_EQ(filesIn(dir), filesBefore);  // no temporary file left behind
        // Content is compared only when a regular old map existed before the save.
        if (!oldMap.empty()) {
            EXPECT_EQ(readFile(dir + "/insel.map"), oldMap);
        }
        if (c.fsyncError) {
            // Written whole, then flushed, and only then put in the old file's place.
            EXPECT_EQ(fsyncFails.synced(), std::vector<std::string>{patternFile()});
        }
    }
}

// What is planted in the map folder before a save: links to a file the save
// must never touch, or files at names a save might take for itself.
struct PlantedName {
    // A name planted in the map folder and the function that plants it there before the saves.
    const char* name;
    std::function<void(const std::string& mapDir)> plant;
};

TEST_F(EditorTest, NamesPlantedBesideTheMapAreNeitherFollowedNorReplaced) {
    const PlantedName cases[] = {
        {"link at the temporary name", [](const std::string& m) {
             fs::create_symlink("../victim.txt", m + "/insel.map.saving");
         }},
        {"link at the temporary name in capitals", [](const std::string& m) {
             fs::create_symlink("../victim.txt", m + "/INSEL.MAP.SAVING");
         }},
        {"file at the temporary name in capitals", [](const std::string& m) {
             writeFile(m + "/INSEL.MAP.SAVING", "mine");
         }},
        {"file left at the temporary name", [](const std::string& m) {
             writeFile(m + "/insel.map.saving", "mine");
         }},
        {"dangling link at the temporary name", [](const std::string& m) {
             fs::create_symlink("../created.txt", m + "/insel.map.saving");
         }},
        {"folder at the temporary name", [](const std::string& m) {
             fs::create_directories(m + "/insel.map.saving");
         }},
        {"file at the name the next save tries first", [](const std::string& m) {
             writeFile(m + "/.insel.map.1", "mine");
         }},
        {"links at hidden names", [](const std::string& m) {
             fs::create_symlink("../victim.txt", m + "/.insel.map.saving");
             fs::create_symlink("../victim.txt", m + "/.insel.map");
         }},
    };
    for (const PlantedName& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept alive for the whole case, so both saves below run with it in place.
        testing_support::NumberedTemporaryNames names;
        const std::string dir = tempDir();
        const std::string mapDir = dir + "/map";
        fs::create_directories(mapDir);
        writeFile(dir + "/victim.txt", "precious");
        writeFile(mapDir + "/insel.map", "old");
        c.plant(mapDir);
        std::vector<std::string> before = filesIn(mapDir);
        std::vector<std::string> links;
        // The link text of each planted name, "" for anything that is not a link, to check
        // afterwards that no link was changed.
        for (const std::string& name : before)
            links.push_back(fs::is_symlink(mapDir + "/" + name) ? fs::read_symlink(mapDir + "/" + name).string() : "");
        fillPattern();

        testing::internal::CaptureStderr();
        // Two saves in a row: the second shows that nothing the first leaves behind stands in the
        // way of the next.
        EXPECT_TRUE(saveMap(mapDir + "/insel.png"));
        EXPECT_TRUE(saveMap(mapDir + "/insel.png"));  // and every save after it
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        EXPECT_FALSE(fs::is_symlink(mapDir + "/insel.map"));
        EXPECT_EQ(readFile(mapDir + "/insel.map"), patternFile());
        EXPECT_EQ(readFile(dir + "/victim.txt"), "precious");
        EXPECT_FALSE(fs::exists(dir + "/created.txt"));
        // Only the map folder and victim.txt: a dangling link that was followed would have made
        // created.txt here.
        EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"map", "victim.txt"}));
        ASSERT_EQ(filesIn(mapDir), before);
        for (size_t i = 0; i < before.size(); ++i) {
            const std::string path = mapDir + "/" + before[i];
            EXPECT_EQ(fs::is_symlink(path) ? fs::read_symlink(path).string() : "", links[i]) << before[i];
            // Links, the map itself and folders are checked otherwise; every other planted file
            // must still read "mine".
            if (!links[i].empty() || before[i] == "insel.map" || fs::is_directory(path)) continue;
            EXPECT_EQ(readFile(path), "mine") << before[i];
        }
    }
}

// A map file that is a symbolic link: the save goes to the file it points to.
struct LinkedMap {
    // A map file reached through a link: arrange makes the link and its target, link names the
    // link that must survive, saved names the file that must get the cells.
    const char* name;
    std::function<void(const std::string& dir)> arrange;  // makes map/insel.map or a name of another case
    const char* link;                                      // the link that must stay
    const char* saved;                                     // the file that gets the cells
};

// Each case saves through the link: the link stays with the same text, the target gets the
// pattern, and neither the map folder nor store gains a file.
TEST_F(EditorTest, ALinkedMapFileIsSavedThroughAndStaysALink) {
    const LinkedMap cases[] = {
        {"relative link", [](const std::string& d) {
             writeFile(d + "/store/real.map", "old");
             fs::create_symlink("../store/real.map", d + "/map/insel.map");
         }, "map/insel.map", "store/real.map"},
        {"absolute link", [](const std::string& d) {
             writeFile(d + "/store/real.map", "old");
             fs::create_symlink(d + "/store/real.map", d + "/map/insel.map");
         }, "map/insel.map", "store/real.map"},
        {"link to a link", [](const std::string& d) {
             writeFile(d + "/store/real.map", "old");
             fs::create_symlink("../store/real.map", d + "/map/between.map");
             fs::create_symlink("between.map", d + "/map/insel.map");
         }, "map/insel.map", "store/real.map"},
        {"link of another case", [](const std::string& d) {
             writeFile(d + "/store/real.map", "old");
             fs::create_symlink("../store/real.map", d + "/map/INSEL.MAP");
         }, "map/INSEL.MAP", "store/real.map"},
        {"link to a file not yet made", [](const std::string& d) {
             fs::create_directories(d + "/store");
             fs::create_symlink("../store/new.map", d + "/map/insel.map");
         }, "map/insel.map", "store/new.map"},
    };
    for (const LinkedMap& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = tempDir();
        fs::create_directories(dir + "/map");
        c.arrange(dir);
        // A target that exists gets mode 0640 so the check below shows a save keeps the target's
        // mode.
        if (fs::exists(dir + "/" + c.saved)) chmod((dir + "/" + c.saved).c_str(), 0640);
        // The link text before the save, which must be the same after it.
        const std::string linkText = fs::read_symlink(dir + "/" + c.link).string();
        const std::vector<std::string> mapFiles = filesIn(dir + "/map");
        fillPattern();

        testing::internal::CaptureStderr();
        EXPECT_TRUE(saveMap(dir + "/map/insel.png"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        ASSERT_TRUE(fs::is_symlink(dir + "/" + c.link));
        EXPECT_EQ(fs::read_symlink(dir + "/" + c.link).string(), linkText);
        EXPECT_EQ(readFile(dir + "/" + c.saved), patternFile());
        EXPECT_EQ(filesIn(dir + "/map"), mapFiles);
        // Only the saved file in store: no temporary file is left beside the target either.
        EXPECT_EQ(filesIn(dir + "/store"), std::vector<std::string>{fs::path(c.saved).filename().string()});
        // A target made by the save has no earlier mode to keep, so that case skips the mode
        // check.
        if (std::string(c.name) != "link to a file not yet made") {
            EXPECT_EQ(fs::status(dir + "/" + c.saved).permissions() & fs::perms::all, fs::perms(0640));
        }
    }
}

namespace {
// What lies at a path, taken without following a link: whether anything is there, its stat, and a
// link's text.
struct Node {
    bool exists = false;
    struct stat st {};
    std::string link;  // a symbolic link's text
};
Node nodeAt(const std::string& path) {
    Node n;
    // lstat describes a link itself, so a link left in place keeps its own inode and mode.
    n.exists = ::lstat(path.c_str(), &n.st) == 0;
    if (n.exists && S_ISLNK(n.st.st_mode)) n.link = fs::read_symlink(path).string();
    return n;
}
// Equal existence, inode, type with mode, device number and link text: a node that was replaced,
// even by one of the same kind, shows a new inode.
bool same(const Node& a, const Node& b) {
    return a.exists == b.exists && a.st.st_ino == b.st.st_ino && a.st.st_mode == b.st.st_mode &&
           a.st.st_rdev == b.st.st_rdev && a.link == b.link;
}

// S with map/insel.map a special file of this kind, or a link to one in
// store/: the save is refused with its reason, nothing on disk changes, and
// the editor runs on. False when the system does not let the test make it.
bool saveIsRefused(Special kind, bool throughLink) {
    // A fresh folder per call, with store/ beside map/ for the linked case.
    const std::string dir = tempDir();
    fs::create_directories(dir + "/map");
    fs::create_directories(dir + "/store");
    const std::string special = dir + (throughLink ? "/store/special" : "/map/insel.map");
    // false goes back with errno as makeSpecial left it, for the caller's message.
    if (!makeSpecial(kind, special)) return false;
    // The relative text "../store/special" resolves from map/ to the node in store/.
    if (throughLink) fs::create_symlink("../store/special", dir + "/map/insel.map");
    pngName = dir + "/map/insel.png";
    // Snapshots of the link (or the node in place) and the node itself, compared after the save.
    const Node linkBefore = nodeAt(dir + "/map/insel.map"), specialBefore = nodeAt(special);
    const std::vector<std::string> mapFiles = filesIn(dir + "/map"), storeFiles = filesIn(dir + "/store");
    fillPattern();
    const EditorGrid before = grid;

    plat::inject::press(plat::kKeyS);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(editorPass());
    // The whole report, word for word, one line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Cannot save " + mapName(pngName, ".map") + ": not a regular file.\n");
    EXPECT_TRUE(same(nodeAt(dir + "/map/insel.map"), linkBefore));
    EXPECT_TRUE(same(nodeAt(special), specialBefore));
    EXPECT_EQ(filesIn(dir + "/map"), mapFiles);  // no temporary file left behind
    EXPECT_EQ(filesIn(dir + "/store"), storeFiles);
    EXPECT_EQ(grid, before);
    return true;
}
}  // namespace

// Three kinds, each in place and behind a link; a case whose node cannot be made fails with
// errno's text.
TEST_F(EditorTest, ASaveNeverReplacesAFolderFifoOrSocketNorGoesThroughALinkToOne) {
    for (Special kind : {Special::Folder, Special::Fifo, Special::Socket})
        for (bool throughLink : {false, true}) {
            SCOPED_TRACE(std::string(specialName(kind)) + (throughLink ? " through a link" : ""));
            EXPECT_TRUE(saveIsRefused(kind, throughLink)) << std::strerror(errno);
        }
}

TEST_F(EditorTest, ASaveNeverReplacesADeviceNodeNorGoesThroughALinkToOne) {
    // The node is made in a temporary folder, never a system one: a save
    // that went wrong replaces only that.
    for (bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "through a link" : "in place");
        // A device node that cannot be made skips the whole test, for both placements.
        if (!saveIsRefused(Special::Device, throughLink))
            GTEST_SKIP() << "this system lets the test make no device node (" << std::strerror(errno)
                         << "); the FIFO, socket and folder stand for it";
    }
}

// Two cases: the map file itself, and a map file that is a link to store/real.map, where the
// folder to flush is store, not map.
TEST_F(EditorTest, ASaveFlushesTheNewFileAndThenTheFolderThatHoldsIt) {
    // The rename lives in the folder: unflushed, a power cut may undo it.
    const struct {
        const char* name;
        const char* saved;  // the file that gets the cells; map/insel.map links to it when elsewhere
    } cases[] = {{"map file", "map/insel.map"}, {"linked map file", "store/real.map"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = tempDir();
        const std::string saved = dir + "/" + c.saved;
        writeFile(saved, "old");
        // Only the linked case has no map/insel.map yet, so only it makes the link.
        if (!fs::exists(dir + "/map/insel.map")) {
            fs::create_directories(dir + "/map");
            fs::create_symlink("../" + std::string(c.saved), dir + "/map/insel.map");
        }
        // The canonical folder of the file that gets the cells, to compare with the folder the
        // save flushes.
        const std::string folder = fs::canonical(fs::path(saved).parent_path()).string();
        fillPattern();
        std::vector<std::string> flushed;
        // Called for each fsync the save makes: anything not a folder counts as "a file"; a folder
        // is named by resolving its descriptor through /proc/self/fd.
        testing_support::FsyncObserver watch([&](int fd) {
            struct stat st;
            if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
                flushed.push_back("a file");
                return;
            }
            const std::string path = fs::canonical("/proc/self/fd/" + std::to_string(fd)).string();
            // The rename has happened when the target already holds the pattern and its folder
            // holds one entry, so no temporary file remains.
            const bool renamed = readFile(saved) == patternFile() && filesIn(folder).size() == 1;
            flushed.push_back("folder " + path + (renamed ? " after the rename" : " before the rename"));
        });
        const bool ok = saveMap(dir + "/map/insel.png");
        EXPECT_TRUE(ok);
        // Exactly one flush of a file and then one of the target's folder, after the rename.
        EXPECT_EQ(flushed, (std::vector<std::string>{"a file", "folder " + folder + " after the rename"}));
    }
}

TEST_F(EditorTest, AFolderThatCannotBeFlushedAfterTheRenameIsReportedAsASavedMap) {
    // The new file is in place by then: saying the old one was kept would be false.
    const std::string dir = tempDir();
    pngName = dir + "/insel.png";
    writeFile(dir + "/insel.map", "old");
    fillPattern();
    const EditorGrid before = grid;
    // Only the flush of the folder itself fails, with EIO; the new file's flush goes through.
    testing_support::FailingFsync folderFails(dir, EIO, testing_support::FailingFsync::TheFolderItself);

    plat::inject::press(plat::kKeyS);
    testing::internal::CaptureStderr();
    const bool running = editorPass();
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(running);
    EXPECT_EQ(err, "Saved " + mapName(pngName, ".map") +
                       ", but its folder cannot be flushed: Input/output error. The saved map may not outlast a "
                       "power cut.\n");
    EXPECT_EQ(folderFails.synced(), std::vector<std::string>{""}) << "the folder's flush, and only it, failed";
    EXPECT_EQ(readFile(dir + "/insel.map"), patternFile());
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"insel.map"});
    EXPECT_EQ(grid, before);
    // A later save also returns true; its report is captured and dropped.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(saveMap(pngName)) << "the file was written";
    testing::internal::GetCapturedStderr();
}

// A picture without ".png" gives no map path, so S and L each report once and nothing is written
// or read.
TEST_F(EditorTest, NoObjectMapPathForAPictureThatIsNotPng) {
    std::string dir = tempDir();
    pngName = dir + "/Insel.bmp";
    writeFile(pngName, "picture");
    fillPattern();
    EditorGrid before = grid;
    plat::inject::press(plat::kKeyS);
    plat::inject::press(plat::kKeyL);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(editorPass());
    std::string err = testing::internal::GetCapturedStderr();
    const std::string text = "No object map path can be derived from \"" + pngName +
                             "\": the picture path does not end in \".png\".\n";
    EXPECT_EQ(err, text + text);
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"Insel.bmp"});
    EXPECT_EQ(readFile(pngName), "picture");
    EXPECT_EQ(grid, before);
}

// ---- loading ---------------------------------------------------------------

struct LoadCase {
    // A map file's size with whether it should load, and the full expected report.
    size_t size;  // 0: no file
    bool loads;
    const char* report;  // the whole of it; {map} stands for the object map's path
};

// 4096 and 5000 bytes load, the first 4096 alone counting; 4095 bytes and no file leave the grid
// and the selection as they were.
TEST_F(EditorTest, LoadTakesTheFirst4096BytesOrKeepsTheGrid) {
    const LoadCase cases[] = {
        {4096, true, ""},
        {5000, true, ""},
        {4095, false, "Error reading from stream: {map} holds 4095 of 4096 bytes.\n"},
        {0, false, "{map} not found.\n"},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.size);
        std::string dir = tempDir();
        pngName = dir + "/insel.png";
        std::string bytes = patternFile();
        // Offset 65 = 1 * 64 + 1 is cell (1, 1); 200 shows a value above the kinds loads as it is.
        bytes[65] = char(200);
        // Shortens the file, or pads it with 7s, which the 5000-byte case proves are ignored.
        bytes.resize(c.size, char(7));
        if (c.size) writeFile(dir + "/insel.map", bytes);
        grid = EditorGrid{};
        // A painted cell the load replaces on success and keeps on failure.
        grid[9][9] = HAMMER;  // unsaved painting
        TObjekt* selected = currentObject;

        plat::inject::press(plat::kKeyL);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(editorPass()) << "the editor runs on";
        std::string err = testing::internal::GetCapturedStderr();

        std::string report = c.report;
        const size_t at = report.find("{map}");
        // Puts the object map's path in place of the placeholder's five characters.
        if (at != std::string::npos) report.replace(at, 5, mapName(pngName, ".map"));
        EXPECT_EQ(err, report);
        EXPECT_EQ(currentObject, selected);
        if (c.loads) {
            for (int y = 0; y < kMapCells; ++y)
                for (int x = 0; x < kMapCells; ++x) ASSERT_EQ(grid[x][y], uint8_t(bytes[y * 64 + x]));
            EXPECT_EQ(grid[1][1], 200);
        } else {
            EXPECT_EQ(paintedCells(), 1);
            EXPECT_EQ(grid[9][9], HAMMER);
        }
    }
}

// The grid must come from the first 4096 bytes with no allocation near the file's size.
TEST_F(EditorTest, LoadOfAHugeFileTakesItsFirst4096BytesAtOnceAndRunsOn) {
    // 3 GB, sparse behind the cells: nothing is allocated for the rest.
    std::string dir = tempDir();
    pngName = dir + "/insel.png";
    writeFile(dir + "/insel.map", patternFile());
    // 3 << 30 = 3,221,225,472 bytes; the extension reads as zeros.
    fs::resize_file(dir + "/insel.map", uint64_t(3) << 30);
    grid[9][9] = HAMMER;  // painting that the load replaces

    // A ceiling of 64 << 20 bytes (64 MiB); below, the largest single request must be at most 1
    // MiB.
    testing_support::AllocationCeiling ceiling(64 << 20);
    plat::inject::press(plat::kKeyL);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(editorPass());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_LE(ceiling.largestRequest(), size_t(1) << 20);

    const std::string expected = patternFile();
    for (int y = 0; y < kMapCells; ++y)
        for (int x = 0; x < kMapCells; ++x) ASSERT_EQ(grid[x][y], uint8_t(expected[size_t(y) * 64 + x]));
}

TEST_F(EditorTest, LoadNamesAFolderFifoSocketOrDeviceAsNotARegularFile) {
    // The device is reached through a link, as a map file may be; reading
    // /dev/null harms nothing.
    for (Special kind : {Special::Folder, Special::Fifo, Special::Socket, Special::Device}) {
        SCOPED_TRACE(specialName(kind));
        const std::string dir = tempDir();
        const std::string path = dir + "/insel.map";
        pngName = dir + "/insel.png";
        // A link to /dev/null stands for the device, since a link needs no privilege while mknod
        // does.
        if (kind == Special::Device) fs::create_symlink("/dev/null", path);
        else ASSERT_TRUE(makeSpecial(kind, path)) << std::strerror(errno);
        grid = EditorGrid{};
        grid[9][9] = HAMMER;

        plat::inject::press(plat::kKeyL);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(editorPass());
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Cannot load " + mapName(pngName, ".map") + ": not a regular file.\n");
        EXPECT_EQ(paintedCells(), 1);
        EXPECT_EQ(grid[9][9], HAMMER);
    }
}

TEST_F(EditorTest, MissingObjectMapIsNamedInTheReport) {
    std::string dir = tempDir();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(loadMap(dir + "/Insel.PNG"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), mapName(dir + "/Insel.PNG", ".map") + " not found.\n");
}

// Offset 3 * 64 + 2 = 194 is cell (2, 3); its 200 loads, has no name and is written back
// unchanged.
TEST_F(EditorTest, ByteAboveTheKindsIsKeptAndSavedBack) {
    std::string dir = tempDir();
    pngName = dir + "/insel.png";
    std::string bytes(kObjectMapBytes, '\0');
    bytes[3 * 64 + 2] = char(200);
    writeFile(dir + "/insel.map", bytes);
    ASSERT_TRUE(loadMap(pngName));
    EXPECT_EQ(grid[2][3], 200);
    EXPECT_EQ(cellName(2, 3), "");
    ASSERT_TRUE(saveMap(pngName));
    EXPECT_EQ(readFile(dir + "/insel.map"), bytes);
}

// ---- one frame's orders ----------------------------------------------------

TEST_F(EditorTest, SaveBeforeLoadInOneFrame) {
    std::string dir = tempDir();
    pngName = dir + "/insel.png";
    fillPattern();
    EditorGrid before = grid;
    plat::inject::press(plat::kKeyL);
    plat::inject::press(plat::kKeyS);
    EXPECT_TRUE(editorPass());
    EXPECT_EQ(grid, before);
    EXPECT_EQ(readFile(dir + "/insel.map"), patternFile());
}

// Pixel (10, 10) paints Palme at (1, 1), then the pass's load of an all-zero file replaces it: the
// load comes after the click.
TEST_F(EditorTest, ClickThenLoadInOneFrameLeavesTheLoadedCell) {
    std::string dir = tempDir();
    pngName = dir + "/insel.png";
    writeFile(dir + "/insel.map", std::string(kObjectMapBytes, '\0'));
    plat::inject::press(plat::kKeyL);
    EXPECT_TRUE(clickPass(1, 10, 10));
    EXPECT_EQ(paintedCells(), 0);
}

// Escape alone ends the pass with false; with a close request as well, the pass also ends, the
// Escape hit is still counted, and a later pass without input runs on; nothing is written.
TEST_F(EditorTest, CloseIsAskedBeforeEscapeAndNothingIsSaved) {
    std::string dir = tempDir();
    pngName = dir + "/insel.png";
    fillPattern();

    plat::inject::press(plat::kKeyEscape);
    EXPECT_FALSE(editorPass());

    plat::inject::requestClose();
    plat::inject::press(plat::kKeyEscape);
    EXPECT_FALSE(editorPass());
    EXPECT_EQ(plat::keyHits(plat::kKeyEscape), 1);  // left unasked

    EXPECT_TRUE(editorPass());
    EXPECT_TRUE(filesIn(dir).empty());
}

// ---- drawing ---------------------------------------------------------------

namespace {
using Region = std::vector<uint32_t>;
// Pixels of the current frame within the inclusive box, row by row.
Region region(int x0, int y0, int x1, int y1) {
    Region r;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) r.push_back(plat::framePixel(x, y));
    return r;
}
// What the text alone looks like at (x, y) in the current font.
Region textAlone(const std::string& text, int x, int y) {
    plat::clearFrame();
    plat::drawText(text, x, y);
    Region r = region(x, y, 639, y + 20);
    plat::clearFrame();
    return r;
}
}  // namespace

// A 64 × 64 blue backdrop drawn enlarged over the 448-pixel grid. Cell (2, 3) spans pixels 14 to
// 20 by 21 to 27, so (14, 21) and (20, 27) are white, while (21, 21) belongs to empty cell (3, 3).
TEST_F(EditorTest, FrameShowsPictureCellsAndNames) {
    auto pic = std::make_shared<plat::Picture>();
    pic->width = pic->height = pic->frameWidth = pic->frameHeight = 64;
    pic->pixels.assign(64 * 64, 0xFF0000FFu);  // blue terrain
    backdrop = pic;
    grid[2][3] = 200;
    grid[5][5] = BEEREN;
    selectKind(FEUERSTEIN);
    Region selected, underPointer;
    // Runs as the frame is presented, before it is cleared, so these pixels are the ones shown.
    plat::test::setPresentHook([&] {
        EXPECT_EQ(plat::framePixel(20, 20), 0xFF0000FFu);   // picture under an empty cell
        EXPECT_EQ(plat::framePixel(14, 21), 0xFFFFFFFFu);   // painted cell: a white square
        EXPECT_EQ(plat::framePixel(20, 27), 0xFFFFFFFFu);
        EXPECT_EQ(plat::framePixel(21, 21), 0xFF0000FFu);
        EXPECT_EQ(plat::framePixel(447, 447), 0xFF0000FFu);
        EXPECT_EQ(plat::framePixel(500, 450), 0xFF000000u);  // the rest stays black
        selected = region(448, 0, 639, 20);
        underPointer = region(448, 300, 639, 320);
    });
    // What an empty name draws at the pointer's line.
    const Region blank = textAlone("", 448, 300);
    struct {
        int mx, my;
        std::string name;
    } const pointers[] = {{14, 21, ""}, {36, 38, "Beeren"}, {100, 100, ""}, {600, 100, ""}};
    for (const auto& p : pointers) {
        SCOPED_TRACE(p.name);
        plat::inject::moveMouse(p.mx, p.my);
        editorPass();
        EXPECT_EQ(plat::framePixel(20, 20), 0xFF000000u);  // cleared after presenting
        EXPECT_EQ(selected, textAlone("Feuerstein", 448, 0));
        EXPECT_EQ(underPointer, textAlone(p.name, 448, 300));
        if (p.name.empty()) {
            EXPECT_EQ(underPointer, blank);
        }
    }
}

TEST_F(EditorTest, EveryFrameShowsThePixelsOfTheReferenceDrawing) {
    // The enlarged terrain is made once and reused from frame to frame; each
    // frame must still be the one the pixel-at-a-time drawing gives.
    backdrop = plat::loadPicture(testing_support::distDir() + "/map/map.png");
    ASSERT_TRUE(backdrop);
    fillPattern();
    std::vector<uint32_t> shown;
    plat::test::setPresentHook(
        [&] { shown.assign(plat::framePixels(), plat::framePixels() + size_t(640) * 480); });
    // Draws one frame with the chosen way, then turns reference drawing back off so later passes
    // use the cached one.
    auto frameDrawn = [&](bool reference) {
        plat::test::setReferenceDrawing(reference);
        editorPass();
        plat::test::setReferenceDrawing(false);
        return shown;
    };
    for (int pass = 0; pass < 3; ++pass) {
        // Each pass moves the pointer 7 pixels, one cell, so the name line differs from pass to
        // pass.
        plat::inject::moveMouse(36 + 7 * pass, 38);
        std::vector<uint32_t> fast = frameDrawn(false);
        EXPECT_TRUE(fast == frameDrawn(true)) << "pass " << pass;
        // Clears a diagonal cell after each comparison so each frame differs from the last while
        // the enlarged terrain stays reused.
        grid[pass][pass] = 0;
    }
}
