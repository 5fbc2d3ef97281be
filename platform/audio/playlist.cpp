/*
 * Recognises PLS and M3U playlists and turns their text into absolute web URLs. looksLikePlaylist
 * judges by content type, URL path or first bytes. playlistEntries splits the text into trimmed
 * lines and reads them as PLS when "[playlist]" opens it (after a byte-order mark and blanks),
 * else as M3U. resolveEntry and isWebUrl then use libcurl's URL parser to make entries absolute
 * and keep only http and https ones.
 */
#include "platform/audio/playlist.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>

#include "platform/audio/internal.h"

namespace sa {
namespace {

// The text after a UTF-8 byte-order mark and leading blank space.
std::string skipLead(const std::string& s) {
    size_t i = (s.compare(0, 3, "\xEF\xBB\xBF") == 0) ? 3 : 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string urlPath(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    return lowerCase(path);
}

bool isPls(const std::string& text) {
    return startsWithNoCase(skipLead(text), "[playlist]");
}

std::vector<std::string> plsEntries(const std::vector<std::string>& lines) {
    // The multimap orders entries by their number and keeps duplicates in reading order. File2
    // written before File1 still yields File1's URL first.
    std::multimap<long, std::string> byNumber;
    for (const std::string& line : lines) {
        size_t eq = line.find('=');
        if (eq == std::string::npos || !startsWithNoCase(line, "file")) continue;
        // The "file" prefix rules out '=' among the first four characters, so eq is at least 4.
        // "File=x" gives an empty number and is skipped.
        std::string number = line.substr(4, eq - 4);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string value = trim(line.substr(eq + 1));
        if (!value.empty()) byNumber.emplace(std::strtol(number.c_str(), nullptr, 10), value);
    }
    std::vector<std::string> out;
    for (auto& [n, value] : byNumber) out.push_back(value);
    return out;
}

std::vector<std::string> m3uEntries(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        // Lines are already trimmed, so indented comments such as "#EXTINF" are dropped too, and
        // blank lines never become entries.
        if (!line.empty() && line[0] != '#') out.push_back(line);
    }
    return out;
}

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

std::string schemeOf(CURLU* u) {
    char* scheme = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return "";
    std::string out = lowerCase(scheme);
    curl_free(scheme);
    return out;
}

std::string fullUrl(CURLU* u) {
    std::string scheme = schemeOf(u);
    if (scheme != "http" && scheme != "https") return "";
    char* text = nullptr;
    if (curl_url_get(u, CURLUPART_URL, &text, 0) != CURLUE_OK) return "";
    std::string out = text;
    curl_free(text);
    return out;
}

}  // namespace

bool looksLikePlaylist(const std::string& contentType, const std::string& url,
                       const std::string& firstBytes) {
    static const char* const types[] = {
        "audio/x-scpls", "audio/scpls", "application/pls+xml", "audio/x-mpegurl",
        "audio/mpegurl", "application/x-mpegurl", "application/vnd.apple.mpegurl"};
    // Parameters after ';' are cut off, so "audio/x-mpegurl; charset=utf-8" matches.
    std::string type = lowerCase(trim(contentType.substr(0, contentType.find(';'))));
    for (const char* t : types) {
        if (type == t) return true;
    }
    std::string path = urlPath(url);
    if (endsWith(path, ".pls") || endsWith(path, ".m3u") || endsWith(path, ".m3u8")) return true;
    std::string lead = skipLead(firstBytes);
    // A body that opens with a bare http or https line counts as a playlist.
    return startsWithNoCase(lead, "[playlist]") || startsWithNoCase(lead, "#EXTM3U") ||
           startsWithNoCase(lead, "http://") || startsWithNoCase(lead, "https://");
}

std::vector<std::string> playlistEntries(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // trim also strips the '\r' that CRLF files leave on each line.
    for (std::string line; std::getline(in, line);) lines.push_back(trim(line));
    return isPls(text) ? plsEntries(lines) : m3uEntries(lines);
}

std::string resolveEntry(const std::string& base, const std::string& entry) {
    Url u(curl_url());
    // The base is parsed first, so the entry set next resolves against it. A base that fails to
    // parse gives "".
    if (!u || curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return "";
    // Relative entries resolve against the playlist's own address.
    if (curl_url_set(u.get(), CURLUPART_URL, entry.c_str(), 0) != CURLUE_OK) return "";
    return fullUrl(u.get());
}

bool isWebUrl(const std::string& url) {
    Url u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    return !fullUrl(u.get()).empty();
}

}  // namespace sa
