// The castaway: position, steps, hunger and thirst, inventory, orders.
#pragma once
#include <cstdint>
#include <memory>

struct TPlayer {
    static constexpr int NOORDER = 0;
    static constexpr int MOVENORTH = 1;
    static constexpr int MOVESOUTH = 2;
    static constexpr int MOVEEAST = 4;
    static constexpr int MOVEWEST = 8;
    static constexpr int DOACTIONTAKE = 16;
    static constexpr int DOACTIONUSE = 32;
    static constexpr int DOACTIONCOMBINE = 64;
    static constexpr int DOACTIONCOMBINERUN = 128;
    static constexpr int DOACTIONUSERUN = 256;
    static constexpr int DOACTIONDROP = 512;
    static constexpr int DOACTIONDROPRUN = 1024;

    int hunger = 0;
    int durst = 0;
    int x = 0;
    int y = 0;
    int rotation = 0;
    int inventory[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    int chosen = 0;
    int combine1 = 0;
    int combine1slot = -1;
    int combine2 = 0;
    int combine2slot = -1;
    int order = NOORDER;
    int64_t lastspawn = 0;  // the clock at construction

    TPlayer();

    int In();               // input step and choice states
    int action();           // object rules
    int SetPos(int c, int r);
    int move();             // fruit timer, steps, thirst floor
    int spawn();
    int gethunger() const;
    int getdurst() const;
    int Render() const;     // castaway, status icons, inventory bar
    int renderInventory() const;  // choice overlay

    bool carries(int kind) const;
};

// The castaway: created once by the start-up, never replaced.
extern std::unique_ptr<TPlayer> player;

// Puts the castaway on the first cell of the map's diagonal that is not sea.
void placeAtStart();

// Puts one fruit on a free neighbour cell of (c, r); true when placed.
bool placeFruitNear(int c, int r, int fruit);
