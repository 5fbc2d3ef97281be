// The in-process figures, each against bare library calls doing the same
// work in the same run, on the shipped data tree:
//   startup:      the game's start-up loading against libpng, SDL_LoadWAV,
//                 FreeType and plain reads of the same files;
//   pass:         one main-loop pass of play (headless, so without its sleep
//                 and present) against blitting the same frame with SDL;
//   editor-frame: one editor frame with every cell painted against
//                 SDL_BlitScaled of the picture and one SDL_FillRect a cell.
// Project and baseline rounds alternate; each figure prints the median,
// least and greatest ratio of its rounds.
//   bench_mainloop [--rounds N]  the figures
//   bench_mainloop --check       no figures: both sides load and draw once,
//                                and their frames must agree (run by ctest)
#include <SDL.h>
#include <ft2build.h>
#include <malloc.h>
#include <png.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bare_canvas.h"
#include "bench/figures.h"
#include "bench/scene.h"
#include "game/critter.h"
#include "game/game.h"
#include "game/message.h"
#include "game/player.h"
#include "game/state.h"
#include "mapeditor/editor.h"
#include "platform/display.h"
#include "platform/system.h"
#include "platform/testing.h"

namespace {

using bench::Figure;
using bench::secondsFor;

int g_rounds = 21;  // the start-up's time varies with the machine's page faults: many rounds keep its median steady

// ---- start-up -----------------------------------------------------------------

void projectStartUp() {
    // What the game's start-up and its first new game load, in order.
    startUp(kPlayAlone);
    TCritter::load(mapFile);
}

struct BareStartUp {
    bench::StartUpFiles files;  // resolved once: the baseline opens the real names
    FT_Library freetype = nullptr;

    BareStartUp() : files(bench::startUpFiles()) {
        for (auto* list : {&files.pictures, &files.sounds})
            for (std::string& name : *list) name = bench::resolved(name);
        for (std::string* name : {&files.font, &files.objectMap, &files.critters}) *name = bench::resolved(*name);
        if (FT_Init_FreeType(&freetype) != 0) plat::raise("FreeType cannot start");
    }
    ~BareStartUp() { FT_Done_FreeType(freetype); }

    void load() const {
        for (const std::string& name : files.pictures) {
            png_image image;
            std::memset(&image, 0, sizeof image);
            image.version = PNG_IMAGE_VERSION;
            if (!png_image_begin_read_from_file(&image, name.c_str())) plat::raise(name + ": " + image.message);
            image.format = PNG_FORMAT_BGRA;
            std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
            if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
                plat::raise(name + ": " + image.message);
        }
        for (const std::string& name : files.sounds) {
            SDL_AudioSpec spec;
            Uint8* samples = nullptr;
            Uint32 length = 0;
            if (!SDL_LoadWAV(name.c_str(), &spec, &samples, &length)) plat::raise(name + ": " + SDL_GetError());
            SDL_FreeWAV(samples);
        }
        FT_Face face;
        if (FT_New_Face(freetype, files.font.c_str(), 0, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, 32) != 0)
            plat::raise(files.font + " cannot be loaded");
        FT_Done_Face(face);
        std::vector<uint8_t> cells(kObjectMapBytes);
        std::FILE* map = std::fopen(files.objectMap.c_str(), "rb");
        if (!map || std::fread(cells.data(), 1, cells.size(), map) != cells.size()) plat::raise(files.objectMap);
        std::fclose(map);
        std::FILE* critters = std::fopen(files.critters.c_str(), "rb");
        if (!critters) plat::raise(files.critters);
        char line[64];
        long counts = 0;
        for (int i = 0; i < 2 && std::fgets(line, sizeof line, critters); ++i) counts += std::strtol(line, nullptr, 10);
        std::fclose(critters);
        if (counts < 0) plat::raise(files.critters);
    }
};

Figure startUpFigure() {
    const int loads = 20;
    BareStartUp bare;
    projectStartUp();  // warms the file cache for both
    bare.load();
    Figure fig{"startup", 1.25, "ms", 3, {}, {}};
    for (int r = 0; r < g_rounds; ++r) {
        auto [p, b] = bench::inTurn(
            r, [] { return secondsFor(loads, projectStartUp); },
            [&bare] { return secondsFor(loads, [&bare] { bare.load(); }); });
        fig.add(p * 1000 / loads, b * 1000 / loads);
    }
    return fig;
}

// ---- frames ---------------------------------------------------------------------

// The frame the project shows at its next present, made by `pass`.
template <class Pass>
std::vector<uint32_t> shownFrame(Pass&& pass) {
    std::vector<uint32_t> shown;
    plat::test::setPresentHook([&shown] { shown.assign(plat::framePixels(), plat::framePixels() + 640 * 480); });
    pass();
    plat::test::setPresentHook(nullptr);
    return shown;
}

template <class ProjectFrame, class Derive>
Figure frameFigure(const char* name, int frames, ProjectFrame&& projectFrame, Derive&& derive) {
    bench::DrawList list = derive();
    bench::BareCanvas canvas(".", list);
    if (!canvas.ok()) plat::raise(canvas.error());
    const std::vector<uint32_t> shown = shownFrame(projectFrame);
    if (shown.size() != 640u * 480u) plat::raise(std::string(name) + ": the project showed no frame");
    canvas.drawFrame(list);
    bench::checkSameFrame(std::string(name) + " frame", shown.data(),
                          static_cast<const uint32_t*>(canvas.frame()->pixels), canvas.frame()->pitch, list);
    Figure fig{name, 1.25, "ms", 3, {}, {}};
    for (int r = 0; r < g_rounds; ++r) {
        auto [p, b] = bench::inTurn(
            r, [&] { return secondsFor(frames, projectFrame); },
            [&] { return secondsFor(frames, [&] { canvas.drawFrame(list); }); });
        fig.add(p * 1000 / frames, b * 1000 / frames);
    }
    return fig;
}

Figure passFigure() {
    bench::enterPlay();
    // Two of the game's messages on screen for the whole run.
    const int forever = 1 << 30;
    Tmessage::add("Es schmilzt! Das gibt einen guten Rohling.", forever);
    Tmessage::add("Hm... Sehr scharfe Kanten hat dieses Gestein.", forever);
    return frameFigure(
        "pass", 40,
        [] {
            // Fruit would spawn every 500 passes; held off, every round draws the same scene.
            player->lastspawn = plat::millis();
            if (!mainLoopPass() || gameState != STATEPLAY) plat::raise("the game left play during the benchmark");
        },
        bench::playDraws);
}

Figure editorFigure() {
    bench::enterEditor();
    return frameFigure(
        "editor-frame", 20,
        [] {
            if (!editorPass()) plat::raise("the editor ended during the benchmark");
        },
        bench::editorDraws);
}

}  // namespace

int main(int argc, char** argv) {
    bool check = false;
    if (argc == 2 && std::strcmp(argv[1], "--check") == 0) {
        check = true;
        g_rounds = 0;
    } else if (argc == 3 && std::strcmp(argv[1], "--rounds") == 0 && std::atoi(argv[2]) > 0) {
        g_rounds = std::atoi(argv[2]);
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: bench_mainloop [--rounds N | --check]\n");
        return 2;
    }
    // Every large buffer fresh from the system, as in the game's one real
    // start-up: otherwise the heap's layout after the first rounds, which
    // differs from build to build, decides the start-up figure more than
    // the work does (ratios from 0.8 to 2.2 for the same code).
    mallopt(M_MMAP_THRESHOLD, 64 << 10);
    plat::init({true});
    int rc = 0;
    try {
        std::string error;
        if (!bench::enterShippedTree(DIST_DIR, error)) plat::raise(error);
        std::printf("# data tree: %s, %d rounds\n", DIST_DIR, g_rounds);
        for (Figure (*measure)() : {startUpFigure, passFigure, editorFigure}) {
            const Figure f = measure();
            if (!check) f.print();
        }
    } catch (const plat::RuntimeError& e) {
        std::fprintf(stderr, "bench_mainloop: %s\n", e.what());
        rc = 1;
    }
    resetGameGlobals();
    resetEditor();
    plat::shutdown();
    return rc;
}
