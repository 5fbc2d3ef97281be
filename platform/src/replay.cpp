#include "platform/replay.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <sstream>

#include "internal.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/system.h"

namespace plat::replay {

namespace {
struct Step {
    uint64_t frame;
    std::string cmd;
    int a = 0, b = 0, c = 0;
    std::string path;  // of "save"
};

struct Script {
    std::deque<Step> steps;
    uint64_t idlePumps = 0;
    uint64_t lastStepFrame = 0;
    uint64_t frameSeen = 0;
    uint64_t pumpsThisFrame = 0;
};
Script g_script;

// A script line holds a frame, a command and at most a path to save a
// frame under; a longer line is a fault of the script, never cut to a
// shorter path.
constexpr size_t kMaxScriptLineBytes = 2 * kMaxPathBytes;
// Every step is kept until its frame comes, so a longer script is refused;
// an hour of play with a step in every frame takes about half of it.
constexpr size_t kMaxScriptBytes = size_t(1) << 20;

std::deque<Step> read(const std::string& path) {
    std::string why;
    std::unique_ptr<InFile> in = InFile::open(path, &why);
    if (!in) raise(path + " cannot be read: " + why + ".");
    std::deque<Step> steps;
    std::string line;
    size_t bytes = 0;
    for (size_t number = 1; in->readLine(line, kMaxScriptLineBytes + 1); ++number) {
        if (line.size() > kMaxScriptLineBytes)
            raise(path + ": line " + std::to_string(number) + " is longer than " +
                  std::to_string(kMaxScriptLineBytes) + " bytes.");
        bytes += line.size() + 1;
        if (bytes > kMaxScriptBytes) raise(path + " is longer than " + std::to_string(kMaxScriptBytes) + " bytes.");
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        Step s;
        if (!(ls >> s.frame >> s.cmd)) continue;
        if (s.cmd == "save") {
            // The rest of the line, blanks included, is the PNG's path.
            std::getline(ls >> std::ws, s.path);
            while (!s.path.empty() && std::isspace((unsigned char)s.path.back())) s.path.pop_back();
        } else {
            ls >> s.a >> s.b >> s.c;
        }
        steps.push_back(s);
    }
    return steps;
}

// A step is due once its frame has been presented, or when the program
// polls for long without presenting (the death screen waits that way), so
// such a wait gets the next step instead of hanging.
bool nextStepDue() {
    if (g_script.steps.empty()) return false;
    if (g_script.steps.front().frame <= presentCount()) return true;
    if (g_script.pumpsThisFrame > 100000) {
        g_script.pumpsThisFrame = 0;
        return true;
    }
    return false;
}

void act(const Step& s) {
    if (s.cmd == "key") inject::press(s.a);
    else if (s.cmd == "down") inject::keyDown(s.a);
    else if (s.cmd == "up") inject::keyUp(s.a);
    else if (s.cmd == "char") inject::typeChar(s.a);
    else if (s.cmd == "close") inject::requestClose();
    else if (s.cmd == "mouse") inject::moveMouse(s.a, s.b);
    else if (s.cmd == "click") { inject::moveMouse(s.b, s.c); inject::click(s.a); }
    // Due inside the present of its frame, before the frame is cleared.
    else if (s.cmd == "save" && !saveFrame(s.path)) raise(s.path + " cannot be written.");
}

// Runs at every pump of the input.
void step() {
    Script& sc = g_script;
    if (presentCount() != sc.frameSeen) {
        sc.frameSeen = presentCount();
        sc.pumpsThisFrame = 0;
    } else {
        ++sc.pumpsThisFrame;
    }
    while (nextStepDue()) {
        Step s = sc.steps.front();
        sc.steps.pop_front();
        act(s);
        sc.idlePumps = 0;
        sc.lastStepFrame = presentCount();
    }
    // A script that ran out while the program still waits would hang it.
    if (sc.steps.empty() && (++sc.idlePumps > 2000000 || presentCount() > sc.lastStepFrame + 1000))
        raise("The input script ended while the program still waited.");
}
}  // namespace

void play(const std::string& path) {
    std::deque<Step> steps = read(path);
    g_script = Script();
    g_script.steps = std::move(steps);
    g_script.lastStepFrame = g_script.frameSeen = presentCount();
    internal::setInputFeeder(step);
}

}  // namespace plat::replay

void plat::internal::startReplay() {
    const char* path = std::getenv("PLAT_INPUT_SCRIPT");
    if (path && *path) replay::play(path);
}
