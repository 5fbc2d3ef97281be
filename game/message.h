// Timed messages at the top left of the screen.
#pragma once
#include <cstdint>
#include <list>
#include <string>

struct Tmessage {
    std::string txt;
    int duration = 0;
    int64_t start = 0;

    static int add(const std::string& txt, int duration);
    static int Render();
    static int Update();
};

extern std::list<Tmessage> messageList;
