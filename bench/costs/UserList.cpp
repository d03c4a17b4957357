/*
 * Fills a device folder with a launcher list and the files that list needs. write_list picks a
 * generator, which appends Item elements to one string and writes shortcuts and documents as it
 * goes; the finished string then becomes launch.ini. All files go through write_device_file, which
 * maps the device path to the host with host_path, and a failure there travels back up as false
 * with its message. The choices depend on running counters and on the shortcuts found in the
 * folder, not on chance, so equal folders get equal lists.
 */
#include "UserList.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

enum class Slot { kShortcut, kDocument, kSetting, kGauge };

// The users' list repeats these twenty: twelve shortcuts, six documents, a settings applet and
// a gauge, the applets within the first ten.
constexpr Slot kPattern[] = {
    Slot::kGauge,    Slot::kShortcut, Slot::kDocument, Slot::kShortcut, Slot::kSetting,
    Slot::kShortcut, Slot::kDocument, Slot::kShortcut, Slot::kDocument, Slot::kShortcut,
    Slot::kShortcut, Slot::kDocument, Slot::kShortcut, Slot::kShortcut, Slot::kDocument,
    Slot::kShortcut, Slot::kShortcut, Slot::kDocument, Slot::kShortcut, Slot::kShortcut,
};

// Shortcuts of the kinds installers and users add: a name, the subfolder of Programs (or none),
// the command. Every command starts a program the device has.
struct ShortcutKind {
  const char* name;
  const char* folder;
  const char* command;
};
// Folder and name together must differ from row to row: make_shortcut compares only with the
// device's own shortcuts, so two equal rows would write the same file and list it twice.
constexpr ShortcutKind kShortcutKinds[] = {
    {"Halvane", "", R"("\Program Files\Halvane\Halvane.exe")"},
    {"Notes", "", R"("\Windows\pword.exe")"},
    {"Music", "", R"("\Windows\wmplayer.exe")"},
    {"Photos", "", R"("\Windows\pimg.exe" "\My Documents\My Pictures")"},
    {"Reader", "Office", R"("\Windows\pdfview.exe")"},
    {"Journal", "Office", R"("\Windows\pword.exe")"},
    {"News", "Internet", R"("\Windows\iexplore.exe" "http://news.example.org/")"},
    {"Weather", "Internet", R"("\Windows\iexplore.exe" "http://weather.example.org/")"},
    {"Card Files", "Accessories", R"("\Windows\fexplore.exe" "\Storage Card")"},
    {"Memory", "Accessories", R"("\Windows\ctlpnl.exe" cplmain.cpl,4)"},
    {"Alarms", "Accessories", R"("\Windows\ctlpnl.exe" cplmain.cpl,16)"},
    {"Recorder", "Accessories", R"("\Windows\wmplayer.exe")"},
};

// Documents: their folder under \My Documents (or none), a stem that a number follows, the type.
struct DocumentKind {
  const char* folder;
  const char* stem;
  const char* extension;
};
// Folder, stem and extension together must be unique here too, as next_document numbers each row
// on its own.
constexpr DocumentKind kDocumentKinds[] = {
    {"Personal", "Letter", "doc"},  {"", "Notes", "txt"},          {"My Pictures", "Photo", "jpg"},
    {"Business", "Report", "pdf"},  {"My Music", "Song", "mp3"},   {"Business", "Minutes", "rtf"},
    {"My Pictures", "Scan", "bmp"}, {"Personal", "Recipe", "txt"},
};

constexpr const char* kGauges[] = {"RAM", "Battery", "Storage", "Backlight", "ROM"};
// With one settings applet in every twenty items, these twelve ids start over after 240 items, the
// five gauges after 100.
constexpr const char* kSettings[] = {
    "Clock", "Sound",      "Owner Info", "Today", "Buttons",          "Input",
    "Menus", "Connection", "Bluetooth",  "About", "Running Programs", "Remove Programs"};

constexpr char kProgramsFolder[] = "\\Windows\\Start Menu\\Programs";

// Works character by character, so the ampersand of an entity just added is not escaped again:
// a&"b becomes a&amp;&quot;b. Single quotes can stay, because the attributes are written in double
// quotes.
std::string xml_attribute(const std::string& value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Only the value is escaped; type and key go in as they are and must be plain names.
std::string item(const char* type, const char* key, const std::string& value) {
  return std::string("<Item type=\"") + type + "\" " + key + "=\"" + xml_attribute(value) + "\"/>";
}

std::string numbered(const std::string& stem, size_t number) { return stem + " " + std::to_string(number); }

// The device's own shortcuts, by their paths under Programs ("Games\Solitaire.lnk"), in name
// order, as the add-items form lists them.
std::vector<std::string> device_shortcuts(const std::string& root) {
  std::vector<std::string> names;
  const fs::path programs = host_path(root, kProgramsFolder);
  std::error_code error;
  // A missing Programs folder sets the error and ends the loop at once, which leaves the list
  // empty, so that users_items makes all its shortcuts itself.
  for (fs::recursive_directory_iterator it(programs, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file() || it->path().extension() != ".lnk") continue;
    std::string name = fs::relative(it->path(), programs).string();
    std::replace(name.begin(), name.end(), '/', '\\');
    names.push_back(name);
  }
  // Directory iteration has no fixed order; sorting makes the list the same on each host.
  std::sort(names.begin(), names.end());
  return names;
}

// Writes the next shortcut of the kinds above that the device does not have yet, `made`
// counting those tried so far; its key in `key`.
bool make_shortcut(const std::string& root, const std::vector<std::string>& own, size_t& made, std::string& key,
                   std::string& error) {
  const ShortcutKind* kind = nullptr;
  std::string in_programs;
  do {
    kind = &kShortcutKinds[made % std::size(kShortcutKinds)];
    // The first round uses the bare names, later ones add a number from 2: made = 13 gives row 1
    // in round 1, "Notes 2.lnk". The count moves on for names already taken as well, so the loop
    // passes them and the next call does not try them again.
    const size_t round = made++ / std::size(kShortcutKinds);
    const std::string name = (round == 0 ? std::string(kind->name) : numbered(kind->name, round + 1)) + ".lnk";
    in_programs = *kind->folder ? std::string(kind->folder) + "\\" + name : name;
  } while (std::find(own.begin(), own.end(), in_programs) != own.end());
  key = std::string("%programs%\\") + in_programs;
  // A shortcut is the command's length, '#' and the command, in the system code page.
  const std::string command = kind->command;
  // The length counts the quotes inside the command: the Notes shortcut holds
  // 20#"\Windows\pword.exe".
  return write_device_file(root, std::string(kProgramsFolder) + "\\" + in_programs,
                           std::to_string(command.size()) + "#" + command, error);
}

// Numbers start at 1 and rise after each pass over the eight kinds: index 0 is Personal\Letter
// 1.doc, index 8 Personal\Letter 2.doc. A file already there under that name is overwritten.
bool next_document(const std::string& root, size_t index, std::string& key, std::string& error) {
  const DocumentKind& kind = kDocumentKinds[index % std::size(kDocumentKinds)];
  const std::string name = numbered(kind.stem, index / std::size(kDocumentKinds) + 1) + "." + kind.extension;
  const std::string in_documents = *kind.folder ? std::string(kind.folder) + "\\" + name : name;
  key = std::string("%my_documents%\\") + in_documents;
  // The launcher goes by a document's name and type, never by what it holds.
  return write_device_file(root, "\\My Documents\\" + in_documents, name + "\r\n", error);
}

// With `applets` false the settings applets' and gauges' places are passed over: `count` items
// of shortcuts and documents alone, in the users' order.
bool users_items(const std::string& root, int count, bool applets, std::string& items, std::string& error) {
  // Read once, before anything is made. Shortcuts left by an earlier list in the same folder
  // therefore count as the device's own and come in name order among them.
  const std::vector<std::string> own = device_shortcuts(root);
  size_t shortcuts = 0, made = 0, documents = 0, settings = 0, gauges = 0;
  // Here i walks the pattern while written counts the items, so passed-over places do not shorten
  // the list: ten items without applets run to i = 11, having skipped places 0 and 4. The count
  // must not be negative, as the cast would make it huge.
  for (size_t i = 0, written = 0; written < static_cast<size_t>(count); ++i) {
    const Slot slot = kPattern[i % std::size(kPattern)];
    if (!applets && (slot == Slot::kSetting || slot == Slot::kGauge)) continue;
    ++written;
    std::string key;
    switch (slot) {
      case Slot::kShortcut:
        if (shortcuts < own.size())
          key = std::string("%programs%\\") + own[shortcuts];
        else if (!make_shortcut(root, own, made, key, error))
          return false;
        ++shortcuts;
        items += item("app_pgm", "path", key);
        break;
      case Slot::kDocument:
        if (!next_document(root, documents++, key, error)) return false;
        items += item("app_doc", "path", key);
        break;
      case Slot::kSetting:
        items += item("apl_set", "id", kSettings[settings++ % std::size(kSettings)]);
        break;
      case Slot::kGauge:
        items += item("apl_ind", "id", kGauges[gauges++ % std::size(kGauges)]);
        break;
    }
  }
  return true;
}

// The notes carry the item's index, so their numbers are even: five items are RAM, Battery,
// note2.txt, Halvane.exe and note4.txt. The notes are empty files, and Halvane.exe is named but
// not written.
bool plain_items(const std::string& root, int count, std::string& items, std::string& error) {
  for (int i = 0; i < count; ++i) {
    if (i < 2) {
      items += item("apl_ind", "id", i == 0 ? "RAM" : "Battery");
    } else if (i % 2 == 0) {
      const std::string path = "\\My Documents\\Bench\\note" + std::to_string(i) + ".txt";
      if (!write_device_file(root, path, "", error)) return false;
      items += item("app_doc", "path", path);
    } else {
      items += item("app_pgm", "path", "\\Program Files\\Halvane\\Halvane.exe");
    }
  }
  return true;
}

}  // namespace

// Only the device path has its backslashes turned; root is used as given. A path without a leading
// separator gets one, so both forms lead to the same file.
std::string host_path(const std::string& root, const std::string& device_path) {
  std::string path = device_path;
  std::replace(path.begin(), path.end(), '\\', '/');
  return root + (path.starts_with("/") ? "" : "/") + path;
}

bool write_device_file(const std::string& root, const std::string& device_path, const std::string& bytes,
                       std::string& error) {
  const fs::path path = host_path(root, device_path);
  // The result can be ignored because a folder that could not be made shows up as a failed open
  // below.
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Flushing before the test brings out errors still held in the buffer, which the destructor
  // would drop silently. A failed open also ends here, since the stream stays in its failed state.
  if (out.flush()) return true;
  error = "cannot write " + path.string();
  return false;
}

bool write_list(const std::string& root, ListKind kind, int count, const std::string& background, std::string& error) {
  std::string items;
  const bool written = kind == ListKind::kPlain ? plain_items(root, count, items, error)
                                                : users_items(root, count, kind == ListKind::kUsers, items, error);
  if (!written) return false;
  // Written last, so a failure among the items' files leaves launch.ini as it was, though files
  // already made remain. The items are escaped by now; the background is escaped here, and whether
  // its file exists is not checked.
  return write_device_file(root, "\\Program Files\\Halvane\\launch.ini",
                           "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Launch><Items>" + items +
                               "</Items><Properties background=\"" + xml_attribute(background) +
                               "\" indent=\"4\" largeicon=\"false\"/></Launch>\n",
                           error);
}
