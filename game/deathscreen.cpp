/*
 * Draws the death text for the given state, then polls until Enter starts a new game or Escape
 * quits, setting gameState to match.
 */
#include "game/deathscreen.h"

#include "game/state.h"
#include "game/text.h"
#include "platform/display.h"
#include "platform/input.h"

namespace {

// Any state other than hunger or thirst gets the lizard's line.
const char* deathLine(int state) {
    switch (state) {
        case STATEDEADHUNGER: return "Du verlierst Dein Leben als Folge deiner Unterernaehrung.";
        case STATEDEADTHIRST: return "Vollig ausgemergelt faellst Du zu Boden. Du bist tot.";
        default: return "Der Waran reisst Dich in Stuecke. Schreiend blutest Du Dein Leben in den Sand.";
    }
}

}  // namespace

void showDeathScreen(int state) {
    plat::clearFrame();
    drawCentred(320, deathLine(state), 220);
    drawCentred(320, "Enter um es erneut zu versuchen.", 230);
    drawCentred(320, "Escape beendet das Spiel.", 240);
    drawCentred(320, "Mehr Glueck beim naechsten Schiffbruch!", 250);
    plat::present();
    // Keys pressed during play are dropped so that they cannot answer the screen at once.
    plat::flushKeys();
    // Polls as fast as it can; every query handles the window's events.
    for (;;) {
        // Enter is checked first, so if both keys were hit, a new game wins.
        if (plat::keyHits(plat::kKeyEnter)) {
            gameState = STATENEWGAME;
            return;
        }
        if (plat::keyHits(plat::kKeyEscape)) {
            gameState = STATEQUIT;
            return;
        }
    }
}
