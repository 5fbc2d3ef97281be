// The optional background stream: the first line of Data/stream.cfg names an
// internet stream or playlist, which the audio library plays on its own.
#include "game/stream.h"

#include <atomic>
#include <memory>
#include <string>

#include "platform/audio/streamaudio.h"
#include "platform/files.h"
#include "platform/system.h"

namespace {

constexpr uint32_t kStreamFlags = BASS_STREAM_STATUS | BASS_STREAM_AUTOFREE | BASS_SAMPLE_FLOAT;
static_assert(kStreamFlags == 0x840100, "status texts, free at the end, float samples");

// What the metadata sync marks. Nothing reads it; it lives as long as the
// process, so it outlasts every sync call the library's threads can make.
struct MetaSyncRecord {
    std::atomic<SaHandle> channel{0};
    std::atomic<uint32_t> data{0};
    std::atomic<int> flag{0};
};
MetaSyncRecord metaRecord;

void markMetaRecord(SaSync, SaHandle channel, uint32_t data, void* user) {
    auto* record = static_cast<MetaSyncRecord*>(user);
    record->channel = channel;
    record->data = data;
    record->flag = 1;
}

void toDebugLog(const char* line) {
    plat::debugLog(line);
}

// A missing settings file counts as an empty one: no stream. One byte more
// than the library takes is kept, so a longer line reaches it as too long
// and fails; it is never cut to a shorter URL that would be fetched.
std::string readStreamUrl() {
    std::string url;
    std::unique_ptr<plat::InFile> file = plat::InFile::open("Data/stream.cfg");
    if (file) file->readLine(url, kMaxUrlBytes + 1);
    return url;
}

}  // namespace

void startStream() {
    // The library reports network and stream faults to the same debug log.
    BASS_SetLogHandler(toDebugLog);
    const std::string url = readStreamUrl();
    if (url.empty()) return;
    if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) {
        plat::debugLog("Can't initialize device : " + std::to_string(BASS_ErrorGetCode()));
        return;
    }
    BASS_SetConfig(BASS_CONFIG_NET_PLAYLIST, 1);
    BASS_SetConfig(BASS_CONFIG_NET_PREBUF, 0);
    // Not tested here: with no stream (0) the calls below fail and say so.
    SaHandle stream = BASS_StreamCreateURL(url.c_str(), 0, kStreamFlags, nullptr, nullptr);
    BASS_ChannelSetSync(stream, BASS_SYNC_META, 0, markMetaRecord, &metaRecord);
    BASS_ChannelGetLength(stream, BASS_POS_BYTE);
    if (!BASS_ChannelPlay(stream, 0)) {
        plat::debugLog("can't play... : " + std::to_string(BASS_ErrorGetCode()));
    }
}

int freeAudio() {
    return BASS_Free();
}
