// Our inflate against zlib and libdeflate, our PNG decoder against libpng, stb_image and libspng:
// the same input bytes, the same output (the inflated bytes; 8-bit RGBA pixels), one run. At the
// end a table gives reference time / ours per item and per group (above 1: ours is faster).
//
// The groups: "corpus", the generated pictures of every accepted format (and documents for
// inflate); "tools", files libpng's writer makes with each filter choice, level and strategy;
// "photos", large photographs in 8-bit RGB; "all", the three together; and, when the environment
// variable HALVANE_PNG_CORPUS names a directory, "dir", the PNG files found below it, also by
// format. Every reference must give our output on every item; one that does not is named on
// the standard error and left out of the table ("differs", "fails").
#include <base/codec/Inflate.h>
#include <base/codec/PngDecoder.h>
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <spng.h>
#include <zlib.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "RatioTable.h"
#include "support/LibpngReference.h"
#include "support/PngTestImages.h"
#include "support/PngToolFiles.h"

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

// Items of one kind, with the group each belongs to.
template <typename Item>
struct Group {
  std::string name;
  std::vector<Item> items;
  size_t bytes = 0;  // output of all items
  bool per_item = true;
};

uint32_t be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The zlib stream of the file's IDAT chunks; empty when a chunk runs past the end.
Bytes image_data(const Bytes& png) {
  Bytes data;
  for (size_t pos = 8; pos + 12 <= png.size();) {
    const uint32_t size = be32(&png[pos]);
    if (size > png.size() - pos - 12) return {};
    if (std::memcmp(&png[pos + 4], "IDAT", 4) == 0) data.insert(data.end(), &png[pos + 8], &png[pos + 8 + size]);
    pos += 12 + size;
  }
  return data;
}

// The size zlib inflates the stream to; 0 when the stream is bad or inflates past `limit`.
size_t inflated_size(const Bytes& data, size_t limit) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return 0;
  Bytes sink(1 << 16);
  size_t inflated = 0;
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = uInt(data.size());
  int rc = Z_OK;
  while (rc == Z_OK && inflated <= limit) {
    z.next_out = sink.data();
    z.avail_out = uInt(sink.size());
    rc = inflate(&z, Z_NO_FLUSH);
    inflated += sink.size() - z.avail_out;
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END && inflated <= limit ? inflated : 0;
}

// Text-like data: words and numbers with the repetition of a document or a log.
Bytes document(size_t size) {
  static const char* words[] = {"launcher", "item", "program",        "Today", "skin", "picture", "settings", "the",
                                "and",      "of",   "<entry name=\"", "\"/>",  "\n",   "  ",      "icon",     "window"};
  png_test::Random rnd(17);
  std::string text;
  while (text.size() < size) {
    text += words[rnd.next() % 16];
    text += rnd.next() % 4 == 0 ? std::to_string(rnd.next() % 5000) : " ";
  }
  return Bytes(text.begin(), text.begin() + size);
}

// A PNG file's format from its header, as "rgba8", "pal4", "grey1-interlaced"; empty when the
// file does not start with a PNG signature and IHDR.
std::string png_format(const Bytes& png, uint32_t* width = nullptr, uint32_t* height = nullptr) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (png.size() < 33 || std::memcmp(png.data(), kSignature, 8) != 0 || std::memcmp(&png[12], "IHDR", 4) != 0)
    return {};
  if (width) *width = be32(&png[16]);
  if (height) *height = be32(&png[20]);
  static const char* types[] = {"grey", "?", "rgb", "pal", "grey-alpha", "?", "rgba"};
  const uint8_t depth = png[24], type = png[25];
  std::string name = type < 7 ? types[type] : "?";
  name += std::to_string(depth);
  if (png[28] == 1) name += "-interlaced";
  return name;
}

struct Corpus {
  std::vector<Group<Picture>> pictures;
  std::vector<Group<Stream>> streams;

  // More than the image data of any picture of 16 megapixels inflates to.
  static constexpr size_t kMaxInflated = size_t(1) << 28;

  // Pictures go in the group, their image data in the inflate group of the same name; sizes
  // are counted here.
  void add(const std::string& group, std::vector<png_test::CorpusEntry> entries, bool per_item = true) {
    Group<Picture> g{group, {}, 0, per_item};
    Group<Stream> s{group, {}, 0, per_item};
    for (png_test::CorpusEntry& e : entries) {
      uint32_t w = 0, h = 0;
      png_format(e.png, &w, &h);
      Bytes data = image_data(e.png);
      const size_t inflated = inflated_size(data, kMaxInflated);
      s.items.push_back({e.name + " image data", std::move(data), inflated});
      g.items.push_back({e.name, std::move(e.png), size_t(w) * h * 4});
    }
    for (const Picture& p : g.items) g.bytes += p.output_size;
    for (const Stream& st : s.items) s.bytes += st.output_size;
    pictures.push_back(std::move(g));
    streams.push_back(std::move(s));
  }

  Corpus() {
    add("corpus", png_test::make_corpus());
    const Bytes doc = document(1 << 20);
    for (int level : {1, 6, 9}) {
      streams[0].items.push_back(
          {"document level " + std::to_string(level), png_test::zlib_compress(doc, level), doc.size()});
      streams[0].bytes += doc.size();
    }
    add("tools", png_test::make_tool_corpus());
    add("photos", png_test::make_photo_corpus());
  }
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

// Inflaters: each writes the whole output into a buffer of the known size.
// Like the references, ours is given memory for the whole output and writes straight into it.
class BufferSink : public InflateSink {
 public:
  BufferSink(uint8_t* out, size_t capacity) : out_(out), capacity_(capacity) {}
  bool put_byte(uint8_t) override { return false; }
  uint8_t* direct_output(size_t& capacity) override {
    capacity = capacity_;
    return out_;
  }

 private:
  uint8_t* out_;
  size_t capacity_;
};

bool ours_inflate(const Stream& s, uint8_t* out) {
  BufferSink sink(out, s.output_size);
  Status status;
  return inflate_stream(sink, s.compressed.size(), s.compressed.data(), status);
}

bool zlib_inflate(const Stream& s, uint8_t* out) {
  uLongf n = uLongf(s.output_size);
  return uncompress(out, &n, s.compressed.data(), uLong(s.compressed.size())) == Z_OK && n == s.output_size;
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
  if (size_t(decoder.output_size().x) * size_t(decoder.output_size().y) * 4 != p.output_size) return false;
  std::memcpy(out, decoder.output_pixels(), p.output_size);
  return true;
}

bool libpng_png(const Picture& p, uint8_t* out) {
  bool sized = false;
  const bool ok = libpng_decode_rgba(p.file, [&](uint32_t w, uint32_t h) {
    sized = size_t(w) * h * 4 == p.output_size;
    // libpng writes before we can refuse: a wrong size goes to a scratch buffer.
    static Bytes scratch;
    if (sized) return out;
    scratch.resize(size_t(w) * h * 4);
    return scratch.data();
  });
  return ok && sized;
}

bool stb_png(const Picture& p, uint8_t* out) {
  int w, h, n;
  stbi_uc* pixels = stbi_load_from_memory(p.file.data(), int(p.file.size()), &w, &h, &n, 4);
  if (pixels == nullptr) return false;
  const bool sized = size_t(w) * size_t(h) * 4 == p.output_size;
  if (sized) std::memcpy(out, pixels, p.output_size);
  stbi_image_free(pixels);
  return sized;
}

bool spng_png(const Picture& p, uint8_t* out) {
  spng_ctx* ctx = spng_ctx_new(0);
  if (ctx == nullptr) return false;
  size_t size = 0;
  const bool ok = spng_set_png_buffer(ctx, p.file.data(), p.file.size()) == 0 &&
                  spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0 && size == p.output_size &&
                  spng_decode_image(ctx, out, size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
  spng_ctx_free(ctx);
  return ok;
}

template <typename Item>
using Decode = bool (*)(const Item&, uint8_t*);

const std::pair<const char*, Decode<Stream>> kInflaters[] = {
    {"ours", ours_inflate}, {"zlib", zlib_inflate}, {"libdeflate", libdeflate_inflate}};
const std::pair<const char*, Decode<Picture>> kPngDecoders[] = {
    {"ours", ours_png}, {"libpng", libpng_png}, {"stb_image", stb_png}, {"libspng", spng_png}};

// Why a reference is not compared on an item ("differs", "fails"), by "reference/item".
std::map<std::string, std::string> excluded;

// Every decoder's output against ours (and ours against zlib's and libpng's, which the tests
// check): a reference that differs is named loudly and left out; ours differing from zlib or
// libpng on a generated item stops the run.
template <typename Item, size_t N>
bool outputs_agree(const char* kind, const std::pair<const char*, Decode<Item>> (&decoders)[N],
                   const Group<Item>& group) {
  bool ok = true;
  for (const Item& item : group.items) {
    Bytes ours(item.output_size + 64), theirs(item.output_size + 64);
    const bool ours_ok = decoders[0].second(item, ours.data());
    for (size_t d = 1; d < N; ++d) {
      const char* ref = decoders[d].first;
      std::fill(theirs.begin(), theirs.end(), 0);
      const bool theirs_ok = decoders[d].second(item, theirs.data());
      const bool same =
          theirs_ok && ours_ok && std::equal(ours.begin(), ours.begin() + long(item.output_size), theirs.begin());
      if (same) continue;
      const std::string what = !ours_ok ? "ours fails" : !theirs_ok ? "fails" : "differs";
      // A directory may hold thousands of odd files: the first 50 are named.
      static int named = 0;
      if (group.name != "dir" || ++named <= 50) {
        std::fprintf(stderr, "*** %s %s: %s %s on %s ***\n", kind, group.name.c_str(), ref,
                     !ours_ok     ? "decodes it, ours fails"
                     : !theirs_ok ? "fails"
                                  : "gives other output than ours",
                     item.name.c_str());
      }
      excluded[std::string(ref) + "/" + item.name] = what;
      if (d == 1 && group.name != "dir") ok = false;
    }
  }
  return ok;
}

// PNG files below the directory, at most 5,000 of them, each up to 64 MB and 16 megapixels, in
// the formats ours reads; files a decoder fails on or decodes differently are named and left out.
void add_directory(Corpus& c, const std::string& root) {
  constexpr size_t kMaxFiles = 5000, kMaxFileBytes = 64 << 20, kMaxPixels = 16 << 20;
  namespace fs = std::filesystem;
  std::vector<png_test::CorpusEntry> entries;
  std::error_code error;
  size_t skipped = 0, unread = 0;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end && entries.size() < kMaxFiles; it.increment(error)) {
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char ch) { return char(std::tolower(ch)); });
    std::error_code file_error;
    if (ext != ".png" || !it->is_regular_file(file_error)) continue;
    const auto size = it->file_size(file_error);
    if (file_error || size > kMaxFileBytes) {
      ++skipped;
      continue;
    }
    std::ifstream in(it->path(), std::ios::binary);
    Bytes file(size);
    uint32_t w = 0, h = 0;
    if (!in.read(reinterpret_cast<char*>(file.data()), std::streamsize(size)) || png_format(file, &w, &h).empty() ||
        w == 0 || h == 0 || uint64_t(w) * h > kMaxPixels) {
      ++skipped;
      continue;
    }
    // Formats the device's decoder does not read (it accepts them with an empty picture) are
    // no one's failure.
    PngDecoder decoder;
    if (decoder.decode(file.data(), file.size()) == 1 && decoder.output_size().x == 0) {
      ++unread;
      continue;
    }
    entries.push_back({it->path().string(), std::move(file)});
  }
  if (error) std::fprintf(stderr, "reading %s: %s\n", root.c_str(), error.message().c_str());

  // Every decoder on every file first: out go those one fails on or disagrees on.
  const size_t found = entries.size();
  c.add("dir", std::move(entries), false);
  Group<Picture>& pictures = c.pictures.back();
  Group<Stream>& streams = c.streams.back();
  const auto kept = excluded;
  excluded.clear();
  outputs_agree("inflate", kInflaters, streams);
  outputs_agree("png", kPngDecoders, pictures);
  std::set<std::string> bad;
  for (const auto& [key, why] : excluded) bad.insert(key.substr(key.find('/') + 1));
  excluded = kept;
  std::map<std::string, std::vector<png_test::CorpusEntry>> formats;
  std::vector<Picture> good_pictures;
  std::vector<Stream> good_streams;
  for (size_t i = 0; i < pictures.items.size(); ++i) {
    Picture& p = pictures.items[i];
    Stream& s = streams.items[i];
    if (s.output_size == 0 || bad.count(p.name) || bad.count(s.name)) continue;
    formats[png_format(p.file)].push_back({p.name, p.file});
    good_pictures.push_back(std::move(p));
    good_streams.push_back(std::move(s));
  }
  pictures.items = std::move(good_pictures);
  streams.items = std::move(good_streams);
  pictures.bytes = streams.bytes = 0;
  for (const Picture& p : pictures.items) pictures.bytes += p.output_size;
  for (const Stream& s : streams.items) streams.bytes += s.output_size;
  std::printf(
      "%s: %zu PNG files timed; left out: %zu unreadable or too large, %zu in formats ours does not "
      "read, %zu on a decoder's failure or difference\n",
      root.c_str(), pictures.items.size(), skipped, unread, found - pictures.items.size());
  // Each format also as its own group.
  for (auto& [format, files] : formats) c.add("dir " + format, std::move(files), false);
}

template <typename Item>
void run_all(benchmark::State& state, const std::vector<Item>& items, size_t total, Decode<Item> decode) {
  size_t largest = 0;
  for (const Item& item : items) largest = std::max(largest, item.output_size);
  Bytes out(largest + 64);
  for (auto _ : state) {
    for (const Item& item : items) {
      if (!decode(item, out.data())) {
        state.SkipWithError(("failed on " + item.name).c_str());
        return;
      }
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}

template <typename Item>
void run_one(benchmark::State& state, const Item& item, Decode<Item> decode) {
  Bytes out(item.output_size + 64);
  for (auto _ : state) {
    if (!decode(item, out.data())) {
      state.SkipWithError(("failed on " + item.name).c_str());
      return;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(item.output_size));
}

// Registers "kind/decoder/group" for every group and "kind/decoder/item" for the items of the
// groups timed item by item, skipping what a reference is excluded from.
template <typename Item, size_t N>
void register_all(const char* kind, const std::pair<const char*, Decode<Item>> (&decoders)[N],
                  const std::vector<Group<Item>>& groups) {
  for (const Group<Item>& g : groups) {
    if (g.items.empty()) continue;
    for (const auto& [name, fn] : decoders) {
      bool usable = true;
      for (const Item& item : g.items) usable = usable && !excluded.count(std::string(name) + "/" + item.name);
      if (!usable) continue;
      bench::with_minimum(
          benchmark::RegisterBenchmark((std::string(kind) + "/" + name + "/" + g.name).c_str(),
                                       [fn = fn, &g](benchmark::State& s) { run_all(s, g.items, g.bytes, fn); }));
    }
  }
  for (const Group<Item>& g : groups) {
    if (!g.per_item) continue;
    for (const Item& item : g.items) {
      for (const auto& [name, fn] : decoders) {
        if (excluded.count(std::string(name) + "/" + item.name)) continue;
        bench::with_minimum(
            benchmark::RegisterBenchmark((std::string(kind) + "/" + name + "/" + item.name).c_str(),
                                         [fn = fn, &item](benchmark::State& s) { run_one(s, item, fn); }));
      }
    }
  }
}

// Rows of groups, "all" (corpus, tools and photos together), then items.
template <typename Item, size_t N>
std::string table(const char* kind, const char* title, const std::pair<const char*, Decode<Item>> (&decoders)[N],
                  const std::vector<Group<Item>>& groups, const bench::MinTimeReporter& times) {
  std::vector<std::string> columns = {"ours MB/s"};
  for (size_t d = 1; d < N; ++d) columns.push_back(decoders[d].first);
  bench::RatioTable t(title, columns);
  auto time = [&](const char* decoder, const std::string& name) {
    return times.time(std::string(kind) + "/" + decoder + "/" + name);
  };
  std::string section;  // printed before its first measured item
  auto row = [&](const std::string& label, const std::vector<std::string>& names, size_t bytes, bool group) {
    double ours = 0;
    for (const std::string& n : names) ours = ours >= 0 && time("ours", n) > 0 ? ours + time("ours", n) : -1;
    if (ours <= 0) return;
    if (!section.empty()) t.section(section);
    section.clear();
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.0f", double(bytes) / ours * 1e3);
    std::vector<std::string> cells = {speed};
    for (size_t d = 1; d < N; ++d) {
      double theirs = 0;
      for (const std::string& n : names)
        theirs = theirs >= 0 && time(decoders[d].first, n) > 0 ? theirs + time(decoders[d].first, n) : -1;
      auto it = excluded.find(std::string(decoders[d].first) + "/" + label);
      cells.push_back(bench::ratio_cell(theirs, ours, !group && it != excluded.end() ? it->second : ""));
    }
    t.row(label, cells);
  };
  size_t all_bytes = 0;
  std::vector<std::string> all_names;
  for (const Group<Item>& g : groups) {
    if (g.name == "corpus" || g.name == "tools" || g.name == "photos") {
      all_names.push_back(g.name);
      all_bytes += g.bytes;
    }
  }
  row("all (corpus, tools, photos)", all_names, all_bytes, true);
  for (const Group<Item>& g : groups) {
    char label[160];
    std::snprintf(label, sizeof label, "%s (%zu, %.1f MB)", g.name.c_str(), g.items.size(), double(g.bytes) / 1e6);
    if (!g.items.empty()) row(label, {g.name}, g.bytes, true);
  }
  for (const Group<Item>& g : groups) {
    if (!g.per_item || g.items.empty()) continue;
    section = g.name + ":";
    for (const Item& item : g.items) row(item.name, {item.name}, item.output_size, false);
  }
  return t.empty() ? "" : t.text();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Corpus& c = corpus();
  bool ok = true;
  for (const auto& g : c.streams) ok = outputs_agree("inflate", kInflaters, g) && ok;
  for (const auto& g : c.pictures) ok = outputs_agree("png", kPngDecoders, g) && ok;
  if (!ok) return 1;
  if (const char* dir = std::getenv("HALVANE_PNG_CORPUS"); dir != nullptr && *dir != 0) add_directory(c, dir);
  register_all("inflate", kInflaters, c.streams);
  register_all("png", kPngDecoders, c.pictures);
  bench::MinTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string tables =
      table("inflate", "Inflate: reference time / ours (minimum CPU time; above 1: ours is faster)", kInflaters,
            c.streams, reporter) +
      "\n" +
      table("png", "PNG to 8-bit RGBA: reference time / ours (minimum CPU time; above 1: ours is faster)", kPngDecoders,
            c.pictures, reporter);
  if (tables != "\n") bench::publish(tables);
  benchmark::Shutdown();
  return 0;
}
