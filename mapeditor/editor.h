// The map editor: paints object kinds onto the 64 x 64 cells of a terrain
// picture and saves and loads the object map file beside it.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/picture.h"
#include "world/objekt.h"

// Cell values indexed [x][y]; 0 is an empty cell, any byte is kept as loaded.
using EditorGrid = std::array<std::array<uint8_t, kMapCells>, kMapCells>;

// Window geometry: a cell is 7 x 7 pixels, the texts sit right of the grid.
constexpr int kCellPixels = 7;
constexpr int kTextColumn = 448;
constexpr int kCellNameRow = 300;

// The editor's state, program-wide as the game's is, so tests can set it up.
extern EditorGrid grid;
extern std::string pngName;
extern plat::PicturePtr backdrop;
// The kind a left click paints: one record of objectList, or none before the
// table is filled.
extern TObjekt* currentObject;

// Empties the grid, forgets the picture and selects the first kind of
// objectList (none when the list is empty).
void resetEditor();

// Sets cell (x, y) to the selected kind; coordinates off the grid change nothing.
void paintCell(int x, int y);
// Selects the kind after the current one, the first after the last.
void nextobject();
// The name of the kind in cell (x, y); empty off the grid, for an empty cell
// and for an id that no kind has.
std::string cellName(int x, int y);
void drawGrid();

// Writes the grid to the object map file of the picture. The old file is
// replaced only once the new one is complete, through a symbolic link to the
// file it points to; failures ("Cannot save <path>: <reason>.") are reported
// on standard error and leave the old file and the grid as they were. True
// when the file was written: also when only its folder could not be flushed
// afterwards, which is reported too ("Saved <path>, but ...").
bool saveMap(const std::string& picturePath);
// Reads the grid from the object map file of the picture. A missing or short
// file is reported on standard error and leaves the grid unchanged.
bool loadMap(const std::string& picturePath);

// One pass of the main loop: draw, act on this frame's input, present.
// False when the editor should end.
bool editorPass();

// Makes the picture at path the terrain picture (pngName and backdrop).
// False, with why, when it cannot be loaded; nothing changes then.
bool usePicture(const std::string& path, std::string* why = nullptr);

// The editor's start-up after the platform's: objectList emptied, the
// window opened, the terrain picture taken by takePicture (the program asks
// on the console), the kinds filled with the first selected, the grid
// emptied. It sets the centre-handle switch that its picture needs. False
// when takePicture took none; the kinds stay empty then.
bool editorStartUp(const std::function<bool()>& takePicture);

// Start-up and main loop; the process's exit code.
int editorMain();
