#include "mapeditor/editor.h"

#include <cstdio>

#include "platform/display.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/system.h"
#include "world/objectmap.h"

EditorGrid grid{};
std::string pngName;
plat::PicturePtr backdrop;
TObjekt* currentObject = nullptr;

namespace {

void report(const std::string& text) {
    std::fputs((text + "\n").c_str(), stderr);
    std::fflush(stderr);
}

// Asks for the terrain picture until one loads. False when standard input
// ends first.
bool askForPicture() {
    for (;;) {
        plat::writePrompt("png to load:");
        std::string line;
        // One byte more than a path may have tells a longer line, which is
        // never cut to a shorter path.
        if (!plat::readConsoleLine(line, plat::kMaxPathBytes + 1)) return false;
        if (line.size() > plat::kMaxPathBytes) {
            report("Cannot load the picture: the path is longer than " + std::to_string(plat::kMaxPathBytes) +
                   " bytes.");
            continue;
        }
        std::string why;
        if (usePicture(line, &why)) return true;
        report("Cannot load the picture \"" + line + "\": " + why + ".");
    }
}

// The object map path of a picture, or false (reported) when the picture path
// does not end in ".png": the picture file itself must never be written.
bool objectMapPath(const std::string& picturePath, std::string& path) {
    if (!endsWithPng(picturePath)) {
        report("No object map path can be derived from \"" + picturePath +
               "\": the picture path does not end in \".png\".");
        return false;
    }
    path = mapName(picturePath, ".map");
    return true;
}

ObjectMapCells gridCells() {
    ObjectMapCells cells;
    for (int y = 0; y < kMapCells; ++y)
        for (int x = 0; x < kMapCells; ++x) objectMapCell(cells, x, y) = grid[x][y];
    return cells;
}

}  // namespace

bool usePicture(const std::string& path, std::string* why) {
    plat::PicturePtr picture = plat::loadPicture(path, why);
    if (!picture) return false;
    pngName = path;
    backdrop = picture;
    return true;
}

void resetEditor() {
    grid = EditorGrid{};
    pngName.clear();
    backdrop.reset();
    currentObject = objectList.empty() ? nullptr : &objectList.front();
}

void paintCell(int x, int y) {
    if (x < 0 || x >= kMapCells || y < 0 || y >= kMapCells || !currentObject) return;
    grid[x][y] = uint8_t(currentObject->id);
}

void nextobject() {
    for (auto it = objectList.begin(); it != objectList.end(); ++it) {
        if (&*it != currentObject) continue;
        ++it;
        currentObject = it == objectList.end() ? &objectList.front() : &*it;
        return;
    }
}

std::string cellName(int x, int y) {
    if (x < 0 || x >= kMapCells || y < 0 || y >= kMapCells) return std::string();
    return TObjekt::getName(grid[x][y]);
}

void drawGrid() {
    for (int x = 0; x < kMapCells; ++x)
        for (int y = 0; y < kMapCells; ++y)
            if (grid[x][y] != 0) plat::drawRect(x * kCellPixels, y * kCellPixels, kCellPixels, kCellPixels);
}

bool saveMap(const std::string& picturePath) {
    std::string path;
    if (!objectMapPath(picturePath, path)) return false;
    std::string reason;
    switch (writeObjectMap(path, gridCells(), reason)) {
        case plat::Replaced::Yes: return true;
        case plat::Replaced::NotFlushed:
            report("Saved " + path + ", but its folder cannot be flushed: " + reason +
                   ". The saved map may not outlast a power cut.");
            return true;
        case plat::Replaced::No: break;
    }
    report("Cannot save " + path + ": " + reason + ".");
    return false;
}

bool loadMap(const std::string& picturePath) {
    std::string path;
    if (!objectMapPath(picturePath, path)) return false;
    // All cells are read before the grid is touched, so a bad file loses no painting.
    ObjectMapCells cells;
    const ObjectMapRead read = readObjectMap(path, cells);
    switch (read.result) {
        case ObjectMapRead::Read: break;
        case ObjectMapRead::NotRegularFile:
            report("Cannot load " + path + ": " + plat::kNotARegularFile + ".");
            return false;
        case ObjectMapRead::Short:
            report("Error reading from stream: " + path + " holds " + std::to_string(read.fileBytes) + " of " +
                   std::to_string(kObjectMapBytes) + " bytes.");
            return false;
        default: report(path + " not found."); return false;
    }
    for (int y = 0; y < kMapCells; ++y)
        for (int x = 0; x < kMapCells; ++x) grid[x][y] = objectMapCell(cells, x, y);
    return true;
}

bool editorPass() {
    plat::setScale(kCellPixels, kCellPixels);
    plat::drawPicture(backdrop, 0, 0);
    plat::setScale(1, 1);
    drawGrid();
    plat::drawText(currentObject ? currentObject->name : std::string(), kTextColumn, 0);
    plat::drawText(cellName(plat::mouseX() / kCellPixels, plat::mouseY() / kCellPixels), kTextColumn, kCellNameRow);

    if (plat::mouseHits(1)) paintCell(plat::mouseX() / kCellPixels, plat::mouseY() / kCellPixels);
    if (plat::mouseHits(2)) nextobject();
    if (plat::keyHits(plat::kKeyS)) saveMap(pngName);
    if (plat::keyHits(plat::kKeyL)) loadMap(pngName);

    plat::present();
    plat::clearFrame();
    // The close request is asked first; Escape only when none is pending.
    if (plat::closeRequested()) return false;
    return plat::keyHits(plat::kKeyEscape) == 0;
}

bool editorStartUp(const std::function<bool()>& takePicture) {
    objectList.clear();
    currentObject = nullptr;
    // The picture is drawn from its top-left corner.
    plat::setCentreHandle(false);
    plat::openDisplay(640, 480, 0, 60);
    if (!takePicture()) return false;
    fillObjectKinds();
    currentObject = &objectList.front();
    grid = EditorGrid{};
    return true;
}

int editorMain() {
    if (!editorStartUp(askForPicture)) {
        // The prompt has no line end; start the message on a line of its own.
        report("\nNo picture loaded: standard input ended.");
        return -1;
    }
    while (editorPass()) {
    }
    return 0;
}
