// mapeditor: the editor's entry point.
#include <cstdio>

#include "mapeditor/editor.h"
#include "platform/system.h"

int main() {
    try {
        plat::enterProgramFolder();
        plat::init();
        int rc = editorMain();
        plat::shutdown();
        return rc;
    } catch (const plat::ProcessExit& e) {
        plat::shutdown();
        return e.code;
    } catch (const plat::RuntimeError& e) {
        std::fputs(e.what(), stderr);
        std::fflush(stderr);
        plat::shutdown();
        return -1;
    }
}
