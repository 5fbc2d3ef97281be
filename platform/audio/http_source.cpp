/*
 * Runs one libcurl transfer on its own thread, driven through a multi handle, and turns it into a
 * blocking byte stream. Body bytes pass through deliver(), which strips ICY metadata blocks and
 * hands titles to the listener, into queue_. read() takes bytes from queue_ under mutex_ and waits
 * on arrived_. The download pauses when queue_ reaches kQueueLimit and resumes once it drops below
 * half. step() ends the download on completion, abort, stall or an open deadline, and finish()
 * records only the first reason. start() must succeed before read() can receive data; the
 * destructor aborts and joins before it frees the curl handles.
 */
#include "platform/audio/http_source.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>

#include "platform/audio/streamaudio.h"

namespace sa {
namespace {

// onBody pauses at 262144 queued bytes; the download resumes only once the queue falls below
// 131072, so it does not pause and resume for every small read.
constexpr size_t kQueueLimit = 256 * 1024;  // pause the download above this
// A metaint that is not positive or is above this is treated as 0, and the body is then passed on
// whole with no metadata split.
constexpr long kMaxMetaint = 1 << 20;
// The longest one poll waits. abort() and read() cut it short through curl_multi_wakeup.
constexpr int kPollMs = 50;

int64_t toNs(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Maps libcurl results to the library's error codes; any code not listed counts as a network
// error.
int codeOf(CURLcode rc) {
    switch (rc) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return BASS_ERROR_PROTOCOL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return BASS_ERROR_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
        return BASS_ERROR_TIMEOUT;
    case CURLE_HTTP_RETURNED_ERROR:
    case CURLE_TOO_MANY_REDIRECTS:
        return BASS_ERROR_HTTP;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return BASS_ERROR_TLS;
    case CURLE_OUT_OF_MEMORY:
        return BASS_ERROR_MEMORY;
    default:
        return BASS_ERROR_NETWORK;
    }
}

}  // namespace

HttpSource::HttpSource(std::string url, const Limits& limits, MetaListener* listener)
    : url_(std::move(url)), limits_(limits), listener_(listener) {}

// The thread must be joined before the handles are removed and cleaned up, because step() uses
// easy_ and multi_ until it returns false.
HttpSource::~HttpSource() {
    abort();
    if (thread_.joinable()) thread_.join();
    if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
    curl_slist_free_all(headers_);
    curl_slist_free_all(aliases_);
}

// Each failure path goes through finish(), so failure() gives the reason and a later read()
// returns 0 at once instead of waiting.
bool HttpSource::start() {
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    // The header asks the server to interleave ICY metadata. The alias makes libcurl accept a bare
    // "ICY 200 OK" status line as success.
    headers_ = curl_slist_append(nullptr, "Icy-MetaData: 1");
    aliases_ = curl_slist_append(nullptr, "ICY 200 OK");
    if (!easy_ || !multi_ || !headers_ || !aliases_) {
        finish({BASS_ERROR_MEMORY, "cannot set up the download"});
        return false;
    }
    curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    // Only the web, also after redirects: never file://, ftp:// and the like.
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connectMs));
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    // Do not wait for a hanging name lookup when the stream is freed.
    curl_easy_setopt(easy_, CURLOPT_QUICK_EXIT, 1L);
    // With this option, a status of 400 or above ends with CURLE_HTTP_RETURNED_ERROR, which
    // resultFailure reports together with the status number.
    curl_easy_setopt(easy_, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy_, CURLOPT_HTTP200ALIASES, aliases_);
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, "streamaudio/1.0");
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorText_);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &HttpSource::onBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &HttpSource::onHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
        finish({BASS_ERROR_MEMORY, "cannot start the download"});
        return false;
    }
    // The stall clock starts here, before the first round of the thread.
    lastData_ = Clock::now();
    try {
        thread_ = std::thread(&HttpSource::run, this);
    } catch (const std::system_error&) {
        finish({BASS_ERROR_MEMORY, "cannot start a download thread"});
        return false;
    }
    return true;
}

size_t HttpSource::read(uint8_t* buf, size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    // After the download has finished, bytes still queued are served; 0 comes only once the queue
    // is empty. After abort, 0 comes even when bytes remain.
    arrived_.wait(lock, [&] { return !queue_.empty() || finished_ || abort_; });
    if (abort_) return 0;
    size_t got = std::min(n, queue_.size());
    std::copy_n(queue_.begin(), got, buf);
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(got));
    // Only a paused download that now has room is woken. For example, a full queue drained by one
    // 4096-byte read still holds over half the limit, so no wakeup is sent.
    bool wake = paused_ && queue_.size() < kQueueLimit / 2;
    lock.unlock();
    if (wake && multi_) curl_multi_wakeup(multi_);
    return got;
}

void HttpSource::setDeadline(Clock::time_point when) {
    deadline_ = toNs(when);
}

void HttpSource::clearDeadline() {
    deadline_ = 0;
}

// Setting the flag under mutex_ means a reader between its predicate check and its wait cannot
// miss the notify. The wakeup lets step() see abort_ without waiting out a full poll.
void HttpSource::abort() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        abort_ = true;
    }
    arrived_.notify_all();
    if (multi_) curl_multi_wakeup(multi_);
}

Failure HttpSource::failure() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

std::string HttpSource::contentType() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return contentType_;
}

std::string HttpSource::effectiveUrl() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return effectiveUrl_.empty() ? url_ : effectiveUrl_;
}

void HttpSource::run() {
    while (step()) {
        curl_multi_poll(multi_, nullptr, 0, pollMs(), nullptr);
    }
}

// Up to the next round: a deadline wakes the download the moment it passes.
int HttpSource::pollMs() const {
    // For example, a deadline 20.3 ms away gives 20 + 1 = 21 ms. One already past gives a negative
    // value, which is clamped to 0. A deadline far off gives kPollMs.
    int64_t deadline = deadline_;
    if (deadline == 0) return kPollMs;
    int64_t left = (deadline - toNs(Clock::now())) / 1000000 + 1;
    return static_cast<int>(std::clamp<int64_t>(left, 0, kPollMs));
}

// One round of the download; false once it has ended.
bool HttpSource::step() {
    if (abort_) {
        finish({BASS_ERROR_UNKNOWN, "aborted"});
        return false;
    }
    // lastData_ is reset on resuming, so the time spent paused does not count as a stall.
    if (paused_) {
        bool roomAgain;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            roomAgain = queue_.size() < kQueueLimit / 2;
        }
        if (roomAgain) {
            paused_ = false;
            lastData_ = Clock::now();
            curl_easy_pause(easy_, CURLPAUSE_CONT);
        }
    }
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    // A transfer that ended with CURLE_OK gives an empty Failure, which is a normal end of the
    // stream.
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg == CURLMSG_DONE) {
            finish(resultFailure(msg->data.result));
            return false;
        }
    }
    Clock::time_point now = Clock::now();
    // Data is due from the request on; setting up the connection (TLS with
    // its certificates included) has the connect limit instead.
    if (!requested_) {
        curl_off_t sent = 0;
        requested_ = curl_easy_getinfo(easy_, CURLINFO_PRETRANSFER_TIME_T, &sent) == CURLE_OK && sent > 0;
        lastData_ = now;
    }
    // The stall limit is not applied while the download is paused.
    if (!paused_ && now - lastData_ > std::chrono::milliseconds(limits_.stallMs)) {
        finish({BASS_ERROR_TIMEOUT, "no data for " + std::to_string(limits_.stallMs) + " ms"});
        return false;
    }
    int64_t deadline = deadline_;
    if (deadline != 0 && toNs(now) > deadline) {
        finish({BASS_ERROR_TIMEOUT, "opening took over " + std::to_string(limits_.openMs) + " ms"});
        return false;
    }
    return true;
}

// Only the first call records anything, so a later abort or timeout cannot replace the reason the
// download actually ended with.
void HttpSource::finish(const Failure& f) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (finished_) return;
        finished_ = true;
        failure_ = f;
    }
    arrived_.notify_all();
}

Failure HttpSource::resultFailure(int curlCode) {
    CURLcode rc = static_cast<CURLcode>(curlCode);
    if (rc == CURLE_OK) return {};
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    if (rc == CURLE_HTTP_RETURNED_ERROR) {
        return {BASS_ERROR_HTTP, "HTTP status " + std::to_string(status)};
    }
    // libcurl holds an unfinished header line up to CURL_MAX_HTTP_HEADER
    // bytes and then gives up with its out-of-memory code, without a text.
    if (rc == CURLE_OUT_OF_MEMORY && !headersDone_) {
        return {BASS_ERROR_NETWORK, "a header line of the reply is longer than " +
                                        std::to_string(CURL_MAX_HTTP_HEADER) + " bytes"};
    }
    // libcurl's error buffer, when it has been filled, gives a more specific text than the generic
    // one for the code.
    std::string text = errorText_[0] ? errorText_ : curl_easy_strerror(rc);
    return {codeOf(rc), text};
}

size_t HttpSource::onHeader(char* data, size_t size, size_t count, void* self) {
    auto* src = static_cast<HttpSource*>(self);
    std::string line(data, size * count);
    src->lastData_ = Clock::now();
    // Returning the full size tells libcurl to go on. Header lines also count as data for the
    // stall limit.
    if (startsWithNoCase(line, "HTTP/") || startsWithNoCase(line, "ICY ")) {
        // A new response (after a redirect): forget the previous one's headers.
        src->metaint_ = 0;
        src->headersDone_ = false;
        std::lock_guard<std::mutex> lock(src->mutex_);
        src->contentType_.clear();
        return size * count;
    }
    if (line == "\r\n" || line == "\n") src->headersDone_ = true;  // the blank line after them
    size_t colon = line.find(':');
    if (colon == std::string::npos) return size * count;
    std::string name = lowerCase(trim(line.substr(0, colon)));
    std::string value = trim(line.substr(colon + 1));
    if (name == "content-type") {
        std::lock_guard<std::mutex> lock(src->mutex_);
        src->contentType_ = value;
    } else if (name == "icy-metaint") {
        // A valid value restarts the splitter at the start of an audio run of metaint bytes.
        long n = std::strtol(value.c_str(), nullptr, 10);
        src->metaint_ = (n > 0 && n <= kMaxMetaint) ? n : 0;
        src->icy_ = IcyState::Audio;
        src->icyLeft_ = src->metaint_;
    }
    return size * count;
}

size_t HttpSource::onBody(char* data, size_t size, size_t count, void* self) {
    auto* src = static_cast<HttpSource*>(self);
    {
        std::lock_guard<std::mutex> lock(src->mutex_);
        // When the queue is full, the chunk is not taken: returning the pause value makes libcurl
        // deliver the same data again after curl_easy_pause resumes the transfer.
        if (src->queue_.size() >= kQueueLimit) {
            src->paused_ = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        // The address after any redirects is recorded once, at the first body bytes.
        if (src->effectiveUrl_.empty()) {
            char* where = nullptr;
            curl_easy_getinfo(src->easy_, CURLINFO_EFFECTIVE_URL, &where);
            if (where) src->effectiveUrl_ = where;
        }
    }
    // mutex_ is released before deliver(), because take() locks it again.
    src->lastData_ = Clock::now();
    src->deliver(data, size * count);
    src->arrived_.notify_all();
    return size * count;
}

// Splits the body into audio bytes and, every metaint bytes, one metadata
// block: a length byte (times 16) and that many bytes of text.
void HttpSource::deliver(const char* p, size_t n) {
    // Example with metaint 8000: 8000 audio bytes come first, then a length byte of 2 that
    // announces 32 bytes of metadata, then 8000 audio bytes again. A length byte of 0 goes
    // straight back to audio. Every state can stop partway through a chunk and continue in the
    // next one.
    while (n > 0) {
        if (metaint_ == 0) {
            take(p, n);
            return;
        }
        size_t used = 0;
        switch (icy_) {
        case IcyState::Audio:
            used = std::min(n, static_cast<size_t>(icyLeft_));
            take(p, used);
            icyLeft_ -= static_cast<long>(used);
            if (icyLeft_ == 0) icy_ = IcyState::LengthByte;
            break;
        case IcyState::LengthByte:
            used = 1;
            icyLeft_ = static_cast<unsigned char>(*p) * 16L;
            meta_.clear();
            icy_ = icyLeft_ ? IcyState::Meta : IcyState::Audio;
            if (!icyLeft_) icyLeft_ = metaint_;
            break;
        case IcyState::Meta:
            used = std::min(n, static_cast<size_t>(icyLeft_));
            meta_.append(p, used);
            icyLeft_ -= static_cast<long>(used);
            if (icyLeft_ == 0) {
                metaBlock();
                icy_ = IcyState::Audio;
                icyLeft_ = metaint_;
            }
            break;
        }
        p += used;
        n -= used;
    }
}

// Each call appends under its own short lock, so read() can run between the pieces of one chunk.
void HttpSource::take(const char* p, size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.insert(queue_.end(), p, p + n);
}

// The listener is called on the download thread, outside mutex_.
void HttpSource::metaBlock() {
    std::string title;
    if (listener_ && streamTitle(meta_, title)) listener_->onStreamTitle(title);
}

// Example: in "StreamTitle='It's';" the title ends at "';", which gives "It's". For
// "StreamTitle='abc" followed by zero bytes, the last quote is the opening one and lies before
// begin, so the title ends at the padding, which gives "abc". With neither, it runs to the end of
// the block.
bool streamTitle(const std::string& meta, std::string& title) {
    const std::string key = "StreamTitle='";
    size_t begin = meta.find(key);
    if (begin == std::string::npos) return false;
    begin += key.size();
    size_t end = meta.find("';", begin);
    if (end == std::string::npos) end = meta.find_last_of('\'');
    if (end == std::string::npos || end < begin) end = meta.find('\0', begin);
    if (end == std::string::npos) end = meta.size();
    title = meta.substr(begin, end - begin);
    return true;
}

}  // namespace sa
