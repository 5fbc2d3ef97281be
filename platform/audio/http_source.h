// One HTTP(S) download on a thread of its own, read as a byte stream. ICY
// metadata blocks are taken out of the audio bytes and reported separately.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/internal.h"

typedef void CURL;
typedef void CURLM;
struct curl_slist;

namespace sa {

class MetaListener {
public:
    virtual void onStreamTitle(const std::string& title) = 0;

protected:
    ~MetaListener() = default;
};

// The title in an ICY metadata block, "StreamTitle='Artist - Song';
// StreamUrl='';" padded with zero bytes: it ends at "';", so it may hold an
// apostrophe; without that, at the last "'" or the padding. False when the
// block names no title.
bool streamTitle(const std::string& meta, std::string& title);

class HttpSource {
public:
    // listener may be null; it must outlive this source.
    HttpSource(std::string url, const Limits& limits, MetaListener* listener);
    ~HttpSource();
    HttpSource(const HttpSource&) = delete;
    HttpSource& operator=(const HttpSource&) = delete;

    // Starts the download thread; false (with failure()) when it cannot.
    bool start();
    // Blocks until bytes arrive, the download ends or fails, or abort();
    // 0 at the end.
    size_t read(uint8_t* buf, size_t n);
    // Until cleared, the download fails with a timeout after this point.
    void setDeadline(Clock::time_point when);
    void clearDeadline();
    void abort();

    // Valid once read() has given a byte or 0.
    Failure failure() const;
    std::string contentType() const;
    std::string effectiveUrl() const;
    const std::string& url() const { return url_; }

private:
    enum class IcyState { Audio, LengthByte, Meta };

    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    void run();
    int pollMs() const;
    bool step();
    void finish(const Failure& f);
    Failure resultFailure(int curlCode);
    void deliver(const char* p, size_t n);
    void take(const char* p, size_t n);
    void metaBlock();

    const std::string url_;
    const Limits limits_;
    MetaListener* const listener_;
    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
    curl_slist* headers_ = nullptr;
    curl_slist* aliases_ = nullptr;
    char errorText_[256] = {};
    std::thread thread_;
    std::atomic<bool> abort_{false};
    std::atomic<int64_t> deadline_{0};  // steady ns since epoch; 0 = none

    // Download thread only (paused_ is also read by readers).
    std::atomic<bool> paused_{false};
    bool requested_ = false;  // connected and the request sent
    bool headersDone_ = false;  // the current response's headers have all come
    Clock::time_point lastData_;
    long metaint_ = 0;
    IcyState icy_ = IcyState::Audio;
    long icyLeft_ = 0;
    std::string meta_;

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<uint8_t> queue_;
    bool finished_ = false;
    Failure failure_;
    std::string contentType_;
    std::string effectiveUrl_;
};

}  // namespace sa
