// PLS and M3U playlists: recognising them and reading their entries.
#pragma once
#include <string>
#include <vector>

namespace sa {

constexpr size_t kMaxPlaylistBytes = 64 * 1024;
constexpr size_t kMaxPlaylistEntries = 16;

// By content type, by the name in the URL, or by the first bytes.
bool looksLikePlaylist(const std::string& contentType, const std::string& url,
                       const std::string& firstBytes);
// The entries in playing order, as written (possibly relative).
std::vector<std::string> playlistEntries(const std::string& text);
// An entry made absolute against the playlist's URL; "" when it is not an
// http or https URL then.
std::string resolveEntry(const std::string& base, const std::string& entry);
// True for a well-formed absolute http or https URL.
bool isWebUrl(const std::string& url);

}  // namespace sa
