// mapeditor: the editor's entry point.
#include "mapeditor/editor.h"
#include "platform/system.h"

int main() { return plat::runProgram(editorMain); }
