// Whole games on the shipped island with its critters in place, played by
// keys through the real main loop from the title picture to the success
// screen. The player is a small planner that knows the recipes of the
// read-me and goes by what a player sees: the map, its own state and the
// critters on the screen. It walks to the nearest thing it still needs,
// takes, combines and uses, pockets and eats the fruit it finds on the way,
// drinks at the pond, and never steps next to a monitor lizard in view. It
// lives on the fruit that lies and grows on the island, never on the
// hammer's luck with a palm, so the island's own food must carry it. The
// seed fixes where the critters start and every roll after.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <queue>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "support/harness.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// The sand where this player lays its raft, between the start and the pond.
constexpr int kRaftX = 18, kRaftY = 21;
constexpr int kHungerLimit = 300, kThirstLimit = 180;
// Off to the pond at this thirst; a sip on the way at kSipAt when the pond
// is at most kSipDetour hunger away.
constexpr int kThirstyAt = 100;
constexpr int kSipAt = 40, kSipDetour = 4;
// Carried fruit is eaten from kEatAt on; with none carried, fruit is fetched
// from anywhere from kHungryAt on. Fruit within kPocketDetour hunger is
// pocketed on the way.
constexpr int kEatAt = 150;
constexpr int kHungryAt = 120;
constexpr int kPocketDetour = 4;
constexpr int kVoyageFood = 6;  // food points the raft needs on board
constexpr int kPlanks = 6;
// A game that needs more passes than this has lost its way.
constexpr int kMaxPasses = 2000;
// Passes to wait on the finished raft; the raft check comes every 3 s, 50 passes.
constexpr int kRaftWait = 100;

struct Cell {
    int x, y;
    bool operator==(const Cell& o) const { return x == o.x && y == o.y; }
};
using Fits = std::function<bool(int, int)>;

int foodPoints(int kind) {
    return kind == BRATEN || kind == KOKOSNUSS ? 2 : kind == FLEISCH || kind == BEEREN ? 1 : 0;
}
bool isFruit(int kind) { return kind == BEEREN || kind == KOKOSNUSS; }
bool isRaftCell(int x, int y) { return x == kRaftX && y == kRaftY; }

// The castaway died or the game went nowhere.
struct GameOver {
    std::string how;
};
// The success screen is due.
struct Won {};

class ScriptedCastaway {
public:
    // From the title picture until the success screen is due; throws
    // GameOver when the game is lost.
    void play() {
        enterPlay();
        try {
            for (;;) act();
        } catch (const Won&) {
        }
    }

    int passes = 0, steps = 0, meals = 0, drinks = 0, dodges = 0, maxHunger = 0, maxThirst = 0;
    // The critters on the island when play began.
    int apes = 0, lizards = 0;

private:
    // --- keys ---

    void pass(int key = 0) {
        // The raft check may win in the middle of a choice; the success
        // screen belongs to the test.
        if (gameState == STATESUCCESS) throw Won{};
        if (key) plat::inject::press(key);
        if (!mainLoopPass()) throw GameOver{"the main loop ended"};
        ++passes;
        maxHunger = std::max(maxHunger, player->hunger);
        maxThirst = std::max(maxThirst, player->durst);
        if (gameState == STATEDEADWARAN) throw GameOver{"killed by the monitor lizard"};
        if (player->hunger > kHungerLimit) throw GameOver{"starved"};
        if (player->durst > kThirstLimit) throw GameOver{"died of thirst"};
        if (passes > kMaxPasses) throw GameOver{"lost its way"};
    }

    // A new game: the title picture waits for a character, then Space in
    // the menu starts play.
    void enterPlay() {
        gameState = STATENEWGAME;
        plat::test::setPresentHook([] {
            if (gameState == STATENEWGAME) plat::inject::typeChar(' ');
            if (gameState == STATETITLEMENU) plat::inject::press(plat::kKeySpace);
        });
        pass();
        plat::test::setPresentHook(nullptr);
        if (gameState != STATEPLAY) throw GameOver{"the menu did not start play"};
        for (const TCritter& c : critterList) ++(c.typ == TCritter::APE ? apes : lizards);
    }

    void stepTo(Cell c) {
        const int key = c.y < player->y   ? plat::kKeyW
                        : c.y > player->y ? plat::kKeyS
                        : c.x < player->x ? plat::kKeyA
                                          : plat::kKeyD;
        pass(key);
        ++steps;
        if (!(here() == c)) throw GameOver{"a step did not arrive"};
    }

    // Moves the overlay's cursor to the slot and confirms it.
    void pick(int slot) {
        const int right = (slot - player->chosen + 10) % 10;
        for (int i = 0; i < std::min(right, 10 - right); ++i) pass(right <= 5 ? plat::kKeyD : plat::kKeyA);
        pass(plat::kKeyEnter);
    }

    void take() {
        // A full inventory makes room by eating.
        if (freeSlots() == 0 && carriedFood() > 0) eatSomething();
        const int kind = objectAt(here());
        const int before = count(kind);
        pass(plat::kKeySpace);
        if (count(kind) != before + 1) throw GameOver{"taking kind " + std::to_string(kind) + " failed"};
    }

    void combine(int first, int second) {
        pass(plat::kKeyC);
        const int s1 = slotOf(first);
        pick(s1);
        pick(slotOf(second, s1));
        backInPlay("the combine choice stayed open");
    }

    void use(int kind) {
        pass(plat::kKeyEnter);
        pick(slotOf(kind));
        backInPlay("the use choice stayed open");
    }

    static void backInPlay(const char* otherwise) {
        if (gameState != STATEPLAY && gameState != STATESUCCESS) throw GameOver{otherwise};
    }

    // Berries first, so that coconuts are left for the voyage.
    void eatSomething() {
        for (int kind : {BEEREN, FLEISCH, KOKOSNUSS, BRATEN})
            if (has(kind)) {
                use(kind);
                ++meals;
                return;
            }
    }

    // --- what the player sees ---

    static Cell here() { return {player->x, player->y}; }
    static int objectAt(int x, int y) { return karte->at(x, y, LAYEROBJECT); }
    static int objectAt(Cell c) { return objectAt(c.x, c.y); }
    static int groundAt(int x, int y) { return karte->at(x, y, LAYERGROUND); }
    static int count(int kind) { return int(std::count(player->inventory, player->inventory + 10, kind)); }
    static bool has(int kind) { return count(kind) > 0; }
    static int freeSlots() { return count(0); }
    static int slotOf(int kind, int except = -1) {
        for (int i = 0; i < 10; ++i)
            if (player->inventory[i] == kind && i != except) return i;
        throw GameOver{"kind " + std::to_string(kind) + " is not in the inventory"};
    }
    static int carriedFood() {
        int points = 0;
        for (int kind : player->inventory) points += foodPoints(kind);
        return points;
    }
    // The pairs the raft blank counts, which only the test looks at; the
    // player counts the pairs it laid.
    static int raftPairs() { return objectAt(kRaftX, kRaftY) == FLOSSROHLING ? karte->at(kRaftX, kRaftY, LAYERTIMER) : 0; }
    static bool onMap(int kind) {
        for (int y = 0; y < karte->sizey; ++y)
            for (int x = 0; x < karte->sizex; ++x)
                if (objectAt(x, y) == kind) return true;
        return false;
    }

    // The monitor lizards on the screen.
    static std::vector<Cell> lizardsInView() {
        int cx = player->x - 10, cy = player->y - 8;
        viewOrigin(*karte, cx, cy);
        std::vector<Cell> seen;
        for (const TCritter& c : critterList)
            if (c.typ == TCritter::WARAN && c.x >= cx && c.x <= cx + 20 && c.y >= cy && c.y <= cy + 15)
                seen.push_back({c.x, c.y});
        return seen;
    }
    // A lizard moves one cell north, south, west or east after each step,
    // so a cell at distance 1 or 0 from it is one it may end on.
    static int lizardDistance(int x, int y, const std::vector<Cell>& lizards) {
        int d = INT_MAX;
        for (Cell l : lizards) d = std::min(d, std::abs(x - l.x) + std::abs(y - l.y));
        return d;
    }

    // --- walking ---

    static int stepCost(int ground) {
        switch (ground) {
            case TILEGRASS: return 1;
            case TILESAND: return 2;
            case TILEWATER: return 3;
            default: return 6;  // rock
        }
    }

    // The cheapest path by hunger to the nearest cell that fits, with no
    // step next to a lizard in view (and a little more cost one cell
    // further out); empty when the castaway stands on such a cell. cost is
    // the path's hunger, INT_MAX when no cell can be reached.
    static std::vector<Cell> pathTo(const Fits& fits, int* cost = nullptr, bool aroundLizards = true) {
        const std::vector<Cell> lizards = aroundLizards ? lizardsInView() : std::vector<Cell>{};
        const int w = karte->sizex;
        std::vector<int> dist(size_t(w) * karte->sizey, INT_MAX), from(dist.size(), -1);
        using Item = std::pair<int, int>;  // cost, cell index
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
        const int start = player->y * w + player->x;
        dist[start] = 0;
        open.push({0, start});
        while (!open.empty()) {
            auto [d, i] = open.top();
            open.pop();
            if (d > dist[i]) continue;
            const int x = i % w, y = i / w;
            if (fits(x, y)) {
                std::vector<Cell> path;
                for (int c = i; c != start; c = from[c]) path.push_back({c % w, c / w});
                std::reverse(path.begin(), path.end());
                if (cost) *cost = d;
                return path;
            }
            const Cell next[4] = {{x, y - 1}, {x, y + 1}, {x - 1, y}, {x + 1, y}};
            for (Cell n : next) {
                if (!karte->isenterable(n.x, n.y)) continue;
                const int near = lizardDistance(n.x, n.y, lizards);
                if (near < 2) continue;
                const int nd = d + stepCost(groundAt(n.x, n.y)) + (near == 2 ? 4 : 0), j = n.y * w + n.x;
                if (nd < dist[j]) {
                    dist[j] = nd;
                    from[j] = i;
                    open.push({nd, j});
                }
            }
        }
        if (cost) *cost = INT_MAX;
        return {};
    }

    // One step towards the nearest cell that fits; false when the castaway
    // stands on one. When a lizard bars every way, a step away from it.
    bool stepToward(const Fits& fits, const char* what) {
        if (fits(player->x, player->y)) return false;
        const std::vector<Cell> path = pathTo(fits);
        if (!path.empty()) {
            stepTo(path.front());
            return true;
        }
        int cost = INT_MAX;
        pathTo(fits, &cost, false);
        if (cost == INT_MAX) throw GameOver{std::string("no way to ") + what};
        dodge();
        return true;
    }

    // Lizards move only when the castaway steps: stepping away lets the one
    // in the way wander off.
    void dodge() {
        const std::vector<Cell> lizards = lizardsInView();
        const Cell options[4] = {{player->x, player->y - 1},
                                 {player->x, player->y + 1},
                                 {player->x - 1, player->y},
                                 {player->x + 1, player->y}};
        Cell best = here();
        int bestDistance = -1;
        for (Cell c : options) {
            if (!karte->isenterable(c.x, c.y)) continue;
            const int d = lizardDistance(c.x, c.y, lizards);
            if (d > bestDistance) {
                best = c;
                bestDistance = d;
            }
        }
        if (bestDistance < 0) throw GameOver{"nowhere to step"};
        ++dodges;
        stepTo(best);
    }

    // --- one decision: a step, or what can be done where the castaway stands ---

    void act() {
        if (craft() || drink() || feed()) return;
        progress();
    }

    static bool needsFire() { return !has(SAEGE) && !has(EISEN) && !onMap(FEUERSTELLE); }

    // Combining and using what is in hand, where the castaway stands.
    bool craft() {
        if (!has(HAMMER) && !has(SAEGE) && has(STEINBROCKEN) && has(TREIBHOLZ)) {
            combine(STEINBROCKEN, TREIBHOLZ);
            return true;
        }
        // The hammer first, so that the fire leaves it its driftwood; the
        // fire where nothing lies, off the raft's sand.
        if (needsFire() && has(HAMMER) && has(FEUERSTEIN) && has(TREIBHOLZ) && has(EISENERZ) && objectAt(here()) == 0 &&
            !isRaftCell(player->x, player->y)) {
            combine(FEUERSTEIN, TREIBHOLZ);
            return true;
        }
        if (objectAt(here()) == FEUERSTELLE && has(EISENERZ) && !has(EISEN) && !has(SAEGE)) {
            use(EISENERZ);
            return true;
        }
        const int pairs[4][2] = {{HAMMER, EISEN}, {AFFENFELL, AFFENFELL}, {FARNE, FARNE}, {SEGELSTUECK, SEGELSTUECK}};
        for (const auto& p : pairs)
            if (p[0] == p[1] ? count(p[0]) >= 2 : has(p[0]) && has(p[1])) {
                combine(p[0], p[1]);
                return true;
            }
        return false;
    }

    // Off to the pond when thirsty, or when passing it with some thirst;
    // then from pond cell to pond cell until the thirst is gone.
    bool drink() {
        const Cell at = here();
        const Fits water = [at](int x, int y) { return groundAt(x, y) == TILEWATER && !(Cell{x, y} == at); };
        if (player->durst <= 0) drinking = false;
        if (!drinking) {
            int cost = INT_MAX;
            pathTo(water, &cost);
            drinking = player->durst > kThirstyAt || (player->durst > kSipAt && cost <= kSipDetour);
            if (drinking) ++drinks;
        }
        if (drinking) stepToward(water, "the pond");
        return drinking;
    }

    bool feed() {
        const int hunger = player->hunger;
        if (hunger > kEatAt && carriedFood() > 0) {
            eatSomething();
            return true;
        }
        if (hunger > kHungryAt && carriedFood() == 0) return fetchFruit(INT_MAX);
        if (carriedFood() < kVoyageFood + 2 && freeSlots() > 3) return fetchFruit(kPocketDetour);
        return false;
    }

    // A step to the nearest fruit, or taking it, if it lies within reach.
    bool fetchFruit(int reach) {
        int cost = INT_MAX;
        const std::vector<Cell> path = pathTo([](int x, int y) { return isFruit(objectAt(x, y)); }, &cost);
        if (cost == INT_MAX || cost > reach) return false;
        if (path.empty()) take();
        else stepTo(path.front());
        return true;
    }

    // --- the route ---

    void progress() {
        if (!has(SAEGE) || !has(LEDERBEUTEL) || !has(SEGEL)) return gather();
        const int planks = count(PLANKE);
        if (planks >= 2) return layPair();
        if (2 * pairsLaid + planks < kPlanks) return sawPalm();
        if (carriedFood() < kVoyageFood) return provision();
        if (2 * pairsLaid < kPlanks) return layPair();
        // On the finished raft with everything aboard, the next raft check wins.
        if (stepToward(isRaftCell, "the raft")) return;
        if (++waited > kRaftWait) throw GameOver{"the raft did not sail"};
        pass();
    }

    // The nearest of the materials still missing.
    void gather() {
        if (has(EISENERZ) && onMap(FEUERSTELLE) && !has(SAEGE)) {
            stepToward([](int x, int y) { return objectAt(x, y) == FEUERSTELLE; }, "the fireplace");
            return;
        }
        std::map<int, int> wanted;
        if (!has(SAEGE) && !has(EISEN)) {
            wanted[EISENERZ] = 1;
            if (!has(HAMMER)) wanted[STEINBROCKEN] = wanted[TREIBHOLZ] = 1;
            if (needsFire()) wanted[FEUERSTEIN] = 1, wanted[TREIBHOLZ] += 1;
        }
        if (!has(LEDERBEUTEL)) wanted[AFFENFELL] = 2;
        if (!has(SEGEL)) wanted[FARNE] = 4 - 2 * count(SEGELSTUECK);
        for (auto& [kind, n] : wanted) n -= count(kind);
        const Fits needed = [&wanted](int x, int y) {
            auto it = wanted.find(objectAt(x, y));
            return it != wanted.end() && it->second > 0;
        };
        if (needed(player->x, player->y)) return take();
        if (wanted.count(FEUERSTEIN) && has(FEUERSTEIN) && has(TREIBHOLZ) && has(EISENERZ) && has(HAMMER)) {
            // Everything for the fire in hand, on a cell where it may not go.
            stepToward([](int x, int y) { return objectAt(x, y) == 0 && !isRaftCell(x, y); }, "a free cell");
            return;
        }
        stepToward(needed, "the materials");
    }

    // The nearest palm, sawn into a plank.
    void sawPalm() {
        if (objectAt(here()) == PLANKE) return take();
        if (objectAt(here()) != PALME) {
            stepToward([](int x, int y) { return objectAt(x, y) == PALME; }, "a palm");
            return;
        }
        use(SAEGE);
        if (objectAt(here()) != PLANKE) throw GameOver{"the saw made no plank"};
    }

    void layPair() {
        if (stepToward(isRaftCell, "the raft")) return;
        const int before = raftPairs();
        combine(PLANKE, PLANKE);
        ++pairsLaid;
        if (gameState != STATESUCCESS && raftPairs() != before + 1) throw GameOver{"the plank pair did not count"};
    }

    // Fruit for the voyage, kept in the inventory.
    void provision() {
        if (isFruit(objectAt(here()))) return take();
        stepToward([](int x, int y) { return isFruit(objectAt(x, y)); }, "food for the voyage");
    }

    bool drinking = false;
    int pairsLaid = 0, waited = 0;
};

class PlaythroughTest : public HeadlessTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        oldCwd = fs::current_path().string();
        fs::current_path(distDir());
        // The program's start-up of play, on the harness's display. The
        // player reads the map, not the picture: without the strips of
        // tiles, objects and figures a pass draws next to nothing, and a
        // whole game stays quick under the sanitizers too.
        startUp(kPlayAlone);
        imgBaseTiles = imgObjects = imgBeings = imgFoodState = imgSelector = nullptr;
        plat::setRandomSource(nullptr);
        plat::seedRandom(GetParam());
    }
    void TearDown() override {
        fs::current_path(oldCwd);
        HeadlessTest::TearDown();
    }

    // The apes and lizards of the shipped critter file.
    static std::pair<int, int> shippedCritters() {
        std::ifstream in("map/map.critter");
        int apes = -1, lizards = -1;
        in >> apes >> lizards;
        return {apes, lizards};
    }
    static int carried(int kind) { return int(std::count(player->inventory, player->inventory + 10, kind)); }

    std::string oldCwd;
};

TEST_P(PlaythroughTest, ShippedIslandIsWonByKeysWithItsCritters) {
    ScriptedCastaway castaway;
    std::string how = "won";
    try {
        castaway.play();
    } catch (const GameOver& e) {
        how = e.how;
    }
    std::ostringstream report;
    report << "seed " << GetParam() << ": " << how << " after " << castaway.passes << " passes, " << castaway.steps
           << " steps, " << castaway.meals << " meals, " << castaway.drinks << " drinks, " << castaway.dodges
           << " steps away from the lizard; hunger up to " << castaway.maxHunger << ", thirst up to "
           << castaway.maxThirst;
    std::cout << report.str() << "\n";
    RecordProperty("outcome", report.str());
    // The island keeps at least one of each kind, and all of them are out.
    const auto [apes, lizards] = shippedCritters();
    EXPECT_GE(apes, 1);
    EXPECT_GE(lizards, 1);
    EXPECT_EQ(castaway.apes, apes);
    EXPECT_EQ(castaway.lizards, lizards);
    ASSERT_EQ(gameState, STATESUCCESS) << report.str();

    // Won as the rules say: on the finished raft with sail, bag and food.
    EXPECT_EQ(player->x, kRaftX);
    EXPECT_EQ(player->y, kRaftY);
    EXPECT_EQ(karte->at(kRaftX, kRaftY, LAYEROBJECT), FLOSSROHLING);
    EXPECT_GE(karte->at(kRaftX, kRaftY, LAYERTIMER), 3);
    EXPECT_GE(carried(SEGEL), 1);
    EXPECT_GE(carried(LEDERBEUTEL), 1);
    EXPECT_GE(2 * (carried(KOKOSNUSS) + carried(BRATEN)) + carried(BEEREN) + carried(FLEISCH), 6);

    // The next pass shows the success screen, which plays the tune and ends
    // the program at the first typed character.
    plat::test::clearSoundEvents();
    plat::test::setPresentHook([] { plat::inject::typeChar('x'); });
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

INSTANTIATE_TEST_SUITE_P(TenSeeds, PlaythroughTest, ::testing::Range(1, 11));

}  // namespace
