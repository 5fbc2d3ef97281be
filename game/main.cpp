// castaway: the game's entry point.
#include <cstdio>

#include "game/game.h"
#include "platform/system.h"

int main() {
    try {
        plat::enterProgramFolder();
        plat::init();
        int rc = gameMain();
        plat::shutdown();
        return rc;
    } catch (const plat::ProcessExit& e) {
        plat::shutdown();
        return e.code;
    } catch (const plat::RuntimeError& e) {
        // A run-time error that nothing handled: its text without a line end.
        std::fputs(e.what(), stderr);
        std::fflush(stderr);
        plat::shutdown();
        return -1;
    }
}
