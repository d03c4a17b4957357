/*
 * Loads and saves a list of items and a few display choices as one XML document, and moves an
 * unreadable file out of the way. Reading goes through read_document and turns each node under
 * Items into an object by the caller's factory; writing builds the same layout, with each item
 * saving its own node. Logging the damage and setting the file aside are separate calls, which
 * read does not make itself.
 */
#include <launcher/LaunchFile.h>

#include <base/io/Log.h>
#include <base/io/Paths.h>
#include <platform/files.h>

#include <string>
#include <utility>

LaunchFile::LaunchFile(std::u16string path) : path_(std::move(path)) {}

// Items and choices change only when the answer is kRead; a busy file is reported at once, without
// waiting.
DocumentState LaunchFile::read(ItemFactory make_item, std::vector<std::unique_ptr<Item>>& items, Choices& choices,
                               Status& why, size_t max_items) const {
  XmlNode document;
  const DocumentState state = read_document(path_, kMaxBytes, document, why);
  if (state != DocumentState::kRead) return state;
  const XmlNode launch = xml_find_child(document, u"Launch");
  if (!launch) {
    why.fail(u"launch.ini: the root element is not Launch");
    return DocumentState::kDamaged;
  }

  std::vector<std::unique_ptr<Item>> list;
  const XmlNode children = xml_find_child(launch, u"Items");
  const int count = xml_child_count(children);
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<Item> item(make_item(xml_child_at(children, i)));
    // A node the factory makes nothing of is skipped and does not count towards max_items.
    if (!item) continue;
    // Tested after the item is made, so the log speaks only of a usable item too many: with a
    // limit of 2, a third good item is destroyed here, while exactly two pass silently.
    if (list.size() == max_items) {
      get_log()
          .write_text(u"launch.ini holds more than ")
          .write_long(static_cast<long>(max_items))
          .write_text(u" items; the rest are ignored\n");
      break;
    }
    list.push_back(std::move(item));
  }

  const XmlNode properties = xml_find_child(launch, u"Properties");
  std::u16string background;
  xml_get_string(properties, u"background", background);
  choices.background = std::move(background);
  xml_get_int(properties, u"indent", choices.indent);
  xml_get_bool(properties, u"largeicon", choices.large_icons);
  items = std::move(list);
  return DocumentState::kRead;
}

bool LaunchFile::write(std::span<const std::unique_ptr<Item>> items, const Choices& choices, uint32_t* error) const {
  const XmlNode document = xml_create();
  const XmlNode launch = xml_append_child(document, u"Launch");
  const XmlNode properties = xml_append_child(launch, u"Properties");
  xml_set_string(properties, u"background", choices.background);
  xml_set_int(properties, u"indent", choices.indent);
  xml_set_bool(properties, u"largeicon", choices.large_icons);
  const XmlNode list = xml_append_child(launch, u"Items");
  for (const std::unique_ptr<Item>& item : items) item->save(list);

  // xml_save writes a temporary file beside launch.ini and renames it over the old one, so
  // a reader, or a crash in the middle, sees the old list or the new one, never a part.
  if (!xml_save(document, path_)) {
    // Taken before the logging below, whose own system calls could replace the error code.
    const DWORD why = GetLastError();
    if (error) *error = why;
    get_log()
        .write_text(u"launch.ini could not be written: error ")
        .write_long(static_cast<long>(why))
        .write_text(u"\n");
    return false;
  }
  return true;
}

void LaunchFile::log_damaged(const Status& why) const {
  get_log()
      .write_text(u"launch.ini {")
      .write_string(path_)
      .write_text(u"} damaged: ")
      .write_text(why.rule())
      .write_text(u"\n");
}

// True also when there is no file to move; kept_as is then left as it was.
bool LaunchFile::keep_aside(std::u16string* kept_as, uint32_t* error) const {
  const std::u16string from = expand_path_macros(path_);
  if (!file_exists(from)) return true;
  DWORD why = ERROR_ALREADY_EXISTS;
  // An earlier copy may hold a list the user still wants: each goes to a name of its own.
  for (int copy = 1; copy <= kMaxCopiesAside; ++copy) {
    // The names run launch.ini.bad, launch.ini.bad2, launch.ini.bad3 for a file called launch.ini.
    std::u16string to = from + u".bad";
    if (copy > 1) {
      for (char c : std::to_string(copy)) to += static_cast<char16_t>(c);
    }
    // MoveFileW does not replace an existing file, so the move itself tests whether the name is
    // free.
    if (MoveFileW(from.c_str(), to.c_str())) {
      get_log()
          .write_text(u"launch.ini could not be read; kept as ")
          .write_string(file_name_part(to))
          .write_text(u"\n");
      if (kept_as) *kept_as = to;
      return true;
    }
    why = GetLastError();
    // Only a taken name leads to the next number; any other error ends the search and is the one
    // reported.
    if (why != ERROR_ALREADY_EXISTS) break;
  }
  if (error) *error = why;
  get_log().write_text(u"launch.ini could not be read nor kept aside as launch.ini.bad\n");
  return false;
}
