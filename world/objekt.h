// Object kinds, the object map file layout and the companion-file name rules.
// Built into both programs, so an id means the same kind in both.
#pragma once
#include <list>
#include <string>

// Object kind ids; 0 means no object.
enum : int {
    PALME = 1, STEINBROCKEN = 2, TREIBHOLZ = 3, HAMMER = 4, BEEREN = 5, KOKOSNUSS = 6,
    BEERENSTRAUCH = 7, FEUERSTEIN = 8, SCHIEFER = 9, EISENERZ = 10, EISEN = 11,
    FEUERSTELLE = 12, AXT = 13, SAEGE = 14, PLANKE = 15, FLEISCH = 16, BRATEN = 17,
    LEDERBEUTEL = 18, FARNE = 19, SEGELSTUECK = 20, SEGEL = 21, FLOSSROHLING = 22,
    AFFENFELL = 23,
};

// Maps are 64 x 64 cells; the object map file holds one byte per cell,
// offset y * 64 + x, no header.
constexpr int kMapCells = 64;
constexpr int kObjectMapBytes = kMapCells * kMapCells;

struct TObjekt {
    int id = 0;
    std::string name;
    int collectable = 0;
    int edible = 0;
    int data = 0;

    static int Add(int id, const std::string& name, int collectable, int edible, int data);
    static int isCollectable(int id);
    static int isEdible(int id);
    static int getData(int id);
    static std::string getName(int id);
};

// The program-wide object-kind table, in the order of adding.
extern std::list<TObjekt> objectList;

// Appends the 23 kinds in id order.
void fillObjectKinds();

// The companion file beside a terrain picture (ext ".map" or ".critter"):
// for a path ending in ".png" in any case, the whole path lower-cased with
// every ".png" replaced by ext; any other path unchanged.
std::string mapName(const std::string& picturePath, const std::string& ext);
// From an object map path back to its picture: lower-cased, every ".map"
// replaced by ".png".
std::string pictureName(const std::string& mapPath);
// Lower-cases a UTF-8 text (ASCII and the Unicode lower-case mapping).
std::string lowerCase(const std::string& text);
bool endsWithPng(const std::string& path);
