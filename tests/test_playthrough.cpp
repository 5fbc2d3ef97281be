// A whole game on the shipped default island, played by keys through the
// real main loop: from the start cell along the crafting route to the raft
// and the success screen. Proves that the shipped map can be won without
// luck: every material comes from what the map holds (flint, iron ore,
// palms to saw), never from a hammered stone or palm, whose outcomes are
// rolls; the castaway eats and drinks whenever it runs low on the way.
#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <queue>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/game.h"
#include "support/harness.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// The wide beach south of the start cell, where the raft is laid.
constexpr int RAFTX = 18, RAFTY = 21;
// When the castaway turns aside to eat or drink: well below the limits, so
// that the longest walk of the route can follow.
constexpr int HUNGRYAT = 180, THIRSTYAT = 100;
constexpr int HUNGERLIMIT = 300, THIRSTLIMIT = 180;
// A route that needs more passes than this has lost its way.
constexpr int MAXPASSES = 20000;

enum class Op {
    Take,       // walk to the nearest object of kind a and take it
    Combine,    // combine kinds a and b from the inventory where the castaway stands
    UseHere,    // use kind a on the object of the castaway's cell
    SawPalm,    // walk to the nearest palm, saw it into a plank and take the plank
    PlankPair,  // walk to the raft cell and combine two planks there
};

struct Step {
    Op op;
    int a = 0, b = 0;
};

// The crafting route. Survival (eating and drinking) is fitted in between
// by the walks, whenever hunger or thirst climb too high.
const std::vector<Step> ROUTE = {
    {Op::Take, STEINBROCKEN}, {Op::Take, TREIBHOLZ}, {Op::Combine, STEINBROCKEN, TREIBHOLZ},  // hammer
    {Op::Take, TREIBHOLZ}, {Op::Take, EISENERZ}, {Op::Take, FEUERSTEIN},
    {Op::Combine, FEUERSTEIN, TREIBHOLZ},  // a fireplace where the flint lay
    {Op::UseHere, EISENERZ},               // molten there: iron
    {Op::Combine, HAMMER, EISEN},          // the hammer stays, the iron becomes a saw
    {Op::Take, AFFENFELL}, {Op::Take, AFFENFELL}, {Op::Combine, AFFENFELL, AFFENFELL},  // leather bag
    {Op::Take, FARNE}, {Op::Take, FARNE}, {Op::Combine, FARNE, FARNE},
    {Op::Take, FARNE}, {Op::Take, FARNE}, {Op::Combine, FARNE, FARNE},
    {Op::Combine, SEGELSTUECK, SEGELSTUECK},  // sail
    {Op::SawPalm}, {Op::SawPalm}, {Op::SawPalm}, {Op::SawPalm},
    {Op::PlankPair}, {Op::PlankPair},  // a raft blank of two pairs
    {Op::SawPalm}, {Op::SawPalm},
    {Op::Take, KOKOSNUSS}, {Op::Take, KOKOSNUSS}, {Op::Take, KOKOSNUSS},  // 6 food points
    {Op::PlankPair},  // the third pair finds sail, bag and food: the win
};

struct RouteFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class PlaythroughTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        oldCwd = fs::current_path().string();
        fs::current_path(distDir());
        // Start-up as the program makes it, without the intro, the title
        // screens and the critters.
        loadPlayAssets();
        karte = TKarte::loadPNG(mapFile);
        player = std::make_unique<TPlayer>();
        placeAtStart();
        gameState = STATEPLAY;
        plat::setRandomSource(nullptr);
        plat::seedRandom(20240601);
    }
    void TearDown() override {
        fs::current_path(oldCwd);
        HeadlessTest::TearDown();
    }

    // --- checks ---

    void require(bool ok, const std::string& what) {
        if (ok) return;
        std::ostringstream s;
        s << what << " (route step " << step << ", castaway at " << player->x << "," << player->y << ", hunger " << player->hunger
          << ", thirst " << player->durst << ", gameState " << gameState << ", pass " << passes << ")";
        throw RouteFailed(s.str());
    }

    // One pass of the main loop with at most one key pressed before it.
    void pass(int key = 0) {
        if (key) plat::test::press(key);
        require(mainLoopPass(), "the main loop ended");
        ++passes;
        require(passes < MAXPASSES, "the route takes too long");
        require(gameState == STATEPLAY || gameState == STATECHOOSEUSE || gameState == STATECHOOSECOMBINE ||
                    gameState == STATECHOOSEDROP || gameState == STATESUCCESS,
                "the castaway left play");
        require(player->hunger <= HUNGERLIMIT && player->durst <= THIRSTLIMIT, "the castaway is dying");
        maxHunger = std::max(maxHunger, player->hunger);
        maxThirst = std::max(maxThirst, player->durst);
    }

    int objectHere() const { return karte->at(player->x, player->y, LAYEROBJECT); }
    int count(int kind) const { return int(std::count(player->inventory, player->inventory + 10, kind)); }
    int slotOf(int kind, int except = -1) const {
        for (int i = 0; i < 10; ++i)
            if (player->inventory[i] == kind && i != except) return i;
        return -1;
    }

    // --- walking ---

    static int stepCost(int ground) {
        switch (ground) {
            case TILEGRASS: return 1;
            case TILESAND: return 2;
            case TILEWATER: return 3;
            case TILEROCK: return 6;
            default: return INT_MAX;
        }
    }

    // The cheapest path by hunger to the nearest cell that fits; empty when
    // the castaway stands on one. Throws when none can be reached.
    std::vector<std::pair<int, int>> pathTo(const std::function<bool(int, int)>& fits) {
        const int n = karte->sizex * karte->sizey;
        std::vector<int> dist(n, INT_MAX), from(n, -1);
        auto idx = [&](int x, int y) { return y * karte->sizex + x; };
        using Item = std::pair<int, int>;  // cost, cell index
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
        const int start = idx(player->x, player->y);
        dist[start] = 0;
        open.push({0, start});
        while (!open.empty()) {
            auto [d, i] = open.top();
            open.pop();
            if (d > dist[i]) continue;
            const int x = i % karte->sizex, y = i / karte->sizex;
            if (fits(x, y)) {
                std::vector<std::pair<int, int>> path;
                for (int c = i; c != start; c = from[c]) path.push_back({c % karte->sizex, c / karte->sizex});
                std::reverse(path.begin(), path.end());
                return path;
            }
            const int dx[4] = {0, 0, -1, 1}, dy[4] = {-1, 1, 0, 0};
            for (int k = 0; k < 4; ++k) {
                const int nx = x + dx[k], ny = y + dy[k];
                if (!karte->isenterable(nx, ny)) continue;
                const int nd = d + stepCost(karte->at(nx, ny, LAYERGROUND)), j = idx(nx, ny);
                if (nd < dist[j]) {
                    dist[j] = nd;
                    from[j] = i;
                    open.push({nd, j});
                }
            }
        }
        require(false, "no reachable cell fits");
        return {};
    }

    void stepTo(int x, int y) {
        const int key = y < player->y ? plat::KEY_W : y > player->y ? plat::KEY_S : x < player->x ? plat::KEY_A : plat::KEY_D;
        pass(key);
        require(player->x == x && player->y == y, "a step did not arrive");
    }

    void walk(const std::vector<std::pair<int, int>>& path) {
        for (auto [x, y] : path) stepTo(x, y);
    }

    // Walks to the nearest cell that fits, eating and drinking first when needed.
    void goTo(const std::function<bool(int, int)>& fits) {
        survive();
        walk(pathTo(fits));
    }
    void goToObject(int kind) {
        goTo([&](int x, int y) { return karte->at(x, y, LAYEROBJECT) == kind; });
    }

    // --- survival ---

    void survive() {
        while (player->hunger > HUNGRYAT || player->durst > THIRSTYAT) {
            if (player->hunger > HUNGRYAT) eatSomething();
            if (player->durst > THIRSTYAT) drink();
        }
    }

    // The nearest fruit lying on the map, taken and eaten at once, so the
    // coconuts carried for the voyage are never touched.
    void eatSomething() {
        walk(pathTo([&](int x, int y) {
            const int o = karte->at(x, y, LAYEROBJECT);
            return o == BEEREN || o == KOKOSNUSS;
        }));
        const int food = objectHere();
        take(food);
        const int before = player->hunger;
        use(food);
        require(player->hunger == std::max(0, before - TObjekt::getData(food)), "eating did not feed");
        ++meals;
    }

    // Wades in the nearest water until thirst is at its floor.
    void drink() {
        walk(pathTo([&](int x, int y) { return karte->at(x, y, LAYERGROUND) == TILEWATER; }));
        const int floor = count(LEDERBEUTEL) ? -150 : 0;
        const int wx = player->x, wy = player->y;
        auto other = pathTo([&](int x, int y) {
            return karte->at(x, y, LAYERGROUND) == TILEWATER && (x != wx || y != wy);
        });
        require(other.size() == 1, "the water is a single cell");
        while (player->durst > floor) {
            stepTo(other[0].first, other[0].second);
            if (player->durst > floor) stepTo(wx, wy);
        }
        ++drinks;
    }

    // --- actions ---

    void take(int kind) {
        require(objectHere() == kind, "the object to take is not here");
        const int before = count(kind);
        pass(plat::KEY_SPACE);
        require(count(kind) == before + 1 && objectHere() == 0, "the take failed");
    }

    // Moves the overlay's cursor to the slot and confirms it.
    void pick(int slot) {
        require(slot >= 0, "the inventory lacks an object to pick");
        const int right = (slot - player->chosen + 10) % 10;
        for (int i = 0; i < std::min(right, 10 - right); ++i) pass(right <= 5 ? plat::KEY_D : plat::KEY_A);
        require(player->chosen == slot, "the cursor missed its slot");
        pass(plat::KEY_ENTER);
    }

    void combine(int first, int second) {
        pass(plat::KEY_C);
        require(gameState == STATECHOOSECOMBINE, "no combine choice");
        const int s1 = slotOf(first);
        pick(s1);
        pick(slotOf(second, s1));
        require(gameState == STATEPLAY || gameState == STATESUCCESS, "the combine choice stayed open");
    }

    void use(int kind) {
        pass(plat::KEY_ENTER);
        require(gameState == STATECHOOSEUSE, "no use choice");
        pick(slotOf(kind));
        require(gameState == STATEPLAY, "the use choice stayed open");
    }

    void sawPalm() {
        goToObject(PALME);
        use(SAEGE);
        require(objectHere() == PLANKE && count(SAEGE) == 1, "the saw made no plank");
        take(PLANKE);
    }

    void plankPair() {
        goTo([](int x, int y) { return x == RAFTX && y == RAFTY; });
        const int pairs = objectHere() == FLOSSROHLING ? karte->at(RAFTX, RAFTY, LAYERTIMER) : 0;
        combine(PLANKE, PLANKE);
        require(objectHere() == FLOSSROHLING && karte->at(RAFTX, RAFTY, LAYERTIMER) == pairs + 1,
                "the plank pair did not count");
    }

    void run(const Step& s) {
        switch (s.op) {
            case Op::Take:
                goToObject(s.a);
                take(s.a);
                break;
            case Op::Combine: {
                const std::vector<int> before(player->inventory, player->inventory + 10);
                combine(s.a, s.b);
                require(before != std::vector<int>(player->inventory, player->inventory + 10),
                        "the combination made nothing");
                break;
            }
            case Op::UseHere:
                use(s.a);
                require(count(s.a) == 0, "the use changed nothing");
                break;
            case Op::SawPalm: sawPalm(); break;
            case Op::PlankPair: plankPair(); break;
        }
    }

    std::string oldCwd;
    size_t step = 0;
    int passes = 0, maxHunger = 0, maxThirst = 0, meals = 0, drinks = 0;
};

TEST_F(PlaythroughTest, ShippedIslandIsWonByKeysFromTheStartCell) {
    ASSERT_TRUE(critterList.empty());
    ASSERT_EQ(player->x, 18);
    ASSERT_EQ(player->y, 18);
    try {
        for (step = 0; step < ROUTE.size() && gameState != STATESUCCESS; ++step) run(ROUTE[step]);
    } catch (const RouteFailed& e) {
        FAIL() << e.what();
    }
    EXPECT_EQ(gameState, STATESUCCESS);
    EXPECT_EQ(count(SEGEL), 1);
    EXPECT_EQ(count(LEDERBEUTEL), 1);
    EXPECT_EQ(count(KOKOSNUSS), 3);
    EXPECT_EQ(step, ROUTE.size()) << "won before the route ended";
    RecordProperty("passes", passes);
    RecordProperty("meals", meals);
    RecordProperty("drinks", drinks);
    RecordProperty("maxHunger", maxHunger);
    RecordProperty("maxThirst", maxThirst);

    // The next pass shows the success screen, which plays the tune and ends
    // the program at the first typed character.
    plat::test::clearSoundEvents();
    plat::test::setPresentHook([] { plat::test::typeChar('x'); });
    int exitCode = -1;
    try {
        mainLoopPass();
    } catch (const plat::ProcessExit& e) {
        exitCode = e.code;
    }
    EXPECT_EQ(exitCode, 0);
    const auto& sounds = plat::test::soundEvents();
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.back().rfind("play sfx/winningtheme.ogg", 0), 0u) << sounds.back();
}

}  // namespace
