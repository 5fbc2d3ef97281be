#include "world/objekt.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

std::list<TObjekt> objectList;

int TObjekt::Add(int id, const std::string& name, int collectable, int edible, int data) {
    TObjekt o;
    o.id = id;
    o.name = name;
    o.collectable = collectable;
    o.edible = edible;
    o.data = data;
    objectList.push_back(o);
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

namespace {
// Decodes one UTF-8 sequence; invalid bytes pass through as themselves.
size_t decodeUtf8(const std::string& s, size_t i, char32_t& cp) {
    unsigned char c = s[i];
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) { cp = 0xFFFFFFFF; return 1; }
    if (len == 1) { cp = c; return 1; }
    char32_t v = c & (0xFF >> (len + 1));
    for (int k = 1; k < len; ++k) {
        unsigned char cc = s[i + k];
        if ((cc & 0xC0) != 0x80) { cp = 0xFFFFFFFF; return 1; }
        v = (v << 6) | (cc & 0x3F);
    }
    // An overlong form is no character: it stays bytes, so it never becomes
    // the "/" or "." that it spells.
    static const char32_t shortest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < shortest[len]) { cp = 0xFFFFFFFF; return 1; }
    cp = v;
    return len;
}

void encodeUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) out += char(cp);
    else if (cp < 0x800) { out += char(0xC0 | (cp >> 6)); out += char(0x80 | (cp & 0x3F)); }
    else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12)); out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18)); out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F));
    }
}

locale_t utf8Locale() {
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    return loc;
}
}  // namespace

std::string lowerCase(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        size_t n = decodeUtf8(text, i, cp);
        if (cp == 0xFFFFFFFF) { out += text[i]; i += 1; continue; }
        if (cp < 0x80) {
            out += char(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp);
        } else {
            locale_t loc = utf8Locale();
            char32_t lower = loc ? char32_t(towlower_l(wint_t(cp), loc)) : cp;
            encodeUtf8(lower, out);
        }
        i += n;
    }
    return out;
}

namespace {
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
    return l.size() >= 4 && l.compare(l.size() - 4, 4, ".png") == 0;
}

std::string mapName(const std::string& picturePath, const std::string& ext) {
    if (!endsWithPng(picturePath)) return picturePath;
    return replaceAll(lowerCase(picturePath), ".png", ext);
}

std::string pictureName(const std::string& mapPath) {
    return replaceAll(lowerCase(mapPath), ".map", ".png");
}
