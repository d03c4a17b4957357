// The source format: see README.md beside this file.
#include "SkinCompiler.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace skinc {
namespace {

// Turns the text of a skin source into a Skin. Each source is cut into lines of tokens, and one
// Parser walks that list with a single cursor, next_: a top-level statement takes its line, and a
// block then takes the lines after it up to its closing brace. An include splices its file's lines
// in at the cursor, so the names it defines are known to what follows. Names are resolved while
// reading, so a definition has to stand above its uses. Errors are thrown as tools::SourceError
// and end the reading; Parser::parse adds the file to them.
constexpr size_t kMaxPictures = skin_format::kMaxPictures;
constexpr size_t kMaxFonts = skin_format::kMaxFonts;
constexpr size_t kMaxResolutions = skin_format::kResolutionCount;
// The header's fields keep room for their terminator.
constexpr size_t kMaxNameUnits = skin_format::kNameUnits - 1;

// Numbers, colours and keywords are all kWord; what a word means is settled later by its place in
// the line.
enum class TokenType { kWord, kString, kOpen, kClose, kEquals };

// text is the decoded content: a string loses its quotes and has its escapes resolved. It is empty
// for a brace or an equals sign, while a kWord has at least one unit, which is why text[0] of a
// word is read without a length check.
struct Token {
  TokenType type;
  std::u16string text;
};

// Throws with an empty file name, since the helpers here know just the line; Parser::parse fills
// the file in on the way out.
[[noreturn]] void fail(int line, const std::string& message) { throw tools::SourceError{line, message, {}}; }

void append_code_point(std::u16string& out, uint32_t c) {
  // Above 0xFFFF a character takes two UTF-16 units. 0x1F600 less 0x10000 is 0xF600; its upper ten
  // bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
  if (c >= 0x10000) {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  } else {
    out += static_cast<char16_t>(c);
  }
}

// One UTF-8 sequence at `p`; advances past it.
uint32_t decode_utf8(const std::string& s, size_t& p, int line) {
  // Plain char may be signed, and a byte from 0x80 up would then come out negative in the tests
  // below.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char first = byte(p);
  int extra = first < 0x80             ? 0
              : (first & 0xE0) == 0xC0 ? 1
              : (first & 0xF0) == 0xE0 ? 2
              : (first & 0xF8) == 0xF0 ? 3
                                       : -1;
  if (extra < 0) fail(line, "invalid UTF-8");
  // Keeps the payload bits of the first byte: 0x1F, 0x0F or 0x07 for one, two or three bytes to
  // follow. C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  uint32_t c = extra == 0 ? first : first & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    if (p + i >= s.size() || (byte(p + i) & 0xC0) != 0x80) fail(line, "invalid UTF-8");
    c = (c << 6) | (byte(p + i) & 0x3F);
  }
  p += 1 + extra;
  // Four bytes can spell values up to 0x1FFFFF and three bytes can spell half of a surrogate pair;
  // neither is a character.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) fail(line, "invalid UTF-8");
  return c;
}

// '#' and '-' belong here so that a colour or a negative number comes out as one word. '/' does
// not, so a comment may follow a word without a space. is_bare() in the printer relies on this
// set: a character taken out here has to go there as well.
bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-' || c == '#' || c == '+';
}

// Expects one line without its newline, so a string cannot run over a line end. A blank line or
// one with just a comment gives no tokens.
std::vector<Token> tokenize(const std::string& line_text, int line) {
  std::vector<Token> tokens;
  size_t p = 0;
  while (p < line_text.size()) {
    const char c = line_text[p];
    // Counting the carriage return as space lets sources with CRLF line ends read the same as
    // others.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++p;
    } else if (c == '/' && p + 1 < line_text.size() && line_text[p + 1] == '/') {
      break;
    } else if (c == '{' || c == '}' || c == '=') {
      tokens.push_back({c == '{' ? TokenType::kOpen : c == '}' ? TokenType::kClose : TokenType::kEquals, {}});
      ++p;
    } else if (c == '"') {
      Token token{TokenType::kString, {}};
      ++p;
      for (;;) {
        if (p >= line_text.size()) fail(line, "string without its closing quote");
        const char d = line_text[p];
        if (d == '"') {
          ++p;
          break;
        }
        if (d == '\\') {
          if (p + 1 >= line_text.size()) fail(line, "string without its closing quote");
          const char e = line_text[p + 1];
          p += 2;
          if (e == 'n') {
            token.text += u'\n';
          } else if (e == 't') {
            token.text += u'\t';
          } else if (e == '"' || e == '\\') {
            token.text += static_cast<char16_t>(e);
          } else if (e == 'u') {
            // p is already past the 'u', so the digits are at p to p + 3. They are checked before
            // the conversion because strtoul would take a sign or leading spaces and stop early at
            // other characters. One escape makes one UTF-16 unit, so a character above 0xFFFF
            // needs two of them.
            if (p + 4 > line_text.size()) fail(line, "\\u needs four hex digits");
            const std::string hex = line_text.substr(p, 4);
            if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
              fail(line, "\\u needs four hex digits");
            token.text += static_cast<char16_t>(std::strtoul(hex.c_str(), nullptr, 16));
            p += 4;
          } else {
            fail(line, std::string("unknown escape \\") + e);
          }
          continue;
        }
        // Compared as unsigned, or the bytes of a non-ASCII character could be negative and be
        // refused here. A tab or newline inside a string has to be written as an escape.
        if (static_cast<unsigned char>(d) < 0x20) fail(line, "control character in a string");
        append_code_point(token.text, decode_utf8(line_text, p, line));
      }
      tokens.push_back(std::move(token));
    } else if (is_word_char(c)) {
      Token token{TokenType::kWord, {}};
      while (p < line_text.size() && is_word_char(line_text[p])) token.text += static_cast<char16_t>(line_text[p++]);
      tokens.push_back(std::move(token));
    } else {
      fail(line, std::string("unexpected character '") + c + "'");
    }
  }
  return tokens;
}

// For messages: a unit outside ASCII becomes '?', so the result is not fit for comparing or
// storing names.
std::string narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

bool parse_integer(const std::u16string& text, int64_t min, int64_t max, int64_t& value) {
  // Twelve characters keep v far from overflowing 64 bits and still leave room for -2147483648,
  // which has eleven. A '+' in front is refused by the digit test, a lone '-' by the test after
  // the sign.
  if (text.empty() || text.size() > 12) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == u'-') {
    negative = true;
    i = 1;
  }
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    v = v * 10 + (text[i] - u'0');
  }
  // Written even when the range test below fails, so a caller may use it just when the result is
  // true.
  value = negative ? -v : v;
  return value >= min && value <= max;
}

// The result lies within min and max, so callers that pass the limits of a narrower type can cast
// to it without losing anything.
int64_t integer_token(const Token& token, int64_t min, int64_t max, int line, const char* what) {
  int64_t value = 0;
  if (token.type != TokenType::kWord || !parse_integer(token.text, min, max, value))
    fail(line, std::string(what) + " must be an integer from " + std::to_string(min) + " to " + std::to_string(max));
  return value;
}

// #RRGGBB or #RRGGBBAA; alpha is FF when left out.
std::array<uint8_t, 4> colour_token(const Token& token, int line) {
  // A quoted token or a word without '#' leaves hex empty, which the length test below then
  // refuses.
  const std::u16string hex = token.type == TokenType::kWord && token.text[0] == u'#' ? token.text.substr(1) : u"";
  if ((hex.size() != 6 && hex.size() != 8) || !std::all_of(hex.begin(), hex.end(), [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
      }))
    fail(line, "a colour is #RRGGBB or #RRGGBBAA");
  // Alpha starts as FF and is overwritten just when a fourth pair is there: #FF8000 gives 255,
  // 128, 0, 255 and #FF800040 ends in 64.
  std::array<uint8_t, 4> colour{0, 0, 0, 0xFF};
  for (size_t i = 0; i < hex.size() / 2; ++i) {
    const std::string pair{static_cast<char>(hex[2 * i]), static_cast<char>(hex[2 * i + 1])};
    colour[i] = static_cast<uint8_t>(std::strtoul(pair.c_str(), nullptr, 16));
  }
  return colour;
}

// The name of an included file: printable ASCII, as the names of a build's files are.
std::string file_name(const std::u16string& text, int line) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x20 && c < 0x7F; }))
    fail(line, "an included file's name is printable ASCII");
  // Copying unit by unit loses nothing, because the test above let through ASCII alone.
  return std::string(text.begin(), text.end());
}

// A quoted word is never a keyword, so the value "picture" in quotes is a string and not the start
// of a picture.
bool is_keyword(const Token& token, const char16_t* word) {
  return token.type == TokenType::kWord && token.text == word;
}

// The name of a colour or picture defined at the top of a source: a letter or '_', then letters,
// digits and '_', so that it never reads as a number, a colour or a keyword of a value.
bool is_defined_name(const Token& token) {
  const auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; };
  return token.type == TokenType::kWord && letter(token.text[0]) &&
         std::all_of(token.text.begin(), token.text.end(),
                     [&](char16_t c) { return letter(c) || (c >= u'0' && c <= u'9'); }) &&
         token.text != u"picture" && token.text != u"font" && token.text != u"stretch";
}

// Reads one skin and is then spent, as parse() moves the result out. The IncludeReader is held by
// reference and must outlive the parser. lines_ grows in add_file() alone, which runs at the start
// and for an include between blocks; the references into lines_ that the block parsers hold depend
// on that.
class Parser {
 public:
  explicit Parser(const IncludeReader& include) : include_(include) {}

  Skin parse(const std::string& name, const std::string& text) {
    try {
      add_file(name, text, 0);
      while (next_ < lines_.size()) statement();
    } catch (tools::SourceError& error) {
      // file_ is the file being tokenized or the one the current statement stands in, so it fits
      // errors from both stages.
      if (error.file.empty()) error.file = skin_.files[file_];
      throw;
    }
    return std::move(skin_);
  }

 private:
  // number counts from 1 within its own file, and file goes with it because lines_ mixes the lines
  // of several files.
  struct Line {
    int number;
    int file;
    std::vector<Token> tokens;
  };

  // Includes nest no deeper than this; a file included twice is refused, so they cannot cycle.
  static constexpr int kMaxIncludeDepth = 16;

  // The file's lines go in where the reading stands, so that its statements count as written in
  // place of the include.
  void add_file(const std::string& name, const std::string& text, int depth) {
    // files and depths_ grow together, so one index serves both. file_ is set before tokenizing,
    // so that a bad character is reported against this file and not against the one that includes
    // it.
    skin_.files.push_back(name);
    depths_.push_back(depth);
    file_ = static_cast<int>(skin_.files.size()) - 1;
    std::vector<Line> lines;
    size_t start = 0;
    int line = 1;
    // With <= the text behind the last newline counts too, even when empty: "a\n" gives the line
    // "a" and an empty one, which has no tokens and is dropped. Dropped lines still raise the
    // number, so later messages stay right.
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::vector<Token> tokens = tokenize(text.substr(start, end - start), line);
      if (!tokens.empty()) lines.push_back({line, file_, std::move(tokens)});
      start = end + 1;
      ++line;
    }
    // Inserting moves the unread lines and may reallocate, so references to lines taken before
    // this call are dead after it. next_ keeps its value and now stands at the first new line, if
    // there is one.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(next_), std::make_move_iterator(lines.begin()),
                  std::make_move_iterator(lines.end()));
  }

  void statement() {
    // l and t point into lines_. They hold while a block is parsed but not past include(), so
    // nothing may use them after that branch.
    const Line& l = lines_[next_++];
    // Set for each statement, which brings back the including file once the lines of an included
    // one are used up.
    file_ = l.file;
    const std::vector<Token>& t = l.tokens;
    if (t.size() == 2 && is_keyword(t[0], u"header") && t[1].type == TokenType::kOpen) {
      if (header_seen_) fail(l.number, "duplicate header block");
      header_seen_ = true;
      parse_header();
    } else if (t.size() == 3 && (is_keyword(t[0], u"form") || is_keyword(t[0], u"kind")) && is_name(t[1]) &&
               t[2].type == TokenType::kOpen) {
      const bool form = t[0].text == u"form";
      // Two separate sets, so a form and a kind may share a name. The text is compared, so a name
      // in quotes and the same name without them are duplicates.
      if (!(form ? forms_ : kinds_).insert(t[1].text).second)
        fail(l.number, std::string("duplicate ") + (form ? "form" : "kind") + " \"" + narrow(t[1].text) + "\"");
      if (form) {
        Variant variant;
        start_record(variant, t[1].text, l);
        // The form is passed twice: as a Record for its properties, and as a Variant for its
        // controls and control list. A kind passes nullptr for the second, which makes parse_block
        // refuse control and auto lines.
        parse_block(variant, &variant);
        skin_.variants.push_back(std::move(variant));
      } else {
        Record kind;
        start_record(kind, t[1].text, l);
        parse_block(kind, nullptr);
        skin_.kinds.push_back(std::move(kind));
      }
    } else if (t.size() == 4 && (is_keyword(t[0], u"colour") || is_keyword(t[0], u"picture")) &&
               t[2].type == TokenType::kEquals) {
      define(l);
    } else if (t.size() == 2 && is_keyword(t[0], u"include") && t[1].type == TokenType::kString) {
      include(t[1].text, l.number);
    } else {
      fail(l.number,
           "expected \"header {\", \"form NAME {\", \"kind NAME {\", \"colour NAME = #RRGGBB\", "
           "\"picture NAME = \\\"FILE\\\"\" or \"include \\\"FILE\\\"\"");
    }
  }

  void start_record(Record& record, const std::u16string& name, const Line& l) const {
    record.name = name;
    record.file = l.file;
    record.line = l.number;
  }

  // A named colour or picture name, for the values below it (in this file or one that
  // includes it afterwards) to use by its name.
  void define(const Line& l) {
    const std::vector<Token>& t = l.tokens;
    const bool colour = t[0].text == u"colour";
    if (!is_defined_name(t[1]))
      fail(l.number, std::string("a ") + (colour ? "colour" : "picture") +
                         "'s name is a letter or '_' followed by letters, digits and '_'");
    if (colour) {
      if (!colours_.emplace(t[1].text, colour_token(t[3], l.number)).second)
        fail(l.number, "duplicate colour \"" + narrow(t[1].text) + "\"");
    } else {
      if (t[3].type != TokenType::kString) fail(l.number, "a picture is named: picture NAME = \"FILE\"");
      check_picture_name(t[3].text, l.number);
      // Colours have a map of their own, so one name may stand for both a colour and a picture.
      // Defining a picture does not add it to skin_.pictures; it gets there when a value uses it
      // or the header declares it.
      if (!picture_names_.emplace(t[1].text, t[3].text).second)
        fail(l.number, "duplicate picture name \"" + narrow(t[1].text) + "\"");
    }
  }

  void include(const std::u16string& written, int line) {
    const std::string name = file_name(written, line);
    if (!include_) fail(line, "an include needs a source read from a file");
    // The source given first has depth 0, so a file at depth 16 is still read but cannot include
    // another.
    if (depths_[file_] == kMaxIncludeDepth) fail(line, "includes nested more than 16 deep");
    std::string path;
    std::string text;
    if (!include_(skin_.files[file_], name, path, text)) fail(line, "cannot read the included \"" + name + "\"");
    // Compares the path the reader gave back, not the name as written, so two spellings that lead
    // to one path count as the same file.
    if (std::find(skin_.files.begin(), skin_.files.end(), path) != skin_.files.end())
      fail(line, "\"" + name + "\" is included twice");
    add_file(path, text, depths_[file_] + 1);
  }

  // Quotes let a name hold spaces and other characters a bare word cannot.
  static bool is_name(const Token& token) {
    return (token.type == TokenType::kWord || token.type == TokenType::kString) && !token.text.empty();
  }

  // A block ends in the file that opens it.
  const Line& take(int opened_at) {
    // Lines of an included file sit right before the rest of its includer, so without the file
    // test a block left open in the included file would go on into the includer's lines. The error
    // gives the opening line, as there may be no later one to point at.
    if (next_ >= lines_.size() || lines_[next_].file != file_) fail(opened_at, "block without its closing \"}\"");
    return lines_[next_++];
  }

  static const std::u16string& string_value(const Line& l) {
    if (l.tokens.size() != 3 || l.tokens[2].type != TokenType::kString) fail(l.number, "expected a string in quotes");
    return l.tokens[2].text;
  }

  void parse_header() {
    // statement() has already stepped past the opening line, so it is the one before next_.
    const int opened_at = lines_[next_ - 1].number;
    bool name_seen = false;
    bool devices_seen = false;
    for (;;) {
      const Line& l = take(opened_at);
      const std::vector<Token>& t = l.tokens;
      if (t.size() == 1 && t[0].type == TokenType::kClose) return;
      if (t.size() < 3 || t[0].type != TokenType::kWord || t[1].type != TokenType::kEquals)
        fail(l.number, "expected \"key = value\" in the header");
      const std::u16string& key = t[0].text;
      if (key == u"name" || key == u"devices") {
        // A flag marks the repeat rather than a non-empty value, so a second name is refused even
        // when the first was "".
        bool& seen = key == u"name" ? name_seen : devices_seen;
        if (seen) fail(l.number, "duplicate " + narrow(key));
        seen = true;
        const std::u16string& value = string_value(l);
        if (value.size() > kMaxNameUnits) fail(l.number, narrow(key) + " longer than 31 units");
        // An escape can put a zero into the text, and read_binary() takes the first zero in the
        // field as its end, so what follows would be lost.
        if (value.find(u'\0') != std::u16string::npos) fail(l.number, narrow(key) + " holds a zero unit");
        (key == u"name" ? skin_.name : skin_.devices) = value;
      } else if (key == u"resolution") {
        if (t.size() != 4) fail(l.number, "a resolution is \"width height\"");
        const int32_t w = static_cast<int32_t>(integer_token(t[2], 1, INT32_MAX, l.number, "a width"));
        const int32_t h = static_cast<int32_t>(integer_token(t[3], 1, INT32_MAX, l.number, "a height"));
        if (skin_.resolutions.size() == kMaxResolutions) fail(l.number, "more than 32 resolutions");
        skin_.resolutions.emplace_back(w, h);
      } else if (key == u"picture") {
        // Declaration order sets the indexes. A header placed below a form must not declare a
        // picture the form already uses: the picture is in the pool by then and counts as a
        // duplicate.
        add_picture(string_value(l), l.number, true);
      } else if (key == u"font") {
        add_font(string_value(l), l.number, true);
      } else {
        fail(l.number, "unknown header key \"" + narrow(key) + "\"");
      }
    }
  }

  static void check_picture_name(const std::u16string& name, int line) {
    if (name.empty() || name.find(u'\0') != std::u16string::npos) fail(line, "a picture name is a non-empty text");
  }

  // The index of `entry` in a pool (the pictures or the fonts), added at the end when it is new;
  // a declaration must be new.
  static size_t add_to_pool(std::vector<std::u16string>& pool, const std::u16string& entry, size_t limit, int line,
                            bool declaration, const std::string& what) {
    auto found = std::find(pool.begin(), pool.end(), entry);
    if (found != pool.end()) {
      if (declaration) fail(line, "duplicate " + what + " \"" + narrow(entry) + "\"");
      return static_cast<size_t>(found - pool.begin());
    }
    // Tested after the search, so a full pool still serves the entries it holds.
    if (pool.size() == limit) fail(line, "more than " + std::to_string(limit) + " " + what + "s");
    pool.push_back(entry);
    return pool.size() - 1;
  }

  size_t add_picture(const std::u16string& name, int line, bool declaration) {
    check_picture_name(name, line);
    return add_to_pool(skin_.pictures, name, kMaxPictures, line, declaration, "picture");
  }

  size_t add_font(const std::u16string& text, int line, bool declaration) {
    if (text.find(u'\0') != std::u16string::npos) fail(line, "a font holds a zero unit");
    return add_to_pool(skin_.fonts, text, kMaxFonts, line, declaration, "font");
  }

  // The picture a value names: "FILE" as written, or the name of a picture defined above.
  const std::u16string& picture_of(const Token& token, int line) const {
    // parse_value lets just a string or a defined name through to here, so what is not a string
    // can be looked up as a name.
    if (token.type == TokenType::kString) return token.text;
    const auto found = picture_names_.find(token.text);
    if (found == picture_names_.end()) fail(line, "no picture \"" + narrow(token.text) + "\" is defined above");
    return found->second;
  }

  Property parse_value(const Line& l) {
    const std::vector<Token>& t = l.tokens;
    Property p;
    p.name = t[0].text;
    p.file = l.file;
    p.line = l.number;
    // The number of tokens in the value, at least 1: parse_block makes sure that there are three
    // tokens with '=' second. The tests below depend on their order; a font also has two tokens
    // and would be taken for a point if it were not tested first.
    const size_t n = t.size() - 2;
    const Token& first = t[2];
    if (n == 1 && first.type == TokenType::kString) {
      p.kind = NodeKind::kString;
      p.text = first.text;
      if (p.text.find(u'\0') != std::u16string::npos) fail(l.number, "a string holds a zero unit");
    } else if (is_keyword(first, u"picture")) {
      // Ten tokens are the keyword, the file or name, and eight coordinates in t[4] to t[11]; an
      // eleventh, in t[12], must be stretch. The count is tested first, so that t[3] exists when
      // it is looked at.
      if (!(n == 10 || n == 11) || (t[3].type != TokenType::kString && !is_defined_name(t[3])))
        fail(l.number,
             "a picture is: picture \"FILE\" or NAME, then four points \"x y\", optionally followed by stretch");
      p.kind = NodeKind::kPicture;
      // The index is stored in one byte, so kMaxPictures must not go above 256.
      p.picture = static_cast<uint8_t>(add_picture(picture_of(t[3], l.number), l.number, false));
      for (size_t i = 0; i < 8; ++i)
        p.points[i] = static_cast<uint16_t>(integer_token(t[4 + i], 0, 65535, l.number, "a picture coordinate"));
      if (n == 11) {
        if (!is_keyword(t[12], u"stretch")) fail(l.number, "expected \"stretch\" after the points");
        p.stretch = true;
      }
    } else if (is_keyword(first, u"font")) {
      if (n != 2 || t[3].type != TokenType::kString)
        fail(l.number, "a font is: font \"SIZE BOLD ITALIC UNDERLINE FACE\"");
      p.kind = NodeKind::kFont;
      p.integer = static_cast<int32_t>(add_font(t[3].text, l.number, false));
    } else if (n == 1 && first.type == TokenType::kWord && first.text[0] == u'#') {
      p.kind = NodeKind::kColor;
      p.color = colour_token(first, l.number);
    } else if (n == 1 && is_defined_name(first)) {
      const auto found = colours_.find(first.text);
      if (found == colours_.end()) fail(l.number, "no colour \"" + narrow(first.text) + "\" is defined above");
      p.kind = NodeKind::kColor;
      // The colour is copied, so the model holds no trace of its name and the printer writes it as
      // digits.
      p.color = found->second;
    } else if (n == 1) {
      // A single token that fits nothing above has to be a number, so a slip such as 12px ends
      // here with the message about integers.
      p.kind = NodeKind::kInteger;
      p.integer = static_cast<int32_t>(integer_token(first, INT32_MIN, INT32_MAX, l.number, "an integer"));
    } else if (n == 2) {
      p.kind = NodeKind::kPoint;
      p.x = static_cast<int16_t>(integer_token(t[2], -32768, 32767, l.number, "a point coordinate"));
      p.y = static_cast<int16_t>(integer_token(t[3], -32768, 32767, l.number, "a point coordinate"));
    } else {
      fail(l.number,
           "cannot tell the value's type: expected an integer, \"x y\", #colour, \"string\", picture, font or the "
           "name of a colour");
    }
    return p;
  }

  // The properties of a record; a form also holds its control list and its controls.
  void parse_block(Record& record, Variant* variant) {
    // The record must have gone through start_record(), which sets this line.
    const int opened_at = record.line;
    // Each value type has its own node array, so one name may carry a picture, a font and a
    // colour (the looks of a button state); it may not appear twice in one type.
    std::set<std::pair<NodeKind, std::u16string>> names;
    std::set<std::u16string> controls;
    std::set<std::u16string> listed;
    for (;;) {
      const Line& l = take(opened_at);
      const std::vector<Token>& t = l.tokens;
      if (t.size() == 1 && t[0].type == TokenType::kClose) return;
      // The place of '=' tells a property from the other entries: control = 5 is a property named
      // control, while in auto NAME = KIND the '=' comes third.
      if (t.size() >= 3 && is_name(t[0]) && t[1].type == TokenType::kEquals) {
        Property property = parse_value(l);
        if (!names.emplace(property.kind, t[0].text).second) {
          fail(l.number, "duplicate property \"" + narrow(t[0].text) + "\"");
        }
        record.properties.push_back(std::move(property));
      } else if (variant && t.size() == 3 && is_keyword(t[0], u"control") && is_name(t[1]) &&
                 t[2].type == TokenType::kOpen) {
        if (!controls.insert(t[1].text).second) fail(l.number, "duplicate control \"" + narrow(t[1].text) + "\"");
        Record control;
        start_record(control, t[1].text, l);
        // Goes one level deep: the control is parsed without a Variant, so a control inside it is
        // refused. The inner call takes the control's closing brace, and this loop goes on with
        // the line after it.
        parse_block(control, nullptr);
        variant->controls.push_back(std::move(control));
      } else if (variant && t.size() == 4 && is_keyword(t[0], u"auto") && is_name(t[1]) &&
                 t[2].type == TokenType::kEquals && is_name(t[3])) {
        // Kept apart from controls, so one name may have both a list entry and a control block.
        if (!listed.insert(t[1].text).second)
          fail(l.number, "duplicate control list entry \"" + narrow(t[1].text) + "\"");
        variant->control_list.push_back({t[1].text, t[3].text, l.file, l.number});
      } else {
        fail(l.number, variant ? "expected \"NAME = VALUE\", \"control NAME {\", \"auto NAME = KIND\" or \"}\""
                               : "expected \"NAME = VALUE\" or \"}\"");
      }
    }
  }

  const IncludeReader& include_;
  std::vector<Line> lines_;
  // The next unread line, as an index because it stays valid when add_file() inserts lines, which
  // an iterator would not.
  size_t next_ = 0;
  int file_ = 0;             // the file of the line being read
  std::vector<int> depths_;  // per file of skin_.files: how deep it is included
  bool header_seen_ = false;
  std::set<std::u16string> forms_;
  std::set<std::u16string> kinds_;
  std::map<std::u16string, std::array<uint8_t, 4>> colours_;
  std::map<std::u16string, std::u16string> picture_names_;
  Skin skin_;
};

}  // namespace

// The empty name is what files[0] and the errors of the text carry. With an empty IncludeReader,
// an include in the text is refused.
Skin parse_source(const std::string& text, const IncludeReader& include) { return Parser(include).parse("", text); }

Skin parse_file(const std::string& path) {
  const auto read = [](const std::string& name, std::string& text) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    // Asks the input stream, because streaming an empty file sets the fail bit on bytes; an empty
    // source is thus still read.
    return !in.bad();
  };
  const IncludeReader include = [&](const std::string& from, const std::string& name, std::string& included,
                                    std::string& text) {
    // The name is taken relative to the including file, not to the working directory:
    // "../common/a" in "skins/main" gives "common/a". Normalizing makes different spellings equal
    // for the check against a second include; it works on the text of the path alone and does not
    // follow symbolic links.
    included = (std::filesystem::path(from).parent_path() / name).lexically_normal().string();
    return read(included, text);
  };
  std::string text;
  if (!read(path, text)) throw tools::SourceError{0, "cannot read", path};
  return Parser(include).parse(path, text);
}

}  // namespace skinc
