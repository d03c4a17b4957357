/*
 * Turns a figures file into text tables that set each cost beside its limit. parse() checks each
 * line and files its value in figures_ under all its words but the last, while order_ remembers
 * which lengths, screens or formats occurred and in what order. text() walks order_ and builds the
 * same keys again to look the values up, so the key format in parse() and in the table methods
 * must stay in step. A figure that is absent leaves out its row, and a kind without lines its
 * whole table.
 */
#include "CostTables.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "UserList.h"

namespace {

// The limits. Starts: 50 M with 10 items, 60 M with 1000, and at most 20 K more per item than
// with 10; RSS: at most 4 MiB above the Today screen without items with 10 items, and 1 KiB more
// per item than with 10; a key press 2 M; leaving the program 20 M; idle within 10 % of the idle
// with 10 items; the Today screen with a background picture 60 M.
constexpr double kStartWith10 = 50e6, kStartWith1000 = 60e6, kStartPerItem = 20e3;
constexpr double kRssAddedKib = 4096, kRssPerItemKib = 1;
constexpr double kKeyPress = 2e6, kLeave = 20e6, kIdleMargin = 1.1, kWithBackground = 60e6;

// `pattern` must hold exactly one conversion for a double.
std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Two decimals below 10 million, one from there on: 2000000 shows as "2.00 M" and 52340000 as
// "52.3 M".
std::string mega(double v) { return format(v < 10e6 ? "%.2f M" : "%.1f M", v / 1e6); }
std::string kib(double v) { return format("%.1f MiB", v / 1024); }

// The widths are minimums: a longer text is shown whole and pushes the later columns to the right.
std::string line(const std::string& row, const std::string& what, const std::string& shown, const std::string& limit,
                 bool ok) {
  char text[512];
  std::snprintf(text, sizeof text, "  %-34s %-44s %12s   %-40s %s\n", row.c_str(), what.c_str(), shown.c_str(),
                limit.c_str(), ok ? "pass" : "OVER");
  return text;
}

}  // namespace

std::optional<CostTables> CostTables::read(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::optional<CostTables> tables = parse(text.str(), error);
  // The error from parse() begins with the line number, so this gives "path:line: reason".
  if (!tables) error = path + ":" + error;
  return tables;
}

std::optional<CostTables> CostTables::parse(const std::string& text, std::string& error) {
  CostTables tables;
  std::istringstream in(text);
  std::string line;
  // Blank lines are skipped but still counted, so the number in an error matches the file.
  for (int number = 1; std::getline(in, line); ++number) {
    std::istringstream words_of(line);
    std::vector<std::string> words;
    for (std::string word; words_of >> word;) words.push_back(word);
    if (words.empty()) continue;
    double value = 0;
    const std::string& last = words.back();
    const auto [end, fault] = std::from_chars(last.data(), last.data() + last.size(), value);
    // The number must fill the whole last word; "12k" is refused.
    const bool number_last = fault == std::errc() && end == last.data() + last.size();
    // Kind, name, measure and value make 4 words; a screen line has its skin as one more.
    const size_t words_of_kind = words[0] == "screen" ? 5 : 4;
    const bool kind_known = words[0] == "length" || words[0] == "plain" || words[0] == "sd" || words[0] == "screen" ||
                            words[0] == "background" || words[0] == "base";
    // The length of a list must be all digits because the tables later pass it to std::stod, which
    // throws on a word that is no number. A line of one word passes here and is refused for its
    // word count.
    const bool items_counted = words.size() < 2 || (words[0] != "length" && words[0] != "plain" && words[0] != "sd") ||
                               words[1].find_first_not_of("0123456789") == std::string::npos;
    if (!kind_known || words.size() != words_of_kind || !number_last || !items_counted) {
      error = std::to_string(number) + ": not a figure (\"length N MEASURE VALUE\", \"screen SCREEN SKIN MEASURE " +
              "VALUE\"...): " + line;
      return std::nullopt;
    }
    std::string key = words[0], what;
    // "screen S dialogs today_start 41000000" gives the key "screen S dialogs today_start" and
    // `what` "S dialogs"; "length 10 key 5" gives "length 10 key" and "10".
    for (size_t i = 1; i + 1 < words.size(); ++i) {
      key += " " + words[i];
      if (i + 2 < words.size()) what += (what.empty() ? "" : " ") + words[i];
    }
    // A figure given twice keeps its last value, while its place in the order stays that of the
    // first.
    tables.figures_[key] = value;
    std::vector<std::string>& order = tables.order_[words[0]];
    if (std::find(order.begin(), order.end(), what) == order.end()) order.push_back(what);
  }
  return tables;
}

// Null stands for a figure the file does not have; the callers use that to leave out a row or
// choose another limit.
const double* CostTables::figure(const std::string& key) const {
  const auto it = figures_.find(key);
  return it == figures_.end() ? nullptr : &it->second;
}

std::string CostTables::text() const {
  // Each heading is passed with its parenthesis still open; length_table() adds the rest of the
  // text and closes it.
  return length_table("length", std::string("Cost by list length (") + kUsersListSummary) +
         length_table("sd",
                      std::string("Cost by list length, shortcuts and documents (") + kShortcutsAndDocumentsSummary) +
         length_table("plain", std::string("Cost by list length, plain list (") + kPlainListSummary) + screen_table() +
         background_table();
}

std::string CostTables::start_row(const std::string& list, const std::string& n, const std::string& measure,
                                  const std::string& what) const {
  // The caller must have checked that this figure exists, since the pointer is not tested here.
  const double v = *figure(list + " " + n + " " + measure);
  const double* with10 = figure(list + " 10 " + measure);
  const double items = std::stod(n);
  // -1 means no limit found yet.
  double limit = -1;
  std::string text;
  if (n == "10") limit = kStartWith10, text = "50 M";
  if (n == "1000") limit = kStartWith1000, text = "60 M";
  if (n != "10" && with10) {
    // The lower of the two limits holds. With 30 M for 10 items, 1000 items may cost 30 M + 990 x
    // 20 K = 49.8 M, which is below 60 M and replaces it; with 45 M the sum is 64.8 M and 60 M
    // stays.
    const double per_item = *with10 + (items - 10) * kStartPerItem;
    if (limit < 0 || per_item < limit)
      limit = per_item, text = mega(per_item) + " (20 K per item over 10)";
    else
      text += " (and 20 K per item over 10)";
  }
  // With nothing to compare against, the figure becomes its own limit, so the row passes.
  if (limit < 0) limit = v, text = "none (no figure with 10 items)";
  return line(n + " items", what, mega(v), text, v <= limit);
}

// With 10 items (or without the figure with 10 items to go by): what the list adds to the
// Today screen without items; otherwise what each item adds to the figure with 10.
std::string CostTables::rss_row(const std::string& row, const std::string& key, const std::string& what,
                                const std::string& reference, double items) const {
  // As in start_row(), the caller has checked that the figure exists.
  const double v = *figure(key);
  const double* with10 = reference.empty() ? nullptr : figure(reference);
  if (!with10) {
    const double* base = figure("base 0 today_rss");
    if (!base) return line(row, what, kib(v), "none (no figure without items)", true);
    // With 9000 KiB without items and 12000 here, 3000 KiB are added: shown as "2.9 MiB added",
    // and within the 4096 allowed.
    const double added = v - *base;
    return line(row, what + " (" + kib(added) + " added)", kib(v), "4 MiB added", added <= kRssAddedKib);
  }
  // 12000 KiB with 10 items allow 12000 + 990 = 12990 KiB with 1000, shown as "12.7 MiB".
  const double limit = *with10 + (items - 10) * kRssPerItemKib;
  return line(row, what, kib(v), kib(limit) + " (1 KiB per item over 10)", v <= limit);
}

std::string CostTables::length_table(const std::string& list, const std::string& heading) const {
  const auto lengths = order_.find(list);
  if (lengths == order_.end()) return "";
  std::string text =
      "==== " + heading + "; Pocket PC 240 x 320, dialogs.skin; callgrind instructions, peak RSS) ====\n";
  for (const std::string& n : lengths->second) {
    // `p` ends in a blank so that the measure can be appended directly to form a key of figures_.
    const std::string p = list + " " + n + " ", row = n + " items";
    if (figure(p + "program_start")) text += start_row(list, n, "program_start", "Halvane.exe start to first paint");
    if (figure(p + "today_start")) text += start_row(list, n, "today_start", "Today screen to first frame");
    if (const double* key = figure(p + "key"))
      text += line(row, "key press on the Today item", mega(*key), "2 M", *key <= kKeyPress);
    if (const double* leave = figure(p + "leave"))
      text += line(row, "leaving Halvane.exe (saves launch.ini)", mega(*leave), "20 M", *leave <= kLeave);
    if (const double* idle = figure(p + "idle")) {
      // The row for 10 items is the reference itself, so it has none and passes; so does any other
      // length when the figure for 10 is absent. An idle of 5 M with 10 items allows 5.5 M
      // elsewhere.
      const double* with10 = n == "10" ? nullptr : figure(list + " 10 idle");
      if (!with10)
        text += line(row, "Today screen idle, per 10 s", mega(*idle), "the reference for the others", true);
      else
        text += line(row, "Today screen idle, per 10 s", mega(*idle),
                     mega(*with10 * kIdleMargin) + " (10 items + 10 %)", *idle <= *with10 * kIdleMargin);
    }
    // Left empty for 10 items, which makes rss_row() compare with the screen without items instead
    // of with the figure itself.
    const std::string with10 = n == "10" ? "" : list + " 10 ";
    const double items = std::stod(n);
    if (figure(p + "program_rss"))
      text +=
          rss_row(row, p + "program_rss", "Halvane.exe peak RSS", with10.empty() ? "" : with10 + "program_rss", items);
    if (figure(p + "today_rss"))
      text += rss_row(row, p + "today_rss", "Today screen peak RSS", with10.empty() ? "" : with10 + "today_rss", items);
  }
  return text;
}

std::string CostTables::screen_table() const {
  const auto screens = order_.find("screen");
  if (screens == order_.end()) return "";
  std::string text =
      std::string("==== Cost by screen and skin (10 items of the users' list; callgrind instructions, ") +
      "peak RSS) ====\n";
  for (const std::string& screen : screens->second) {
    // `screen` holds both the screen and its skin, joined by a blank in parse(), so this prefix
    // covers two words of the key.
    const std::string p = "screen " + screen + " ";
    if (const double* start = figure(p + "program_start"))
      text += line(screen, "Halvane.exe start to first paint", mega(*start), "50 M", *start <= kStartWith10);
    if (const double* start = figure(p + "today_start"))
      text += line(screen, "Today screen to first frame", mega(*start), "50 M", *start <= kStartWith10);
    // The empty reference selects the comparison with "base 0 today_rss"; the item count passed
    // along is then not used.
    if (figure(p + "program_rss")) text += rss_row(screen, p + "program_rss", "Halvane.exe peak RSS", "", 10);
    if (figure(p + "today_rss")) text += rss_row(screen, p + "today_rss", "Today screen peak RSS", "", 10);
  }
  return text;
}

std::string CostTables::background_table() const {
  const auto formats = order_.find("background");
  if (formats == order_.end()) return "";
  std::string text = std::string("==== Today screen with a screen-sized background picture (Pocket PC 480 x 640, ") +
                     "192 dpi, 1000 items of the users' list; callgrind instructions) ====\n";
  for (const std::string& format : formats->second) {
    // The format "none" is the run without a picture; it gets its own wording but is held to the
    // same limit.
    const std::string row = format == "none" ? "no background" : format + " background";
    if (const double* start = figure("background " + format + " today_start"))
      text += line(row, "Today screen to first frame", mega(*start), "60 M", *start <= kWithBackground);
  }
  return text;
}
