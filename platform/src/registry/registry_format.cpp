/*
 * Turns a registry tree into text and text back into a tree, and holds the name rules that both
 * directions depend on. serialize() walks the roots depth first through put_key() and put_value(),
 * which uses a readable form only for data that fits it exactly and writes hex for the rest.
 * parse() goes line by line, remembers the key of the latest section header and passes what
 * follows '=' to take_data(); a line it cannot read is counted in the report and skipped. Children
 * are stored under their folded names, so code that adds a child must make the map key with
 * fold(). An escape or type added to the writer needs its counterpart in the reader.
 */
#include "kernel/utf.h"
#include "registry/registry_tree.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

namespace registry {

namespace {

// The order is that of Tree::roots, and so of the predefined handles: 0x80000001 is index 1,
// HKEY_CURRENT_USER. The names must stay in capitals, because ascii_iequal() raises only the text
// it reads from the file.
const char* const kRootNames[kRootCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                            "HKEY_USERS"};

// Maps one UTF-16 unit to exactly one unit, so folding never changes a name's length;
// names_equal() and Key::child() rely on that. Units outside the ranges below, surrogates among
// them, fold to themselves.
char16_t fold_unit(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
  // 0xF7 is the division sign, which sits among the small letters but has no capital.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  if (c == 0x131) return u'I';
  // In these ranges the capital is the even code and its small letter the odd one after it, so
  // clearing the lowest bit gives the capital: 0x101 becomes 0x100.
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return static_cast<char16_t>(c & ~1u);
  // Here the pairs start on an odd code, so an even one is the small letter: 0x13A becomes 0x139.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1u) ? c : static_cast<char16_t>(c - 1);
  // The final sigma folds to the same capital as the ordinary one; the subtraction used for its
  // neighbours would give 0x3A2, which is no letter.
  if (c == 0x3C2) return 0x3A3;
  if (c >= 0x3B1 && c <= 0x3C9) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  return c;
}

bool is_high(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Writes exactly `digits` digits, highest first and padded with zeros: value 10 with 2 digits
// gives "0a". Higher bits that do not fit are dropped.
void put_hex(std::string& out, unsigned value, int digits) {
  static const char kHex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// The first byte carries the length and the top bits, each later byte six more bits: 0x20AC
// becomes E2 82 AC. Surrogates are not checked for here, so callers must pair or escape them
// first.
void put_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Key names hold no control characters or unpaired surrogates, so they need no escapes.
void put_name(std::string& out, std::u16string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    char16_t c = name[i];
    if (is_high(c) && i + 1 < name.size() && is_low(name[i + 1])) {
      // Each half of the pair carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600.
      put_utf8(out, 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (name[i + 1] - 0xDC00));
      ++i;
    } else {
      put_utf8(out, c);
    }
  }
}

// Line breaks have to be escaped because parse() cuts the text at '\n' before it looks at quotes,
// and it refuses lines with other control characters except a tab.
void put_quoted(std::string& out, std::u16string_view text) {
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    switch (c) {
      case u'\\':
        out += "\\\\";
        continue;
      case u'"':
        out += "\\\"";
        continue;
      case u'\n':
        out += "\\n";
        continue;
      case u'\r':
        out += "\\r";
        continue;
      case u'\t':
        out += "\\t";
        continue;
      default:
        break;
    }
    if (is_high(c) && i + 1 < text.size() && is_low(text[i + 1])) {
      put_utf8(out, 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (c < 0x20 || c == 0x7F || is_high(c) || is_low(c)) {
      out += "\\u";
      put_hex(out, c, 4);
    } else {
      put_utf8(out, c);
    }
  }
  out += '"';
}

// Reads the bytes as little-endian units, whatever the byte order of the machine. An odd last byte
// would be dropped, which is why both callers refuse odd sizes first.
std::u16string units_of(const std::vector<uint8_t>& data) {
  std::u16string units(data.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  return units;
}

// The text of an sz value when its bytes are exactly that text and one terminator.
bool as_text(const std::vector<uint8_t>& data, std::u16string& text) {
  if (data.size() < 2 || data.size() % 2) return false;
  std::u16string units = units_of(data);
  // The first zero must also be the last unit. Data without a terminator, or with text after one,
  // would come back changed from the quoted form, so it is left to the hex form.
  if (units.back() != 0 || units.find(u'\0') != units.size() - 1) return false;
  units.pop_back();
  text = std::move(units);
  return true;
}

// The strings of a multi_sz value when its bytes are "a\0b\0\0" with no empty string.
bool as_texts(const std::vector<uint8_t>& data, std::vector<std::u16string>& texts) {
  // Six bytes are the least possible: one unit of text, its terminator and the one that ends the
  // list. An empty list is therefore written as hex.
  if (data.size() < 6 || data.size() % 2) return false;
  std::u16string units = units_of(data);
  if (units[units.size() - 1] != 0 || units[units.size() - 2] != 0) return false;
  texts.clear();
  size_t start = 0;
  // Stops at the list's own terminator. For "a\0b\0\0", five units, start goes 0, 2, 4 and the
  // loop ends with two strings. The search always finds a zero, since the last unit is one.
  while (start < units.size() - 1) {
    size_t end = units.find(u'\0', start);
    if (end == start) return false;
    texts.push_back(units.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

// The type alone does not decide the form: a REG_DWORD of three bytes, or a string with an odd
// size, is written as hex(type) so that its bytes survive. Empty data gives nothing after the
// colon, which take_data() reads back as empty.
void put_value(std::string& out, const Value& v) {
  if (v.name.empty())
    out += '@';
  else
    put_quoted(out, v.name);
  out += '=';
  std::u16string text;
  std::vector<std::u16string> texts;
  if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && as_text(v.data, text)) {
    out += v.type == REG_SZ ? "sz:" : "expand_sz:";
    put_quoted(out, text);
  } else if (v.type == REG_MULTI_SZ && as_texts(v.data, texts)) {
    out += "multi_sz:";
    for (size_t i = 0; i < texts.size(); ++i) {
      if (i) out += ',';
      put_quoted(out, texts[i]);
    }
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    out += "dword:";
    // The bytes are stored lowest first but written as a number: 01 00 00 00 becomes 00000001. The
    // top byte is made unsigned before the shift so that it cannot run into the sign bit of an
    // int.
    put_hex(out, v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (static_cast<unsigned>(v.data[3]) << 24), 8);
  } else {
    if (v.type == REG_BINARY) {
      out += "hex:";
    } else {
      char type[24];
      std::snprintf(type, sizeof type, "hex(%x):", static_cast<unsigned>(v.type));
      out += type;
    }
    for (size_t i = 0; i < v.data.size(); ++i) {
      if (i) out += ',';
      put_hex(out, v.data[i], 2);
    }
  }
  out += '\n';
}

// `path` is the key's own path, and is the same again on return; the recursion is as deep
// as the tree, at most max_depth.
void put_key(std::string& out, const Key& key, std::string& path, bool is_root) {
  // A key with children but no values needs no section, because open_section() creates the parents
  // of a deeper one. A key with neither must have its empty section, or it would be gone after the
  // next load.
  if (!key.values.empty() || (!is_root && key.children.empty())) {
    out += '[';
    out += path;
    out += "]\n";
    for (const Value& v : key.values) put_value(out, v);
    out += '\n';
  }
  const size_t length = path.size();
  for (const auto& [folded, child] : key.children) {
    path += '\\';
    put_name(path, child->name);
    put_key(out, *child, path, false);
    // Cuts off the child's part so that the next sibling is appended to this key's own path.
    path.resize(length);
  }
}

// Parsing ---------------------------------------------------------------------------

// Decodes one UTF-8 sequence; false for anything malformed, overlong or a surrogate.
bool take_utf8(std::string_view s, size_t& pos, uint32_t& cp) {
  bool invalid = false;
  cp = utf::decode_utf8(reinterpret_cast<const unsigned char*>(s.data()), s.size(), pos, invalid);
  return !invalid;
}

// On failure `out` holds whatever was decoded before the bad sequence, so callers must drop it.
bool decode_utf8(std::string_view s, std::u16string& out) {
  out.clear();
  size_t pos = 0;
  while (pos < s.size()) {
    uint32_t cp;
    if (!take_utf8(s, pos, cp)) return false;
    utf::append_code_point(out, cp);
  }
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads 1 to `max_digits` hex digits.
bool take_hex(std::string_view s, size_t& pos, int max_digits, uint32_t& value) {
  // Stops quietly at the first other character or at the limit. Callers that need an exact number
  // of digits compare `pos` before and after.
  value = 0;
  int n = 0;
  while (pos < s.size() && n < max_digits && hex_digit(s[pos]) >= 0) {
    value = (value << 4) | static_cast<uint32_t>(hex_digit(s[pos++]));
    ++n;
  }
  return n > 0;
}

// Expects `pos` on the opening quote and leaves it just after the closing one. On failure both
// `pos` and `out` may have moved on and mean nothing.
bool take_quoted(std::string_view s, size_t& pos, std::u16string& out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < s.size()) {
    char c = s[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c == '\\') {
      if (++pos >= s.size()) return false;
      char e = s[pos++];
      switch (e) {
        case '\\':
          out += u'\\';
          break;
        case '"':
          out += u'"';
          break;
        case 'n':
          out += u'\n';
          break;
        case 'r':
          out += u'\r';
          break;
        case 't':
          out += u'\t';
          break;
        case 'u': {
          size_t start = pos;
          uint32_t unit;
          if (!take_hex(s, pos, 4, unit) || pos - start != 4) return false;
          out += static_cast<char16_t>(unit);
          break;
        }
        default:
          return false;
      }
      continue;
    }
    uint32_t cp;
    if (!take_utf8(s, pos, cp)) return false;
    utf::append_code_point(out, cp);
  }
  return false;
}

// Adds the terminator too: "a" becomes 61 00 00 00. For a multi_sz this ends one string, and
// take_data() adds the last terminator itself.
void push_units(std::vector<uint8_t>& data, std::u16string_view text) {
  for (char16_t c : text) {
    data.push_back(static_cast<uint8_t>(c & 0xFF));
    data.push_back(static_cast<uint8_t>(c >> 8));
  }
  data.push_back(0);
  data.push_back(0);
}

// Parses `type:data` from `pos` to the end of the line; on failure `problem` says why.
bool take_data(std::string_view s, size_t pos, Value& v, const char*& problem) {
  // The first colon ends the type; later ones, as in sz:"x:y", belong to the data. On failure `v`
  // may be half filled, which does no harm because parse() uses a fresh Value for each line.
  size_t colon = s.find(':', pos);
  if (colon == std::string_view::npos) {
    problem = "value has no type";
    return false;
  }
  std::string_view type = s.substr(pos, colon - pos);
  pos = colon + 1;
  v.data.clear();
  if (type == "sz" || type == "expand_sz") {
    v.type = type == "sz" ? REG_SZ : REG_EXPAND_SZ;
    std::u16string text;
    if (!take_quoted(s, pos, text) || text.find(u'\0') != std::u16string::npos) {
      problem = "bad quoted text";
      return false;
    }
    push_units(v.data, text);
  } else if (type == "multi_sz") {
    v.type = REG_MULTI_SZ;
    for (;;) {
      std::u16string text;
      if (!take_quoted(s, pos, text) || text.empty() || text.find(u'\0') != std::u16string::npos) {
        problem = "bad quoted text";
        return false;
      }
      push_units(v.data, text);
      if (pos < s.size() && s[pos] == ',') {
        ++pos;
        continue;
      }
      break;
    }
    v.data.push_back(0);
    v.data.push_back(0);
  } else if (type == "dword") {
    v.type = REG_DWORD;
    uint32_t n;
    // Fewer than eight digits are accepted, so dword:1 is 1. A ninth digit is left unread and
    // fails the check for leftover text at the end.
    if (!take_hex(s, pos, 8, n)) {
      problem = "bad dword";
      return false;
    }
    for (int i = 0; i < 4; ++i) v.data.push_back(static_cast<uint8_t>(n >> (8 * i)));
  } else if (type == "hex" || type.starts_with("hex(")) {
    v.type = REG_BINARY;
    if (type != "hex") {
      size_t tpos = 4;
      uint32_t t;
      // Scanning starts after "hex(" and the digits must be followed by ')' as the last character:
      // in "hex(7)" tpos ends at 5 and the size is 6.
      if (!take_hex(type, tpos, 8, t) || tpos + 1 != type.size() || type[tpos] != ')') {
        problem = "bad hex type";
        return false;
      }
      v.type = t;
    }
    while (pos < s.size()) {
      size_t start = pos;
      uint32_t byte;
      if (!take_hex(s, pos, 2, byte) || pos - start != 2) {
        problem = "bad hex bytes";
        return false;
      }
      v.data.push_back(static_cast<uint8_t>(byte));
      if (pos < s.size()) {
        // A comma must be followed by another byte, so "01," is refused instead of being read as
        // one byte.
        if (s[pos] != ',' || pos + 1 == s.size()) {
          problem = "bad hex bytes";
          return false;
        }
        ++pos;
      }
    }
  } else {
    problem = "unknown value type";
    return false;
  }
  if (pos != s.size()) {
    problem = "unexpected text after the value";
    return false;
  }
  return true;
}

// Dropping '\r' at the end lets files with CRLF line ends be read. Spaces inside quoted text are
// not touched, since the quotes enclose them.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool ascii_iequal(std::string_view a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (x != b[i]) return false;
  }
  return true;
}

// The key a section header names, created with its parents; null when the header is bad.
Key* open_section(Tree& tree, std::string_view header, const char*& problem) {
  if (header.size() < 2 || header.back() != ']') {
    problem = "bad section header";
    return nullptr;
  }
  // Only the last ']' closes the header, so a key name may contain that character without an
  // escape.
  std::string_view path = header.substr(1, header.size() - 2);
  size_t sep = path.find('\\');
  std::string_view root = path.substr(0, sep);
  Key* key = nullptr;
  for (int i = 0; i < kRootCount; ++i)
    if (ascii_iequal(root, kRootNames[i])) key = &tree.roots[i];
  if (!key) {
    problem = "unknown root key in section header";
    return nullptr;
  }
  // Check every name before creating any, so that a bad header leaves nothing behind.
  std::vector<std::u16string> names;
  // Each round drops the part before the separator and takes the next name: for "HKEY_USERS\a\b"
  // the names are "a", then "b". A trailing backslash leaves an empty name, which valid_key_name()
  // refuses.
  while (sep != std::string_view::npos) {
    if (names.size() == kMaxDepth) {
      problem = "key nested too deep in section header";
      return nullptr;
    }
    path.remove_prefix(sep + 1);
    sep = path.find('\\');
    std::u16string name;
    if (!decode_utf8(path.substr(0, sep), name) || !valid_key_name(name)) {
      problem = "bad key name in section header";
      return nullptr;
    }
    names.push_back(std::move(name));
  }
  for (auto& name : names) {
    auto& slot = key->children[fold(name)];
    // A section that appears twice, or differs only in case, leads to the same key; the spelling
    // seen first is kept.
    if (!slot) {
      slot = std::make_unique<Key>();
      slot->name = name;
    }
    key = slot.get();
  }
  return key;
}

}  // namespace

// The index is not checked; it must be from 0 to kRootCount - 1.
const char* root_name(int index) { return kRootNames[index]; }

std::u16string fold(std::u16string_view name) {
  std::u16string out(name);
  for (char16_t& c : out) c = fold_unit(c);
  return out;
}

bool names_equal(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold_unit(a[i]) != fold_unit(b[i])) return false;
  return true;
}

// The limit of 255 counts UTF-16 units, so 128 characters outside the basic plane, two units each,
// are too long. The ban on backslashes and control characters is what lets put_name() write names
// without escapes.
bool valid_key_name(std::u16string_view name) {
  if (name.empty() || name.size() > 255) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char16_t c = name[i];
    if (c < 0x20 || c == 0x7F || c == u'\\') return false;
    if (is_high(c)) {
      if (i + 1 >= name.size() || !is_low(name[i + 1])) return false;
      ++i;
    } else if (is_low(c)) {
      return false;
    }
  }
  return true;
}

// An empty name finds the key's default value, the one written as '@'. The pointer leads into
// `values`, so do not use it after adding or removing one.
Value* Key::find_value(std::u16string_view value_name) {
  for (Value& v : values)
    if (names_equal(v.name, value_name)) return &v;
  return nullptr;
}

Key* Key::child(std::u16string_view child_name) {
  // Folded on the stack: every registry call walks its key's path.
  char16_t folded[256];
  if (child_name.size() > std::size(folded)) return nullptr;  // longer than any key name
  // Must fold just as fold() does, since that made the map's keys; otherwise existing children
  // would not be found.
  for (size_t i = 0; i < child_name.size(); ++i) folded[i] = fold_unit(child_name[i]);
  auto it = children.find(std::u16string_view(folded, child_name.size()));
  return it == children.end() ? nullptr : it->second.get();
}

// Only what the tree holds is written, so comments and blank lines added to the file by hand
// disappear at the next save.
std::string serialize(const Tree& tree) {
  std::string out = "; Device registry: [ROOT\\key] sections of \"name\"=type:data lines.\n\n";
  std::string path;
  for (int i = 0; i < kRootCount; ++i) {
    path = kRootNames[i];
    put_key(out, tree.roots[i], path, true);
  }
  return out;
}

// Adds to whatever `tree` and `report` already hold; load() passes fresh ones.
void parse(const std::string& text, Tree& tree, ParseReport& report) {
  std::string_view rest(text);
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  Key* current = nullptr;
  bool skipping = false;  // after a bad section header
  size_t line_number = 0;
  auto bad = [&](const char* problem) {
    // Only the first problem is described; later ones just raise the count.
    if (report.bad_lines++ == 0) {
      report.first_bad_line = line_number;
      report.first_problem = problem;
    }
  };
  while (!rest.empty()) {
    // Blank lines and comments count too, so the reported number matches what an editor shows.
    ++line_number;
    size_t end = rest.find('\n');
    std::string_view line = trim(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    bool control = false;
    for (char c : line)
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t') control = true;
    if (control) {
      bad("control character in line");
      continue;
    }
    const char* problem = nullptr;
    if (line[0] == '[') {
      current = open_section(tree, line, problem);
      // With no current key, the values under a bad header cannot land in the section before it.
      // They are passed over without being counted: a bad header with three values below it adds
      // one bad line.
      skipping = !current;
      if (!current) bad(problem);
      continue;
    }
    if (!current) {
      if (!skipping) bad("value outside a section");
      continue;
    }
    Value v;
    size_t pos = 0;
    if (line[0] == '@') {
      pos = 1;
    } else if (!take_quoted(line, pos, v.name) || v.name.empty()) {
      bad("bad value name");
      continue;
    }
    if (pos >= line.size() || line[pos] != '=') {
      bad("expected '=' after the value name");
      continue;
    }
    if (!take_data(line, pos + 1, v, problem)) {
      bad(problem);
      continue;
    }
    // When a name is repeated within a key, the last line wins, but the value keeps its first
    // position and spelling.
    if (Value* existing = current->find_value(v.name)) {
      existing->type = v.type;
      existing->data = std::move(v.data);
    } else {
      current->values.push_back(std::move(v));
    }
  }
}

}  // namespace registry
