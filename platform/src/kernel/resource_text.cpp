// Text resources: menu-bar templates and the string table. Both come from a module's file, so
// every line is checked and every count bounded; a damaged resource gives nothing at all.
#include <platform/commctrl.h>
#include <platform/user.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "kernel/resources.h"
#include "kernel/utf.h"

namespace resources {
namespace {

// Turns the text of a menu-bar template or a string table into structures, or into nothing plus a
// message that names the line and the rule it broke. Menu bars go line by line through
// MenuBarParser, which splits a line with tokens, checks its words with integer, bits and wide,
// and keeps a stack of open popups between lines. String tables are read by parse_strings, which
// needs no state beyond the ids seen so far. The two load functions find the bytes in a module,
// run the same parsers and pass on no message.
struct Failure {
  std::string message;
};

// The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
// char may have in UTF-8 text.
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// UTF-8 to UTF-16, refusing invalid sequences and texts beyond `limit` units.
std::optional<std::u16string> wide(std::string_view text, size_t limit) {
  std::u16string out;
  size_t i = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  while (i < text.size()) {
    bool invalid = false;
    uint32_t cp = utf::decode_utf8(bytes, text.size(), i, invalid);
    // decode_utf8 moves i forward. A zero character is refused as well, since it would end the
    // text early for code that reads it as a C string.
    if (invalid || cp == 0) return std::nullopt;
    utf::append_code_point(out, cp);
    // The limit counts UTF-16 units, so a character beyond U+FFFF uses two of it. Checking within
    // the loop stops an overlong text early.
    if (out.size() > limit) return std::nullopt;
  }
  return out;
}

std::optional<long> integer(std::string_view s, long min, long max) {
  long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole word must be the number: "12x" fails because end stops at the x, an empty word or
  // "+5" fails in from_chars, and a number too large for long comes back as an error, not a
  // wrapped value.
  if (ec != std::errc() || end != s.data() + s.size() || v < min || v > max) return std::nullopt;
  return v;
}

// text is a view into the line, so a token must not outlive the text being parsed. quoted tells a
// text such as "end" from the keyword end.
struct Token {
  std::string_view text;
  bool quoted = false;
};

// Words separated by blanks; a quoted text runs to the next quote on the same line.
std::optional<std::vector<Token>> tokens(std::string_view line) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    // A '#' outside quotes starts a comment that runs to the end of the line; inside quotes it is
    // part of the text.
    if (line[i] == '#') break;
    // Bounds the work on a damaged line. The longest valid line, a button, has 7 words.
    if (out.size() >= 8) return std::nullopt;
    if (line[i] == '"') {
      size_t close = line.find('"', i + 1);
      // Quotes have no escape, so a text cannot contain one.
      if (close == std::string_view::npos) return std::nullopt;
      out.push_back({line.substr(i + 1, close - i - 1), true});
      i = close + 1;
      continue;
    }
    // A word also ends at a quote or '#', without a blank between: item"Open" gives the word item
    // and the quoted text Open.
    size_t end = line.find_first_of(" \t#\"", i);
    if (end == std::string_view::npos) end = line.size();
    out.push_back({line.substr(i, end - i), false});
    i = end;
  }
  return out;
}

// "0" or names joined by '|'.
std::optional<BYTE> bits(std::string_view s, std::initializer_list<std::pair<const char*, BYTE>> names) {
  if (s == "0") return BYTE{0};
  BYTE value = 0;
  size_t start = 0;
  // The comparison is <= so that a trailing '|' is still looked at: "checked|" has size 8 and
  // leaves start at 8, which yields an empty name that matches nothing and refuses the word.
  while (start <= s.size()) {
    size_t bar = s.find('|', start);
    std::string name = lower(s.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    // Names are compared after lowering the input, so the names in the caller's list must be lower
    // case. One unknown name refuses the whole word; a repeated one changes nothing.
    auto it = std::find_if(names.begin(), names.end(), [&](const auto& n) { return name == n.first; });
    if (it == names.end()) return std::nullopt;
    value = static_cast<BYTE>(value | it->second);
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return value;
}

// Holds the state of one parse. parse() moves the result out of bar_ and does not reset the rest,
// so each text needs a new parser.
class MenuBarParser {
 public:
  std::optional<MenuBarTemplate> parse(std::string_view text, std::string* error) {
    if (text.size() > kMaxTemplateBytes) return fail(error, 0, "the template is too large");
    size_t line_no = 0, start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++line_no;
      if (auto problem = line_rule(line)) return fail(error, line_no, *problem);
      start = end + 1;
    }
    if (!open_.empty()) return fail(error, line_no, "a popup is not closed by \"end\"");
    if (bar_.buttons.empty()) return fail(error, line_no, "the bar has no buttons");
    // Checked only after the last line, because a button may refer to a popup that is written
    // further down. The position counts all top-level entries from 0: after an item and a
    // separator, the first popup is 2. A negative one means no sub-menu.
    for (const auto& b : bar_.buttons) {
      if (b.submenu < 0) continue;
      if (static_cast<size_t>(b.submenu) >= bar_.menu.size() || bar_.menu[b.submenu].type != MenuEntry::Type::popup)
        return fail(error, line_no, "a button's sub-menu is not a popup of the menu");
    }
    return std::move(bar_);
  }

 private:
  std::optional<MenuBarTemplate> fail(std::string* error, size_t line, const std::string& rule) {
    if (error) *error = "line " + std::to_string(line) + ": " + rule;
    return std::nullopt;
  }

  // The list that the next entry joins: the children of the innermost open popup, or the menu
  // itself when none is open.
  std::vector<MenuEntry>& level() { return open_.empty() ? bar_.menu : open_.back()->children; }

  // Adds an entry to the open level; pointers into the levels stay valid because an open
  // popup is always the last entry of its own level.
  std::optional<std::string> add(MenuEntry entry) {
    // Counts entries of all levels together, popups and separators included, so nesting does not
    // get round the limit.
    if (++entries_ > kMaxMenuEntries) return "the menu has too many entries";
    level().push_back(std::move(entry));
    return std::nullopt;
  }

  // Handles one line and returns the rule it breaks, or nothing when the line is good or empty.
  // Each branch checks the number of words before it uses them.
  std::optional<std::string> line_rule(std::string_view line) {
    auto t = tokens(line);
    if (!t) return "a quote is not closed, or the line has too many words";
    if (t->empty()) return std::nullopt;
    const auto& w = *t;
    if (w[0].quoted) return "a line begins with a keyword";
    std::string keyword = lower(w[0].text);
    if (keyword == "item") {
      if (w.size() < 3 || w[2].quoted == false) return "item COMMAND \"TEXT\" [grayed] [checked]";
      auto command = integer(w[1].text, 1, 0xFFFF);
      if (!command) return "a command runs from 1 to 65535";
      auto text = wide(w[2].text, kMaxText);
      if (!text) return "a text is not UTF-8 or too long";
      MenuEntry e;
      e.command = static_cast<UINT>(*command);
      e.text = std::move(*text);
      for (size_t i = 3; i < w.size(); ++i) {
        std::string flag = lower(w[i].text);
        if (w[i].quoted || (flag != "grayed" && flag != "checked")) return "an item's flags are grayed and checked";
        e.flags |= flag == "grayed" ? MF_GRAYED : MF_CHECKED;
      }
      return add(std::move(e));
    }
    if (keyword == "separator") {
      if (w.size() != 1) return "separator takes nothing";
      MenuEntry e;
      e.type = MenuEntry::Type::separator;
      return add(std::move(e));
    }
    if (keyword == "popup") {
      if (w.size() != 2 || !w[1].quoted) return "popup \"TEXT\"";
      // open_ holds the popups around this one, so at most kMaxMenuDepth can be open at once.
      if (open_.size() >= static_cast<size_t>(kMaxMenuDepth)) return "popups are nested too deeply";
      auto text = wide(w[1].text, kMaxText);
      if (!text) return "a text is not UTF-8 or too long";
      MenuEntry e;
      e.type = MenuEntry::Type::popup;
      e.text = std::move(*text);
      if (auto problem = add(std::move(e))) return problem;
      // open_ has not grown yet, so level() is still the list that the popup was just added to,
      // and back() is that popup. Pushing it makes its children the level for the lines that
      // follow.
      open_.push_back(&level().back());
      return std::nullopt;
    }
    if (keyword == "end") {
      // The test for an open popup also guards pop_back, which is undefined on an empty vector.
      if (w.size() != 1 || open_.empty()) return "end closes an open popup";
      open_.pop_back();
      return std::nullopt;
    }
    if (keyword == "button") {
      if (!open_.empty()) return "a button inside a popup";
      if (w.size() != 7) return "button IMAGE COMMAND STATE STYLE STRING SUBMENU";
      if (bar_.buttons.size() >= kMaxButtons) return "the bar has too many buttons";
      BarButton b;
      if (lower(w[1].text) == "none" && !w[1].quoted) {
        b.image = I_IMAGENONE;
      } else {
        auto image = integer(w[1].text, I_IMAGENONE, 0xFFFF);
        if (!image || w[1].quoted) return "an image is none or a number from -2 to 65535";
        b.image = static_cast<int>(*image);
      }
      // Unlike an item's command, a button's may be 0.
      auto command = integer(w[2].text, 0, 0xFFFF);
      if (!command || w[2].quoted) return "a command runs from 0 to 65535";
      b.command = static_cast<int>(*command);
      auto state = bits(w[3].text, {{"enabled", TBSTATE_ENABLED},
                                    {"checked", TBSTATE_CHECKED},
                                    {"pressed", TBSTATE_PRESSED},
                                    {"hidden", TBSTATE_HIDDEN},
                                    {"indeterminate", TBSTATE_INDETERMINATE}});
      if (!state || w[3].quoted) return "unknown state";
      b.state = *state;
      auto style = bits(w[4].text, {{"button", TBSTYLE_BUTTON},
                                    {"sep", TBSTYLE_SEP},
                                    {"check", TBSTYLE_CHECK},
                                    {"group", TBSTYLE_GROUP},
                                    {"dropdown", TBSTYLE_DROPDOWN},
                                    {"autosize", TBSTYLE_AUTOSIZE},
                                    {"no_dropdown_arrow", TBSTYLE_NO_DROPDOWN_ARROW}});
      if (!style || w[4].quoted) return "unknown style";
      b.style = *style;
      // Quoted text is tested first, so "-" in quotes is a caption of one dash, while a bare -
      // leaves both the text and the string id at their defaults.
      if (w[5].quoted) {
        auto text = wide(w[5].text, kMaxText);
        if (!text) return "a text is not UTF-8 or too long";
        b.text = std::move(*text);
      } else if (w[5].text != "-") {
        auto id = integer(w[5].text, 1, 0xFFFF);
        if (!id) return "a string is -, a number from 1 to 65535 or a quoted text";
        b.string_id = static_cast<WORD>(*id);
      }
      // Only the range is checked here; whether the position names a popup is known once the whole
      // text is read, and parse() checks it then.
      auto submenu = integer(w[6].text, -1, static_cast<long>(kMaxMenuEntries));
      if (!submenu || w[6].quoted) return "a sub-menu is -1 or the position of a popup";
      b.submenu = static_cast<int>(*submenu);
      bar_.buttons.push_back(std::move(b));
      return std::nullopt;
    }
    // At most 32 bytes of the word go into the message, so a damaged file cannot make it huge.
    return "unknown keyword \"" + std::string(w[0].text.substr(0, 32)) + "\"";
  }

  MenuBarTemplate bar_;
  // The open popups, outermost first. The pointers own nothing and point into bar_.menu, so they
  // are of no use once bar_ has been moved out.
  std::vector<MenuEntry*> open_;
  size_t entries_ = 0;
};

}  // namespace

std::optional<MenuBarTemplate> parse_menubar(std::string_view text, std::string* error) {
  return MenuBarParser().parse(text, error);
}

std::optional<MenuBarTemplate> load_menubar(HMODULE module, WORD id) {
  auto bytes = find(module, menubar, id);
  if (!bytes) return std::nullopt;
  return parse_menubar(*bytes);
}

// Reads lines of the form "ID text" and keeps the entries in the order of the file. Unlike in a
// menu bar, the text needs no quotes and runs to the end of the line.
std::optional<std::vector<StringEntry>> parse_strings(std::string_view text, std::string* error) {
  auto fail = [&](size_t line, const char* rule) -> std::optional<std::vector<StringEntry>> {
    if (error) *error = "line " + std::to_string(line) + ": " + rule;
    return std::nullopt;
  };
  if (text.size() > kMaxStringTableBytes) return fail(0, "the table is too large");
  // A UTF-8 byte order mark would otherwise stick to the first id and make it no number.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<StringEntry> out;
  // One flag for each possible WORD, so a repeated id is found without searching the entries;
  // integer keeps the index within 1 to 65535.
  std::vector<bool> seen(0x10000);
  size_t line_no = 0, start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Moved on before the line is examined, so that the continue below for blank and comment lines
    // cannot loop on the same line.
    start = end + 1;
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A '#' starts a comment only as the first character; later in the line it belongs to the
    // text.
    if (line.empty() || line[0] == '#') continue;
    size_t space = line.find(' ');
    auto id = integer(line.substr(0, space), 1, 0xFFFF);
    if (!id) return fail(line_no, "a line is \"ID text\" with an id from 1 to 65535");
    // Only the first space parts id and text: "5  hi" gives " hi" with one leading blank, and a
    // line with just "5" gives an empty text.
    auto text16 = wide(space == std::string_view::npos ? std::string_view() : line.substr(space + 1), kMaxStringText);
    if (!text16) return fail(line_no, "a text is not UTF-8 or too long");
    WORD key = static_cast<WORD>(*id);
    if (seen[key]) return fail(line_no, "an id is given twice");
    seen[key] = true;
    out.push_back({key, std::move(*text16)});
  }
  return out;
}

// Parses the whole table on each call, so one bad line makes all of its strings unavailable. An id
// that is present with no text gives an empty string, while an absent id gives nothing.
std::optional<std::u16string> load_string(HMODULE module, WORD id) {
  auto bytes = find(module, strings, kStringTableId);
  if (!bytes) return std::nullopt;
  auto table = parse_strings(*bytes);
  if (!table) return std::nullopt;
  for (auto& e : *table)
    if (e.id == id) return e.text;
  return std::nullopt;
}

}  // namespace resources
