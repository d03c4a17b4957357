// Our inflate against zlib and libdeflate, our PNG decoder against libpng and stb_image: the
// same input bytes, the same output (the inflated bytes; 8-bit RGBA pixels), one run. At the end
// the throughput of ours divided by each reference's is printed (above 1: ours is faster).
#include <base/Inflate.h>
#include <base/PngDecoder.h>
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "LibpngReference.h"
#include "PngTestImages.h"

namespace {

using png_test::Bytes;

struct Stream {
  std::string name;
  Bytes compressed;
  size_t output_size;
};

struct Picture {
  std::string name;
  Bytes file;
  size_t output_size;
};

uint32_t be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

Bytes image_data(const Bytes& png) {
  Bytes data;
  for (size_t pos = 8; pos + 12 <= png.size();) {
    const uint32_t size = be32(&png[pos]);
    if (std::memcmp(&png[pos + 4], "IDAT", 4) == 0) data.insert(data.end(), &png[pos + 8], &png[pos + 8 + size]);
    pos += 12 + size;
  }
  return data;
}

Bytes zlib_inflate(const Bytes& compressed, size_t size) {
  Bytes out(size);
  uLongf n = uLongf(size);
  uncompress(out.data(), &n, compressed.data(), uLong(compressed.size()));
  return out;
}

// Text-like data: words and numbers with the repetition of a document or a log.
Bytes document(size_t size) {
  static const char* words[] = {"launcher", "item", "program", "Today", "skin", "picture", "settings", "the",
                                "and", "of", "<entry name=\"", "\"/>", "\n", "  ", "icon", "window"};
  png_test::Random rnd(17);
  std::string text;
  while (text.size() < size) {
    text += words[rnd.next() % 16];
    text += rnd.next() % 4 == 0 ? std::to_string(rnd.next() % 5000) : " ";
  }
  return Bytes(text.begin(), text.begin() + size);
}

struct Corpus {
  std::vector<Picture> pictures;
  std::vector<Stream> streams;
  size_t picture_bytes = 0;
  size_t stream_bytes = 0;

  Corpus() {
    for (png_test::CorpusEntry& e : png_test::make_corpus()) {
      int w = 0, h = 0, n = 0;
      stbi_info_from_memory(e.png.data(), int(e.png.size()), &w, &h, &n);
      const Bytes data = image_data(e.png);
      // The inflated size of the image data, from zlib itself.
      z_stream z{};
      inflateInit(&z);
      Bytes sink(1 << 16);
      size_t inflated = 0;
      z.next_in = const_cast<Bytef*>(data.data());
      z.avail_in = uInt(data.size());
      int rc = Z_OK;
      while (rc == Z_OK) {
        z.next_out = sink.data();
        z.avail_out = uInt(sink.size());
        rc = inflate(&z, Z_NO_FLUSH);
        inflated += sink.size() - z.avail_out;
      }
      inflateEnd(&z);
      streams.push_back({e.name + " image data", data, inflated});
      pictures.push_back({e.name, std::move(e.png), size_t(w) * h * 4});
    }
    const Bytes doc = document(1 << 20);
    for (int level : {1, 6, 9}) {
      streams.push_back({"document level " + std::to_string(level), png_test::zlib_compress(doc, level), doc.size()});
    }
    for (const Picture& p : pictures) picture_bytes += p.output_size;
    for (const Stream& s : streams) stream_bytes += s.output_size;
  }
};

const Corpus& corpus() {
  static const Corpus c;
  return c;
}

// Inflaters: each writes the whole output into a buffer of the known size.
class BufferSink : public InflateSink {
public:
  explicit BufferSink(uint8_t* out) : out_(out) {}
  bool put_byte(uint8_t byte) override {
    *out_++ = byte;
    return true;
  }
  bool put_bytes(const uint8_t* bytes, size_t count) override {
    std::memcpy(out_, bytes, count);
    out_ += count;
    return true;
  }

private:
  uint8_t* out_;
};

bool ours_inflate(const Stream& s, uint8_t* out) {
  BufferSink sink(out);
  return inflate_stream(sink, s.compressed.size(), s.compressed.data());
}

bool zlib_inflate_into(const Stream& s, uint8_t* out) {
  uLongf n = uLongf(s.output_size);
  return uncompress(out, &n, s.compressed.data(), uLong(s.compressed.size())) == Z_OK;
}

bool libdeflate_inflate(const Stream& s, uint8_t* out) {
  static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  return libdeflate_zlib_decompress(d, s.compressed.data(), s.compressed.size(), out, s.output_size, nullptr) ==
         LIBDEFLATE_SUCCESS;
}

// PNG decoders: each gives width x height x 4 bytes of 8-bit RGBA.
bool ours_png(const Picture& p, uint8_t* out) {
  PngDecoder decoder;
  if (decoder.decode(p.file.data(), p.file.size()) != 1 || decoder.output_size().x == 0) return false;
  std::memcpy(out, decoder.output_pixels(), p.output_size);
  return true;
}

bool libpng_png(const Picture& p, uint8_t* out) {
  return libpng_decode_rgba(p.file, [out](uint32_t, uint32_t) { return out; });
}

bool stb_png(const Picture& p, uint8_t* out) {
  int w, h, n;
  stbi_uc* pixels = stbi_load_from_memory(p.file.data(), int(p.file.size()), &w, &h, &n, 4);
  if (pixels == nullptr) return false;
  std::memcpy(out, pixels, p.output_size);
  stbi_image_free(pixels);
  return true;
}

template <typename Item>
void run_all(benchmark::State& state, const std::vector<Item>& items, size_t total, bool (*decode)(const Item&, uint8_t*)) {
  Bytes out(0);
  for (const Item& item : items) out.resize(std::max(out.size(), item.output_size + 64));
  for (auto _ : state) {
    for (const Item& item : items) {
      if (!decode(item, out.data())) state.SkipWithError(("failed on " + item.name).c_str());
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}

template <typename Item>
void run_one(benchmark::State& state, const Item& item, bool (*decode)(const Item&, uint8_t*)) {
  Bytes out(item.output_size + 64);
  for (auto _ : state) {
    if (!decode(item, out.data())) state.SkipWithError(("failed on " + item.name).c_str());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(item.output_size));
}

const std::pair<const char*, bool (*)(const Stream&, uint8_t*)> kInflaters[] = {
    {"ours", ours_inflate}, {"zlib", zlib_inflate_into}, {"libdeflate", libdeflate_inflate}};
const std::pair<const char*, bool (*)(const Picture&, uint8_t*)> kPngDecoders[] = {
    {"ours", ours_png}, {"libpng", libpng_png}, {"stb_image", stb_png}};

// Our output must be the references' before any time counts.
bool outputs_agree() {
  bool ok = true;
  for (const Stream& s : corpus().streams) {
    Bytes ours(s.output_size + 64);
    if (!ours_inflate(s, ours.data()) || !std::equal(ours.begin(), ours.begin() + long(s.output_size),
                                                     zlib_inflate(s.compressed, s.output_size).begin())) {
      std::fprintf(stderr, "inflate differs from zlib on %s\n", s.name.c_str());
      ok = false;
    }
  }
  for (const Picture& p : corpus().pictures) {
    Bytes ours(p.output_size), theirs(p.output_size);
    if (!ours_png(p, ours.data()) || !libpng_png(p, theirs.data()) || ours != theirs) {
      std::fprintf(stderr, "PNG decode differs from libpng on %s\n", p.name.c_str());
      ok = false;
    }
  }
  return ok;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!run.error_occurred) seconds_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Throughput of ours over each reference's, for every group measured.
  void print_ratios() const {
    std::printf("\nThroughput ratio by CPU time, ours / reference (>= 1.0: ours at least as fast)\n");
    for (const auto& [name, ours_time] : seconds_) {
      const std::string prefix = name.substr(0, name.find('/'));
      const std::string rest = name.substr(name.find('/') + 1);
      if (rest.rfind("ours/", 0) != 0) continue;
      const std::string item = rest.substr(5);
      for (const char* ref : {"zlib", "libdeflate", "libpng", "stb_image"}) {
        auto it = seconds_.find(prefix + "/" + ref + "/" + item);
        if (it != seconds_.end()) {
          std::printf("  %-8s %-40s vs %-10s %6.2f\n", prefix.c_str(), item.c_str(), ref, it->second / ours_time);
        }
      }
    }
  }

private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!outputs_agree()) return 1;
  const Corpus& c = corpus();
  for (const auto& [name, fn] : kInflaters) {
    benchmark::RegisterBenchmark((std::string("inflate/") + name + "/corpus").c_str(),
                                 [fn = fn, &c](benchmark::State& s) { run_all(s, c.streams, c.stream_bytes, fn); });
  }
  for (const auto& [name, fn] : kPngDecoders) {
    benchmark::RegisterBenchmark((std::string("png/") + name + "/corpus").c_str(),
                                 [fn = fn, &c](benchmark::State& s) { run_all(s, c.pictures, c.picture_bytes, fn); });
  }
  for (const Stream& stream : c.streams) {
    for (const auto& [name, fn] : kInflaters) {
      benchmark::RegisterBenchmark((std::string("inflate/") + name + "/" + stream.name).c_str(),
                                   [fn = fn, &stream](benchmark::State& s) { run_one(s, stream, fn); });
    }
  }
  for (const Picture& picture : c.pictures) {
    for (const auto& [name, fn] : kPngDecoders) {
      benchmark::RegisterBenchmark((std::string("png/") + name + "/" + picture.name).c_str(),
                                   [fn = fn, &picture](benchmark::State& s) { run_one(s, picture, fn); });
    }
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
