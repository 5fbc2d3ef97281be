// The map editor.
#pragma once

int editorMain();
