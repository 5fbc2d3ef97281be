// Apes and monitor lizards, and the critter file.
#pragma once
#include <cstddef>
#include <list>
#include <string>

struct TCritter {
    static constexpr int APE = 1;
    static constexpr int WARAN = 2;
    // An absurd count in a critter file is cut to this.
    static constexpr int kMaxCount = 4096;
    // Of each line of a critter file only its first bytes count.
    static constexpr size_t kLineBytes = 1024;

    int x = 0;
    int y = 0;
    int typ = 0;

    static void load(const std::string& picturePath);
    static void Create(int typ);
    static void Update();
    static void Render(int cx, int cy);
    // The count rule of a critter-file line.
    static long long parseCount(const std::string& line);
};

extern std::list<TCritter> critterList;
