// Our own audio-library layer for the background stream: fetches an internet
// audio stream (MP3 or Ogg Vorbis over http/https, optionally named through a
// PLS or M3U playlist) and decodes it on threads of its own. It plays mixed
// into the sound effects' output when that is open (the default device),
// else on an SDL audio device of its own. The BASS_* functions below are the
// interface the game calls, with its names and argument orders; the types,
// values and error codes behind them are this layer's own.
#pragma once
#include <cstddef>
#include <cstdint>

using SaBool = int;            // non-zero = success
using SaHandle = uint32_t;     // a stream; 0 = none
using SaSync = uint32_t;       // a sync registration; 0 = none

// Called on a layer thread: (sync, channel, data, user).
using SaSyncProc = void (*)(SaSync sync, SaHandle channel, uint32_t data, void* user);
// Download callback; accepted for the signature's sake, never called.
using SaDownloadProc = void (*)(const void* buffer, uint32_t length, void* user);
// Receives every fault of the network or the stream, one line without end.
using SaLogProc = void (*)(const char* line);

// Options of BASS_SetConfig.
constexpr uint32_t BASS_CONFIG_NET_PREBUF = 15;    // percent of the buffer filled before sound starts
constexpr uint32_t BASS_CONFIG_NET_PLAYLIST = 21;  // 0 off, 1 BASS_StreamCreateURL resolves playlists

// Flags of BASS_StreamCreateURL.
constexpr uint32_t BASS_SAMPLE_FLOAT = 0x100;        // decode to 32-bit float (always done here)
constexpr uint32_t BASS_STREAM_AUTOFREE = 0x40000;   // free the stream once it has played out
constexpr uint32_t BASS_STREAM_STATUS = 0x800000;    // status texts to the download callback

// Sync types of BASS_ChannelSetSync.
constexpr uint32_t BASS_SYNC_META = 4;  // ICY StreamTitle metadata arrived

// Modes of BASS_ChannelGetLength.
constexpr uint32_t BASS_POS_BYTE = 0;

// Error codes of BASS_ErrorGetCode (per calling thread, set by every call).
constexpr int BASS_OK = 0;
constexpr int BASS_ERROR_NOT_INIT = 1;   // BASS_Init has not succeeded
constexpr int BASS_ERROR_ALREADY = 2;    // BASS_Init called twice
constexpr int BASS_ERROR_DEVICE = 3;     // the output device cannot be opened
constexpr int BASS_ERROR_ILLPARAM = 4;   // an argument or option is not valid
constexpr int BASS_ERROR_HANDLE = 5;     // no such stream (also handle 0)
constexpr int BASS_ERROR_PROTOCOL = 6;   // malformed URL, or a scheme other than http/https
constexpr int BASS_ERROR_CONNECT = 7;    // host not found or connection refused
constexpr int BASS_ERROR_TIMEOUT = 8;    // no connection or no data within the time limit
constexpr int BASS_ERROR_HTTP = 9;       // error status (404, 401, ...) or too many redirects
constexpr int BASS_ERROR_TLS = 10;       // TLS handshake or certificate check failed
constexpr int BASS_ERROR_NETWORK = 11;   // connection broke off, or the reply was not HTTP
constexpr int BASS_ERROR_FORMAT = 12;    // neither MP3 nor Ogg Vorbis (an HTML page, say)
constexpr int BASS_ERROR_PLAYLIST = 13;  // a playlist without any http or https entry
constexpr int BASS_ERROR_NOTAVAIL = 14;  // not available (the length of a live stream)
constexpr int BASS_ERROR_MEMORY = 15;    // out of memory or threads
constexpr int BASS_ERROR_UNKNOWN = -1;

// device -1 = the default output: the sound effects' when open (at its rate),
// else a device of its own at freq Hz. 0 on failure.
SaBool BASS_Init(int device, uint32_t freq, uint32_t flags, void* window, const void* clsid);
int BASS_ErrorGetCode();
SaBool BASS_SetConfig(uint32_t option, uint32_t value);
// Connects and recognises the format before it returns (bounded by the time
// limits); 0 on failure. The stream then downloads and decodes on its own.
SaHandle BASS_StreamCreateURL(const char* url, uint32_t offset, uint32_t flags,
                              SaDownloadProc proc, void* user);
SaSync BASS_ChannelSetSync(SaHandle handle, uint32_t type, uint64_t param, SaSyncProc proc,
                           void* user);
// A live stream has no length: UINT64_MAX with BASS_ERROR_NOTAVAIL.
uint64_t BASS_ChannelGetLength(SaHandle handle, uint32_t mode);
SaBool BASS_ChannelPlay(SaHandle handle, SaBool restart);
// Stops every stream at once, joins the layer's threads, and lets go of the
// output: the effects' output plays on, a device of its own is closed. Safe
// when never started (gives 0 with BASS_ERROR_NOT_INIT) and when called twice;
// not from inside a sync callback (it joins the thread that runs it). A
// process that ends without it is freed the same way at exit.
SaBool BASS_Free();

// --- Our own extensions -------------------------------------------------

// The longest URL BASS_StreamCreateURL takes, far beyond any real one; a
// longer one fails with BASS_ERROR_ILLPARAM and a log line, and nothing of
// it is copied or fetched. (The tests' hooks into this layer are declared
// in platform/testing.h.)
constexpr size_t kMaxUrlBytes = 8192;

// Where faults go; nullptr = nowhere, unless STREAMAUDIO_DEBUG is set in the
// environment (then standard error). The handler may be called on any of the
// layer's threads, one call at a time.
void BASS_SetLogHandler(SaLogProc proc);
