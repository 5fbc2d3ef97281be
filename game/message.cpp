/*
 * Holds timed messages in a program-wide list: add stamps each with the clock, Update drops every
 * message whose start plus duration lies before now, and Render draws the rest from the top,
 * oldest first, 10 pixels apart.
 */
#include "game/message.h"

#include "platform/display.h"
#include "platform/system.h"

std::list<Tmessage> messageList;

int Tmessage::add(const std::string& txt, int duration) {
    Tmessage m;
    m.txt = txt;
    m.duration = duration;
    m.start = plat::millis();
    messageList.push_back(m);
    return 0;
}

int Tmessage::Update() {
    for (auto it = messageList.begin(); it != messageList.end();) {
        // The clock is read anew for every message; 64-bit, so no sum overflows.
        if (it->start + it->duration < plat::millis()) {
            it = messageList.erase(it);
            plat::debugLog("message deleted");
        } else {
            ++it;
        }
    }
    return 0;
}

int Tmessage::Render() {
    int y = 0;
    for (const Tmessage& m : messageList) {
        plat::drawText(m.txt, 0, y);
        y += 10;
    }
    return 0;
}
