// Stereo float samples handed from one producer thread to the audio
// callback without locks: each side only moves its own counter.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace sa {

class Ring {
public:
    explicit Ring(size_t frames) : samples_(frames * 2), capacity_(frames) {}

    size_t capacity() const { return capacity_; }
    size_t readable() const { return written_.load() - read_.load(); }
    size_t writable() const { return capacity_ - readable(); }

    // Producer: copies as many frames as fit; returns that count.
    size_t write(const float* in, size_t frames) {
        size_t w = written_.load();
        size_t n = std::min(frames, writable());
        for (size_t i = 0; i < n; ++i) {
            size_t at = ((w + i) % capacity_) * 2;
            samples_[at] = in[i * 2];
            samples_[at + 1] = in[i * 2 + 1];
        }
        written_.store(w + n);
        return n;
    }

    // Consumer: adds up to frames frames into out; returns that count.
    size_t mixInto(float* out, size_t frames) {
        size_t r = read_.load();
        size_t n = std::min(frames, readable());
        for (size_t i = 0; i < n; ++i) {
            size_t at = ((r + i) % capacity_) * 2;
            out[i * 2] += samples_[at];
            out[i * 2 + 1] += samples_[at + 1];
        }
        read_.store(r + n);
        return n;
    }

private:
    std::vector<float> samples_;
    const size_t capacity_;
    std::atomic<size_t> read_{0};
    std::atomic<size_t> written_{0};
};

}  // namespace sa
