// Placeholder until the editor lands: an empty window until it is closed.
#include "mapeditor/editor.h"

#include "platform/display.h"
#include "platform/input.h"

int editorMain() {
    plat::openDisplay(640, 480, 0, 60);
    for (;;) {
        plat::present();
        plat::clearFrame();
        if (plat::closeRequested() || plat::keyHits(plat::KEY_ESCAPE)) break;
    }
    return 0;
}
