/*
 * Keeps the program-wide table of object kinds and the companion-file name rules. fillObjectKinds
 * appends each kind through Add, and the lookups then scan objectList by id, so they must run
 * after it; before that, or for an unknown id, they answer 0 or an empty name. The name helpers
 * lower-case a path and swap extensions with replaceAll.
 */
#include "world/objekt.h"

#include "platform/files.h"

std::list<TObjekt> objectList;

int TObjekt::Add(int id, const std::string& name, int collectable, int edible, int data) {
    TObjekt o;
    o.id = id;
    o.name = name;
    o.collectable = collectable;
    o.edible = edible;
    o.data = data;
    objectList.push_back(o);
    // Always 0; a repeated id is still appended, but the lookups only ever see its first record.
    return 0;
}

namespace {
// Linear search in list order: the first record with the id answers.
const TObjekt* find(int id) {
    for (const TObjekt& o : objectList)
        if (o.id == id) return &o;
    return nullptr;
}
}  // namespace

int TObjekt::isCollectable(int id) {
    const TObjekt* o = find(id);
    return o ? o->collectable : 0;
}
int TObjekt::isEdible(int id) {
    const TObjekt* o = find(id);
    return o ? o->edible : 0;
}
int TObjekt::getData(int id) {
    const TObjekt* o = find(id);
    return o ? o->data : 0;
}
std::string TObjekt::getName(int id) {
    const TObjekt* o = find(id);
    return o ? o->name : std::string();
}

void fillObjectKinds() {
    TObjekt::Add(PALME, "Palme", 0, 0, 0);
    TObjekt::Add(STEINBROCKEN, "Steinbrocken", 1, 0, 0);
    TObjekt::Add(TREIBHOLZ, "Treibholz", 1, 0, 0);
    TObjekt::Add(HAMMER, "Hammer", 1, 0, 0);
    // Only the edible kinds carry a nonzero data value here: 20, 50, 30 and 150.
    TObjekt::Add(BEEREN, "Beeren", 1, 1, 20);
    TObjekt::Add(KOKOSNUSS, "Kokosnuss", 1, 1, 50);
    TObjekt::Add(BEERENSTRAUCH, "Beerenstrauch", 0, 0, 0);
    TObjekt::Add(FEUERSTEIN, "Feuerstein", 1, 0, 0);
    TObjekt::Add(SCHIEFER, "Schiefer", 1, 0, 0);
    TObjekt::Add(EISENERZ, "Eisenerz", 1, 0, 0);
    TObjekt::Add(EISEN, "Eisen", 1, 0, 0);
    TObjekt::Add(FEUERSTELLE, "Feuerstelle", 0, 0, 0);
    TObjekt::Add(AXT, "Axt", 1, 0, 0);
    TObjekt::Add(SAEGE, "Saege", 1, 0, 0);
    TObjekt::Add(PLANKE, "Planke", 1, 0, 0);
    TObjekt::Add(FLEISCH, "Fleisch", 1, 1, 30);
    TObjekt::Add(BRATEN, "Braten", 1, 1, 150);
    TObjekt::Add(LEDERBEUTEL, "Lederbeutel", 1, 0, 0);
    TObjekt::Add(FARNE, "Farne", 1, 0, 0);
    TObjekt::Add(SEGELSTUECK, "Segelstueck", 1, 0, 0);
    TObjekt::Add(SEGEL, "Segel", 1, 0, 0);
    TObjekt::Add(FLOSSROHLING, "Flossrohling", 0, 0, 0);
    TObjekt::Add(AFFENFELL, "Affenfell", 1, 0, 0);
}

// The folding the file resolver matches names with, so a lower-cased path
// finds a file of any case.
std::string lowerCase(const std::string& text) { return plat::lowerCaseUtf8(text); }

namespace {
// Copies the text between matches plus the replacement for each match, resuming after the match so
// the replacement is never searched again: "a.png.png" with ".map" gives "a.map.map".
std::string replaceAll(const std::string& s, const std::string& from, const std::string& to) {
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t hit = s.find(from, pos);
        if (hit == std::string::npos) break;
        out.append(s, pos, hit - pos);
        out += to;
        pos = hit + from.size();
    }
    out.append(s, pos, std::string::npos);
    return out;
}
}  // namespace

bool endsWithPng(const std::string& path) {
    std::string l = lowerCase(path);
    // Compares on the lower-cased text, so "ISLE.PNG" counts.
    return l.size() >= 4 && l.compare(l.size() - 4, 4, ".png") == 0;
}

std::string mapName(const std::string& picturePath, const std::string& ext) {
    if (!endsWithPng(picturePath)) return picturePath;
    // Every ".png" in the path is replaced, not just the ending: "Maps.png/Isle.PNG" with ".map"
    // gives "maps.map/isle.map".
    return replaceAll(lowerCase(picturePath), ".png", ext);
}

std::string pictureName(const std::string& mapPath) {
    // No ending check: a path without ".map" comes back only lower-cased.
    return replaceAll(lowerCase(mapPath), ".map", ".png");
}
