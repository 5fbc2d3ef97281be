// Encodes raw 16-bit little-endian mono PCM as Ogg Vorbis. The stream
// serial number is fixed and the comment block carries no date, so the same
// input gives the same file on every run.
//
// Usage: tune_encoder <in.raw> <out.ogg> <sample rate>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The serial number goes into every page header, so a random one would make two runs of the same
// input differ byte for byte.
constexpr int kSerial = 0x57524B48;  // fixed: the output must be reproducible
constexpr float kQuality = 0.3f;
constexpr int kBlock = 1024;

// Holds the libogg and libvorbis state for one encode and releases it on destruction; ready marks
// that the stream, DSP and block state were set up, so an early return after a failed
// vorbis_encode_init_vbr clears only the info and comment.
struct Encoder {
  ogg_stream_state os{};
  vorbis_info vi{};
  vorbis_comment vc{};
  vorbis_dsp_state vd{};
  vorbis_block vb{};
  bool ready = false;

  ~Encoder() {
    if (ready) {
      ogg_stream_clear(&os);
      vorbis_block_clear(&vb);
      vorbis_dsp_clear(&vd);
    }
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
  }
};

bool writePage(std::FILE* out, const ogg_page& page) {
  return std::fwrite(page.header, 1, page.header_len, out) == static_cast<size_t>(page.header_len) &&
         std::fwrite(page.body, 1, page.body_len, out) == static_cast<size_t>(page.body_len);
}

// Takes every block the analysis can complete, turns each into packets and writes each page that
// fills up; a partial page stays in the stream for a later call or the final flush.
bool drain(Encoder& e, std::FILE* out) {
  ogg_packet packet;
  ogg_page page;
  while (vorbis_analysis_blockout(&e.vd, &e.vb) == 1) {
    vorbis_analysis(&e.vb, nullptr);
    vorbis_bitrate_addblock(&e.vb);
    while (vorbis_bitrate_flushpacket(&e.vd, &packet)) {
      ogg_stream_packetin(&e.os, &packet);
      while (ogg_stream_pageout(&e.os, &page)) {
        if (!writePage(out, page)) return false;
      }
    }
  }
  return true;
}

bool encode(const std::vector<short>& samples, long rate, std::FILE* out) {
  Encoder e;
  vorbis_info_init(&e.vi);
  vorbis_comment_init(&e.vc);
  if (vorbis_encode_init_vbr(&e.vi, 1, rate, kQuality) != 0) return false;
  vorbis_comment_add_tag(&e.vc, "TITLE", "Wrackholm");
  vorbis_analysis_init(&e.vd, &e.vi);
  vorbis_block_init(&e.vd, &e.vb);
  ogg_stream_init(&e.os, kSerial);
  e.ready = true;

  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&e.vd, &e.vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&e.os, &header);
  ogg_stream_packetin(&e.os, &comments);
  ogg_stream_packetin(&e.os, &codebooks);
  ogg_page page;
  // Flushing forces the three header packets out onto their own pages, so the first audio packet
  // starts a new page as Ogg Vorbis requires.
  while (ogg_stream_flush(&e.os, &page)) {
    if (!writePage(out, page)) return false;
  }

  for (size_t pos = 0; pos < samples.size(); pos += kBlock) {
    // For 2500 samples the passes take 1024, 1024 and 452.
    const size_t n = std::min<size_t>(kBlock, samples.size() - pos);
    float** buffer = vorbis_analysis_buffer(&e.vd, static_cast<int>(n));
    // Scales into the range -1 to 1: -32768 gives -1.0 and 32767 gives about 0.99997.
    for (size_t i = 0; i < n; ++i) buffer[0][i] = samples[pos + i] / 32768.0f;
    vorbis_analysis_wrote(&e.vd, static_cast<int>(n));
    if (!drain(e, out)) return false;
  }
  // Writing zero samples marks the end of the stream, so the drain that follows emits the last
  // packets.
  vorbis_analysis_wrote(&e.vd, 0);
  if (!drain(e, out)) return false;
  while (ogg_stream_flush(&e.os, &page)) {
    if (!writePage(out, page)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <in.raw> <out.ogg> <sample rate>\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Two bytes per sample; an odd trailing byte is dropped, so 5 bytes give 2 samples.
  std::vector<short> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    const unsigned lo = static_cast<unsigned char>(bytes[2 * i]);
    const unsigned hi = static_cast<unsigned char>(bytes[2 * i + 1]);
    samples[i] = static_cast<short>(lo | (hi << 8));
  }
  // Text that is not a number parses as 0 and so fails the range check below.
  const long rate = std::strtol(argv[3], nullptr, 10);
  if (rate < 8000 || rate > 96000 || samples.empty()) {
    std::fprintf(stderr, "bad sample rate or empty input\n");
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  const bool ok = encode(samples, rate, out);
  // fclose is checked as well, since buffered writes can fail only when flushed at close.
  if (std::fclose(out) != 0 || !ok) {
    std::fprintf(stderr, "encoding failed\n");
    return 1;
  }
  return 0;
}
