// Interleaved float samples handed from one producer thread to the audio
// callback without locks: each side only moves its own counter.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace sa {

class Ring {
public:
    Ring(size_t frames, size_t channels)
        : samples_(frames * channels), capacity_(frames), channels_(channels) {}

    size_t capacity() const { return capacity_; }
    size_t channels() const { return channels_; }
    size_t readable() const { return written_.load() - read_.load(); }
    size_t writable() const { return capacity_ - readable(); }

    // Producer: copies as many frames as fit; returns that count.
    size_t write(const float* in, size_t frames) {
        size_t w = written_.load();
        size_t n = std::min(frames, writable());
        for (size_t i = 0; i < n; ++i) {
            std::copy_n(in + i * channels_, channels_, &samples_[((w + i) % capacity_) * channels_]);
        }
        written_.store(w + n);
        return n;
    }

    // Consumer: adds up to frames frames into out; returns that count.
    size_t mixInto(float* out, size_t frames) {
        size_t r = read_.load();
        size_t n = std::min(frames, readable());
        for (size_t i = 0; i < n; ++i) {
            const float* from = &samples_[((r + i) % capacity_) * channels_];
            for (size_t c = 0; c < channels_; ++c) out[i * channels_ + c] += from[c];
        }
        read_.store(r + n);
        return n;
    }

private:
    std::vector<float> samples_;
    const size_t capacity_;
    const size_t channels_;
    std::atomic<size_t> read_{0};
    std::atomic<size_t> written_{0};
};

}  // namespace sa
