// The two real programs one after the other, headless, on a copy of the
// built data tree: the map editor paints the objects of a new island over a
// new terrain picture and saves them; the game chooses that island in its
// title menu through the file dialog and is won on it by keys.
//
// The win is the proof that the new files were played: the painted island
// holds a sail, a leather bag, three coconuts and six planks around its start
// cell, which the default island does not. The success screen is the only
// code that loads the success tune; the tune is left out of the copy, so the
// screen writes its one debug-log line about the silent tune, which no other
// way to the end of the program writes.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/picture.h"
#include "support/harness.h"
#include "support/process.h"
#include "world/objekt.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// The new island's start cell: the first land cell of the diagonal.
constexpr int kStartX = 3, kStartY = 3;

struct Painted {
    int kind, x, y;
};
// Sail on the start cell, the provisions east of it, the planks in pairs
// south of it; all of it on sand, where planks make a raft.
const std::vector<Painted> kObjects = {
    {KOKOSNUSS, 5, 3}, {KOKOSNUSS, 6, 3}, {KOKOSNUSS, 7, 3},
    {PLANKE, 3, 4},    {PLANKE, 3, 5},    {PLANKE, 4, 4},
    {PLANKE, 4, 5},    {PLANKE, 5, 4},    {PLANKE, 5, 5},
    {LEDERBEUTEL, 4, 3}, {SEGEL, kStartX, kStartY},
};

// Lines of an input script, one command per frame from a running frame.
class Script {
public:
    explicit Script(int frame = 0) : frame_(frame) {}
    Script& at(int frame, const std::string& command) {
        frame_ = frame;
        text_ += std::to_string(frame) + " " + command + "\n";
        return *this;
    }
    Script& after(int gap, const std::string& command) { return at(frame_ + gap, command); }
    Script& keys(const std::string& letters, int gap = 2) {
        for (char c : letters) after(gap, "key " + std::to_string(keyOf(c)));
        return *this;
    }
    int frame() const { return frame_; }
    const std::string& text() const { return text_; }

private:
    // W A S D C move and combine, ' ' takes, '>' is Enter.
    static int keyOf(char c) { return c == ' ' ? plat::kKeySpace : c == '>' ? plat::kKeyEnter : int(c); }
    int frame_;
    std::string text_;
};

struct ProgramRun {
    int exitCode = -1000;  // when the program did not end normally
    std::string out, err;
};

class EditorToGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree = tempDir() + "/dist";
        fs::copy(distDir(), tree, fs::copy_options::recursive);
        fs::remove(tree + "/sfx/winningtheme.ogg");
        bin = tempDir() + "/bin";
        fs::create_directories(bin);
    }

    ProgramRun run(const std::string& program, const std::string& input, const Script& script,
                   std::vector<std::string> env = {}) {
        writeFile(tree + "/script.txt", script.text());
        // PATH holds only the stand-ins: no real dialog or viewer may start.
        env.insert(env.end(),
                   {"PATH=" + bin, "PLAT_HEADLESS=1", "PLAT_SEED=3", "PLAT_INPUT_SCRIPT=" + tree + "/script.txt"});
        const ProcessResult p = runProgram({tree + "/" + program}, env, 60000, input);
        ProgramRun r;
        if (p.started && !p.timedOut) r.exitCode = p.exitCode;
        r.out = p.out;
        r.err = p.err;
        return r;
    }

    // A 64 x 64 picture in the five terrain colours: a sandy island in the
    // sea with grass, a rocky knoll and a pond inland.
    void writeTerrain(const std::string& path) {
        std::vector<uint32_t> px(64 * 64, kColourSea);
        auto fill = [&](int x0, int x1, int y0, int y1, uint32_t c) {
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) px[size_t(y) * 64 + x] = c;
        };
        fill(kStartX, 24, kStartY, 24, kColourSand);
        fill(10, 22, 10, 22, kColourGrass);
        fill(16, 19, 16, 19, kColourRock);
        fill(12, 13, 12, 13, kColourWater);
        ASSERT_TRUE(plat::savePNG(path, 64, 64, px.data()));
    }

    // Selects each kind with right clicks (the editor starts on the first
    // kind and cycles in id order) and paints its cells with left clicks.
    static Script paintingScript() {
        std::vector<Painted> byKind = kObjects;
        std::stable_sort(byKind.begin(), byKind.end(), [](auto& a, auto& b) { return a.kind < b.kind; });
        Script s;
        int selected = PALME;
        for (const Painted& p : byKind) {
            for (; selected < p.kind; ++selected) s.after(1, "click 2 600 100");
            s.after(1, "click 1 " + std::to_string(p.x * 7 + 3) + " " + std::to_string(p.y * 7 + 3));
        }
        return s.after(1, "key 83").after(1, "key 27");
    }

    // A zenity that notes its arguments and answers with the given path.
    void addDialog(const std::string& answer) {
        writeFile(bin + "/zenity", "#!/bin/sh\necho \"$@\" > '" + bin + "/zenity.args'\necho '" + answer + "'\n");
        fs::permissions(bin + "/zenity", fs::perms::owner_all);
    }

    // From the title menu: choose the map, start, and win on it.
    static Script playingScript() {
        Script s;
        s.at(0, "key 27");                           // the intro, shortened
        s.at(20, "char 120");                        // the title picture
        s.after(10, "key 40").after(10, "key 13");   // KARTE WAEHLEN: the dialog
        s.after(10, "char 120");                     // the title picture of the new game
        s.after(10, "key 13");                       // SPIEL STARTEN
        // Sail, bag and three coconuts, then back to the start cell.
        s.keys(" D D D D AAAA", 2);
        // Three times two planks, each pair combined on the start cell; the
        // cursor of the choice starts on slot 0 and keeps its place.
        s.keys("S S WW").keys("CDDDDD>D>");
        s.keys("DS S WWA").keys("CA>D>");
        s.keys("DDS S WWAA").keys("CA>D>");
        s.after(10, "char 120");  // leaves the success screen
        // Only reached when the game was not won: the first Escape may just
        // close a choice overlay, the second ends play or the menu.
        s.after(30, "key 27").after(10, "key 27");
        return s;
    }

    std::string tree, bin;
};

TEST_F(EditorToGameTest, IslandPaintedInTheEditorIsChosenInTheGameAndWon) {
    writeTerrain(tree + "/map/insel.png");

    const ProgramRun editor = run("mapeditor", "map/insel.png\n", paintingScript());
    ASSERT_EQ(editor.exitCode, 0) << editor.err;
    EXPECT_EQ(editor.out, "png to load:");
    EXPECT_EQ(editor.err, "");
    std::string expected(kObjectMapBytes, '\0');
    for (const Painted& p : kObjects) expected[size_t(p.y) * 64 + p.x] = char(p.kind);
    ASSERT_EQ(readFile(tree + "/map/insel.map"), expected);

    writeFile(tree + "/map/insel.critter", "0\n0\n");
    addDialog(tree + "/map/insel.map");
    const ProgramRun game = run("castaway", "", playingScript(), {"PLAT_DEBUG_LOG=" + tree + "/debug.log"});

    EXPECT_EQ(game.exitCode, 0) << game.err;
    EXPECT_EQ(game.err, "");
    EXPECT_TRUE(fs::exists(bin + "/zenity.args")) << "the file dialog was not asked";
    const std::string log = readFile(tree + "/debug.log");
    EXPECT_NE(log.find("sfx/winningtheme.ogg cannot be loaded; the success screen stays silent\n"), std::string::npos)
        << "the success screen never showed:\n" << log;
    EXPECT_EQ(log.find(" reached this"), std::string::npos) << "play ended by Escape, not by the win:\n" << log;
}

}  // namespace
