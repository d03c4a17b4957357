// Font matching through fontconfig, glyphs through FreeType, and line layout.
#include "drawing/font_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SYNTHESIS_H
#include FT_MODULE_H
#include FT_SYSTEM_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <pthread.h>

#include <platform/testing.h>

#include "kernel/utf.h"

namespace fonts {
namespace {

constexpr int kDefaultEm = 12;
// Larger requests are held to this, which keeps every size computation small.
constexpr int kMaxEm = 1024;

// Weights from semi-bold (600) up are bold, and a file below it is emboldened for them.
constexpr int kBoldWeight = 600;

// Face names and sizes come from skins and other outside input, so every cache is bounded:
// matches and closed faces are forgotten least recently used first, and a face's glyphs are
// dropped together once they would take more than this.
constexpr size_t kMatchLimit = 64;
constexpr size_t kRecentFaceLimit = 16;
constexpr size_t kGlyphBytesLimit = 4 << 20;
// What a cached glyph costs beyond its coverage, roughly: its record and its map node.
constexpr size_t kGlyphOverhead = 128;

struct Match {
  std::string file;
  int index = 0;
  std::string family;
};

using MatchKey = std::tuple<std::u16string, int, bool>;          // face name, weight, italic
using FaceKey = std::tuple<std::string, int, bool, bool, LONG>;  // file, index, bold, italic, height

std::atomic<size_t> open_faces{0};

}  // namespace

class Face {
 public:
  Face() { ++open_faces; }
  ~Face() {
    if (ft) FT_Done_Face(ft);
    --open_faces;
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  FaceKey key;
  FT_Face ft = nullptr;  // null: no usable font file
  Metrics metrics;
  std::string family;
  std::string file;
  bool embolden = false;
  bool oblique = false;
  std::map<uint32_t, std::shared_ptr<const Glyph>> glyphs;  // by code point
  size_t glyph_bytes = 0;
};

namespace {

// FreeType faces are not safe to use from two threads at once, and the caches are shared.
// Fork takes the lock so that a child never starts with it held by a thread it does not have.
std::mutex& engine_lock() {
  static auto* m = [] {
    auto* lock = new std::mutex;
    pthread_atfork([] { engine_lock().lock(); }, [] { engine_lock().unlock(); }, [] { engine_lock().unlock(); });
    return lock;
  }();
  return *m;
}

void* ft_alloc(FT_Memory, long size) { return std::malloc(static_cast<size_t>(size)); }
void ft_free(FT_Memory, void* block) { std::free(block); }
void* ft_realloc(FT_Memory, long, long size, void* block) { return std::realloc(block, static_cast<size_t>(size)); }
FT_MemoryRec_ ft_memory{nullptr, ft_alloc, ft_free, ft_realloc};

// Built by hand rather than by FT_Init_FreeType, which would take rendering properties from the
// FREETYPE_PROPERTIES environment variable: every run renders with the library's defaults.
FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_New_Library(&ft_memory, &l) != 0) return static_cast<FT_Library>(nullptr);
    FT_Add_Default_Modules(l);
    return l;
  }();
  return lib;
}

// Matches by face name, least recently used last. Engine lock held.
struct MatchCache {
  std::list<std::pair<MatchKey, Match>> order;
  std::map<MatchKey, std::list<std::pair<MatchKey, Match>>::iterator> index;
};

MatchCache& matches() {
  static auto* m = new MatchCache;
  return *m;
}

// Every face that some font still uses, by what it was made from. A face leaves the table when
// it closes, so the table holds no more entries than there are open faces.
std::map<FaceKey, std::weak_ptr<Face>>& faces() {
  static auto* m = new std::map<FaceKey, std::weak_ptr<Face>>;
  return *m;
}

// The faces resolved last, kept open after their fonts go: a skin loaded again, or a font
// made and deleted around each use, finds its face still there. Most recent first.
std::deque<std::shared_ptr<Face>>& recent_faces() {
  static auto* m = new std::deque<std::shared_ptr<Face>>;
  return *m;
}

// The last reference to a face is never let go with the engine lock held (see resolve), so
// closing it can take the lock.
void close_face(Face* face) {
  std::lock_guard<std::mutex> guard(engine_lock());
  auto& table = faces();
  // A face made since for the same key stays.
  if (auto it = table.find(face->key); it != table.end() && it->second.expired()) table.erase(it);
  delete face;
}

std::u16string face_name(const LOGFONTW& font) {
  size_t n = 0;
  while (n < LF_FACESIZE && font.lfFaceName[n]) ++n;
  return std::u16string(font.lfFaceName, n);
}

// The stand-in's own font configuration: the files of the font packages the project depends
// on (fonts-dejavu-core and fonts-liberation, which scripts/setup installs) and nothing else,
// the generic families, and the faces that an installed family stands in for (the device's own
// by metric-compatible families). Text is drawn the same wherever those packages are installed,
// whatever other fonts the machine has: another family, a real Tahoma or Arial, or more files
// of DejaVu would otherwise be chosen before them. Any face not named here ends at sans-serif
// (see find_font). Parsing the host's whole configuration tree would also cost many times more.
constexpr const char* kFontFolders[] = {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/truetype/liberation/"};
constexpr const char* kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Italic.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-BoldItalic.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Bold.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Italic.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-BoldItalic.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-BoldItalic.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationMono-Bold.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationMono-Italic.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationMono-BoldItalic.ttf",
};

constexpr char kRules[] = R"(
  <match target="pattern"><test qual="any" name="family"><string>sans</string></test>
    <edit name="family" mode="assign" binding="same"><string>sans-serif</string></edit></match>
  <match target="pattern"><test qual="any" name="family"><string>sans serif</string></test>
    <edit name="family" mode="assign" binding="same"><string>sans-serif</string></edit></match>
  <match target="pattern"><test qual="any" name="family"><string>mono</string></test>
    <edit name="family" mode="assign" binding="same"><string>monospace</string></edit></match>
  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <alias binding="same"><family>Bitstream Vera Serif</family><accept><family>DejaVu Serif</family></accept></alias>
  <alias binding="same"><family>Bitstream Vera Sans Mono</family><accept><family>DejaVu Sans Mono</family></accept></alias>
  <alias binding="same"><family>Arial</family><accept><family>Liberation Sans</family></accept></alias>
  <alias binding="same"><family>Arial Narrow</family><accept><family>Liberation Sans Narrow</family></accept></alias>
  <alias binding="same"><family>Times New Roman</family><accept><family>Liberation Serif</family></accept></alias>
  <alias binding="same"><family>Courier New</family><accept><family>Liberation Mono</family></accept></alias>
)";

// Only the packages' folders are scanned, and of what lies in them (other packages add files
// there) only the files above are taken.
std::string configuration_text() {
  std::string text = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
  for (const char* folder : kFontFolders) text += std::string("  <dir>") + folder + "</dir>\n";
  text +=
      "  <cachedir>/var/cache/fontconfig</cachedir>\n"
      "  <cachedir prefix=\"xdg\">fontconfig</cachedir>\n"
      "  <cachedir>~/.fontconfig</cachedir>\n"
      "  <selectfont>\n    <rejectfont><glob>*</glob></rejectfont>\n    <acceptfont>\n";
  for (const char* file : kFontFiles) text += std::string("      <glob>") + file + "</glob>\n";
  text += "    </acceptfont>\n  </selectfont>";
  return text + kRules + "</fontconfig>\n";
}

// Whether the configuration holds every file above and no other: where one is missing, it
// would draw with other files than it does where the packages are installed.
bool has_files(FcConfig* config) {
  FcFontSet* set = FcConfigGetFonts(config, FcSetSystem);
  if (!set) return false;
  std::vector<bool> found(std::size(kFontFiles));
  for (int i = 0; i < set->nfont; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) return false;
    const auto* wanted = std::find_if(std::begin(kFontFiles), std::end(kFontFiles), [&](const char* name) {
      return std::strcmp(reinterpret_cast<const char*>(file), name) == 0;
    });
    if (wanted == std::end(kFontFiles)) return false;
    found[static_cast<size_t>(wanted - std::begin(kFontFiles))] = true;
  }
  return std::find(found.begin(), found.end(), false) == found.end();
}

// Fontconfig keeps its configuration until it is told to let go.
struct Fontconfig {
  bool loaded = false;
  FcConfig* own = nullptr;  // null: the host's configuration
  ~Fontconfig() {
    if (own) FcConfigDestroy(own);
    if (loaded) FcFini();
  }

  // The configuration to match with. The host's configuration is taken where the environment
  // points fontconfig at one, and where the files named above are not all installed.
  FcConfig* configuration() {
    if (loaded) return own;
    loaded = true;
    if (std::getenv("FONTCONFIG_FILE") || std::getenv("FONTCONFIG_PATH") || std::getenv("FONTCONFIG_SYSROOT"))
      return nullptr;
    FcConfig* config = FcConfigCreate();
    if (!config) return nullptr;
    const std::string text = configuration_text();
    if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(text.c_str()), FcFalse) &&
        FcConfigBuildFonts(config) && has_files(config)) {
      own = config;
    } else {
      FcConfigDestroy(config);
    }
    return own;
  }
};
Fontconfig fontconfig;

// The sans-serif family comes after the requested one, so a face that is not installed (or no
// face at all) ends there, as the device's own fonts would.
Match find_font(const std::u16string& name, int weight, bool italic) {
  Match result;
  FcConfig* config = fontconfig.configuration();
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return result;
  std::string family = utf::to_utf8(name);
  if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult status = FcResultNoMatch;
  FcPattern* found = FcFontMatch(config, pattern, &status);
  FcPatternDestroy(pattern);
  if (!found) return result;
  FcChar8* text = nullptr;
  if (FcPatternGetString(found, FC_FILE, 0, &text) == FcResultMatch) result.file = reinterpret_cast<char*>(text);
  if (FcPatternGetString(found, FC_FAMILY, 0, &text) == FcResultMatch) result.family = reinterpret_cast<char*>(text);
  int index = 0;
  if (FcPatternGetInteger(found, FC_INDEX, 0, &index) == FcResultMatch) result.index = index;
  // The match's slant, weight and embolden flag are left alone: the host's rules may already
  // describe the synthetic style they want (an oblique slant and a matrix for an upright file),
  // which this code does not apply. What to make is decided from the file itself.
  FcPatternDestroy(found);
  return result;
}

const Match& match_of(const std::u16string& name, int weight, bool italic) {
  MatchCache& cache = matches();
  MatchKey key{name, weight, italic};
  if (auto it = cache.index.find(key); it != cache.index.end()) {
    cache.order.splice(cache.order.begin(), cache.order, it->second);
    return it->second->second;
  }
  cache.order.emplace_front(key, find_font(name, weight, italic));
  cache.index.emplace(std::move(key), cache.order.begin());
  if (cache.order.size() > kMatchLimit) {
    cache.index.erase(cache.order.back().first);
    cache.order.pop_back();
  }
  return cache.order.front().second;
}

int round_div(int64_t value, int64_t divisor) { return static_cast<int>((value + divisor / 2) / divisor); }
int ceil_div(int64_t value, int64_t divisor) { return static_cast<int>((value + divisor - 1) / divisor); }

int em_for(LONG height, int64_t cell_units, int64_t em_units) {
  int64_t em = kDefaultEm;
  if (height < 0) em = -static_cast<int64_t>(height);
  if (height > 0)
    em = cell_units > 0 ? (static_cast<int64_t>(height) * em_units + cell_units / 2) / cell_units : height;
  return static_cast<int>(std::clamp<int64_t>(em, 1, kMaxEm));
}

// Whether the file itself is bold: its Windows weight class where it has one, as the device
// reads it, else its style flags.
bool file_is_bold(FT_Face ft) {
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && os2->usWeightClass >= 1 && os2->usWeightClass <= 1000)
    return os2->usWeightClass >= kBoldWeight;
  return (ft->style_flags & FT_STYLE_FLAG_BOLD) != 0;
}

// `bold` and `italic` are what the LOGFONT asks for; what the file lacks of them is made from
// its outlines. A bare system often has no italic file at all, and then the upright one comes.
std::unique_ptr<Face> open_face(const Match& match, bool bold, bool italic, LONG height) {
  auto face = std::make_unique<Face>();
  face->family = match.family;
  face->file = match.file;
  FT_Library lib = library();
  if (lib && !match.file.empty() && FT_New_Face(lib, match.file.c_str(), match.index, &face->ft) == 0) {
    if (!FT_IS_SCALABLE(face->ft) || face->ft->units_per_EM == 0) {
      FT_Done_Face(face->ft);
      face->ft = nullptr;
    }
  } else {
    face->ft = nullptr;
  }
  Metrics& m = face->metrics;
  if (!face->ft) {
    m.em = em_for(height, 5, 4);
    m.ascent = m.em;
    m.descent = ceil_div(m.em, 4);
  } else {
    FT_Face ft = face->ft;
    // Oblique files count as italic here: FreeType flags both.
    face->oblique = italic && (ft->style_flags & FT_STYLE_FLAG_ITALIC) == 0;
    face->embolden = bold && !file_is_bold(ft);
    const int64_t upem = ft->units_per_EM;
    int64_t ascent = ft->ascender, descent = -static_cast<int64_t>(ft->descender);
    // Line heights follow the font's Windows metrics where it has them, as the device's do.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
      ascent = os2->usWinAscent;
      descent = os2->usWinDescent;
    }
    ascent = std::max<int64_t>(ascent, 0);
    descent = std::max<int64_t>(descent, 0);
    m.em = em_for(height, ascent + descent, upem);
    FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(m.em));
    if (height > 0 && height <= kMaxEm && ascent + descent > 0) {
      // A cell height is kept exactly.
      m.ascent = round_div(ascent * height, ascent + descent);
      m.descent = height - m.ascent;
    } else {
      m.ascent = round_div(ascent * m.em, upem);
      m.descent = round_div(descent * m.em, upem);
    }
    m.underline_thickness = std::max(1, round_div(static_cast<int64_t>(ft->underline_thickness) * m.em, upem));
    m.underline_offset =
        round_div(-static_cast<int64_t>(ft->underline_position) * m.em, upem) - m.underline_thickness / 2;
  }
  m.height = m.ascent + m.descent;
  m.underline_offset = std::clamp(m.underline_offset, 1, std::max(1, m.descent - m.underline_thickness));
  return face;
}

std::shared_ptr<const Glyph> glyph_of(Face& face, uint32_t code) {
  auto it = face.glyphs.find(code);
  if (it != face.glyphs.end()) return it->second;
  auto g = std::make_shared<Glyph>();
  FT_Face ft = face.ft;
  if (ft && FT_Load_Glyph(ft, FT_Get_Char_Index(ft, code),
                          FT_LOAD_TARGET_LIGHT | FT_LOAD_FORCE_AUTOHINT | FT_LOAD_NO_BITMAP) == 0) {
    FT_GlyphSlot slot = ft->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      if (face.embolden) FT_GlyphSlot_Embolden(slot);
      if (face.oblique) FT_GlyphSlot_Oblique(slot);
    }
    g->advance = static_cast<int>(std::max<FT_Pos>(0, (slot->advance.x + 32) / 64));
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && FT_Render_Glyph(slot, FT_RENDER_MODE_LIGHT) == 0) {
      const FT_Bitmap& b = slot->bitmap;
      if (b.pixel_mode == FT_PIXEL_MODE_GRAY && b.width > 0 && b.rows > 0) {
        g->width = static_cast<int>(b.width);
        g->height = static_cast<int>(b.rows);
        g->left = slot->bitmap_left;
        g->top = slot->bitmap_top;
        g->coverage.resize(static_cast<size_t>(g->width) * static_cast<size_t>(g->height));
        const int levels = b.num_grays > 1 ? b.num_grays - 1 : 255;
        for (int y = 0; y < g->height; ++y) {
          const unsigned char* src = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
          uint8_t* dst = g->coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(g->width);
          if (levels == 255) {
            std::memcpy(dst, src, static_cast<size_t>(g->width));
          } else {
            for (int x = 0; x < g->width; ++x) dst[x] = static_cast<uint8_t>(src[x] * 255 / levels);
          }
        }
      }
    }
  }
  // Lines already shaped keep their glyphs: they hold them.
  const size_t bytes = g->coverage.size() + kGlyphOverhead;
  if (face.glyph_bytes + bytes > kGlyphBytesLimit) {
    face.glyphs.clear();
    face.glyph_bytes = 0;
  }
  face.glyphs.emplace(code, g);
  face.glyph_bytes += bytes;
  return g;
}

// What a LOGFONT height comes to once held to the sizes a face can have: heights beyond
// kMaxEm either way make the same face, and no height makes the default size.
LONG size_key(LONG height) {
  if (height == 0) return -kDefaultEm;
  return std::clamp<LONG>(height, -kMaxEm, kMaxEm);
}

}  // namespace

std::shared_ptr<Face> resolve(const LOGFONTW& font) {
  // Faces that fall out of the recent list are closed after the lock is let go, since closing
  // takes it.
  std::vector<std::shared_ptr<Face>> closing;
  std::lock_guard<std::mutex> guard(engine_lock());
  const int weight = font.lfWeight <= 0 ? FW_NORMAL : std::min<LONG>(font.lfWeight, 1000);
  const bool bold = weight >= kBoldWeight, italic = font.lfItalic != 0;
  const Match& match = match_of(face_name(font), weight, italic);
  const LONG height = size_key(font.lfHeight);
  FaceKey key{match.file, match.index, bold, italic, height};
  auto& table = faces();
  std::shared_ptr<Face> face;
  if (auto f = table.find(key); f != table.end()) face = f->second.lock();
  if (!face) {
    std::unique_ptr<Face> opened = open_face(match, bold, italic, height);
    opened->key = key;
    face = std::shared_ptr<Face>(opened.release(), close_face);
    table[key] = face;
  }
  auto& recent = recent_faces();
  if (auto r = std::find(recent.begin(), recent.end(), face); r != recent.end()) recent.erase(r);
  recent.push_front(face);
  if (recent.size() > kRecentFaceLimit) {
    closing.push_back(std::move(recent.back()));
    recent.pop_back();
  }
  return face;
}

const Metrics& metrics(const Face& face) { return face.metrics; }

std::string family(const Face& face) { return face.family; }

std::string file(const Face& face) { return face.file; }

bool has_character(const Face& face, uint32_t code) {
  std::lock_guard<std::mutex> guard(engine_lock());
  return face.ft && FT_Get_Char_Index(face.ft, code) != 0;
}

CacheCounts cache_counts() {
  std::lock_guard<std::mutex> guard(engine_lock());
  return CacheCounts{matches().order.size(), faces().size(), open_faces};
}

size_t cached_glyph_bytes(const Face& face) {
  std::lock_guard<std::mutex> guard(engine_lock());
  return face.glyph_bytes;
}

bool own_configuration() {
  std::lock_guard<std::mutex> guard(engine_lock());
  return fontconfig.configuration() != nullptr;
}

std::shared_ptr<Face> default_face() {
  static const std::shared_ptr<Face>* face = [] {
    LOGFONTW font{};
    font.lfHeight = -kDefaultEm;
    font.lfWeight = FW_NORMAL;
    return new std::shared_ptr<Face>(resolve(font));
  }();
  return *face;
}

LineShape shape_line(Face& face, std::u16string_view text, const std::vector<size_t>& underlined) {
  std::lock_guard<std::mutex> guard(engine_lock());
  LineShape line;
  int64_t pen = 0, ink_left = 0, ink_right = 0;
  size_t next_underlined = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    uint32_t code = text[i++];
    if (code >= 0xD800 && code < 0xDC00 && i < text.size() && text[i] >= 0xDC00 && text[i] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i] - 0xDC00u);
      ++i;
    } else if (code >= 0xD800 && code < 0xE000) {
      code = 0xFFFD;
    }
    if (code < 0x20) continue;
    std::shared_ptr<const Glyph> g = glyph_of(face, code);
    while (next_underlined < underlined.size() && underlined[next_underlined] < start) ++next_underlined;
    const int x = static_cast<int>(pen);
    if (next_underlined < underlined.size() && underlined[next_underlined] < i)
      line.underlines.emplace_back(x, x + g->advance);
    if (g->width > 0) {
      ink_left = std::min<int64_t>(ink_left, pen + g->left);
      ink_right = std::max<int64_t>(ink_right, pen + g->left + g->width);
    }
    line.glyphs.push_back(PlacedGlyph{x, std::move(g)});
    // Beyond this no line could be shown anyway; it keeps positions in range.
    pen = std::min<int64_t>(pen + line.glyphs.back().glyph->advance, INT_MAX / 4);
  }
  // Ink left of the first pen position moves the whole line right, inside its box.
  const int pad = static_cast<int>(std::min<int64_t>(-ink_left, INT_MAX / 4));
  for (PlacedGlyph& g : line.glyphs) g.x += pad;
  for (auto& u : line.underlines) {
    u.first += pad;
    u.second += pad;
  }
  line.origin = pad;
  line.advance = static_cast<int>(pen) + pad;
  line.width = static_cast<int>(std::min<int64_t>(std::max(pen, ink_right), INT_MAX / 4)) + pad;
  return line;
}

void render_line(const Face& face, const LineShape& line, bool underline, int x0, int y0, int width, int height,
                 uint8_t* buffer, int pitch) {
  const Metrics& m = face.metrics;
  for (const PlacedGlyph& p : line.glyphs) {
    const Glyph& g = *p.glyph;
    const int gx = p.x + g.left - x0, gy = m.ascent - g.top - y0;
    const int left = std::max(gx, 0), right = std::min(gx + g.width, width);
    const int top = std::max(gy, 0), bottom = std::min(gy + g.height, height);
    for (int y = top; y < bottom; ++y) {
      const uint8_t* src = g.coverage.data() + static_cast<size_t>(y - gy) * static_cast<size_t>(g.width) + (left - gx);
      uint8_t* dst = buffer + static_cast<ptrdiff_t>(y) * pitch + left;
      for (int x = 0; x < right - left; ++x) dst[x] = std::max(dst[x], src[x]);
    }
  }
  auto bar = [&](int from, int to) {
    const int left = std::max(from - x0, 0), right = std::min(to - x0, width);
    const int first = m.ascent + m.underline_offset - y0;
    for (int y = std::max(first, 0); y < std::min(first + m.underline_thickness, height); ++y)
      if (left < right)
        std::memset(buffer + static_cast<ptrdiff_t>(y) * pitch + left, 255, static_cast<size_t>(right - left));
  };
  if (underline) bar(line.origin, line.advance);
  for (const auto& u : line.underlines) bar(u.first, u.second);
}

int ink_top(const Face& face, const LineShape& line) {
  int top = 0;
  for (const PlacedGlyph& p : line.glyphs)
    if (p.glyph->width > 0 && p.glyph->height > 0) top = std::min(top, face.metrics.ascent - p.glyph->top);
  return top;
}

int Font::get_object(int size, void* buffer) const {
  if (!buffer) return sizeof(LOGFONTW);
  if (size < static_cast<int>(sizeof(LOGFONTW))) return 0;
  std::memcpy(buffer, &logfont, sizeof logfont);
  return sizeof(LOGFONTW);
}

Selected selected(HFONT font) {
  if (auto* f = gdi::lookup_object<Font>(font, gdi::GdiObject::Kind::font))
    return Selected{f->face, f->logfont.lfUnderline != 0};
  return Selected{default_face(), false};
}

}  // namespace fonts

namespace halvane_testing {

FontCacheCounts font_cache_counts() {
  const fonts::CacheCounts counts = fonts::cache_counts();
  return FontCacheCounts{counts.matches, counts.faces, counts.open_faces};
}

}  // namespace halvane_testing
