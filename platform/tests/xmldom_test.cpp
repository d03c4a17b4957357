#include <platform/xmldom.h>

#include <platform/files.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

xmldom::Node load_string(const std::string& bytes) { return xmldom::load(bytes.data(), bytes.size()); }

std::string utf16le_with_mark(const std::u16string& text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

std::u16string attribute(const xmldom::Node& node, std::u16string_view name) {
  std::u16string value = u"<missing>";
  node.get_attribute(name, value);
  return value;
}

}  // namespace

TEST(XmlDom, LoadsEachAcceptedEncoding) {
  const std::string utf8 = "<Launcher Name=\"Caf\xC3\xA9\"><Items/></Launcher>";
  const std::vector<std::string> inputs = {
      utf8,
      "\xEF\xBB\xBF" + utf8,
      utf16le_with_mark(u"<Launcher Name=\"Caf\u00E9\"><Items/></Launcher>"),
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + utf8 + "\r\n",
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    xmldom::Node doc = load_string(input);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc.type(), xmldom::NodeType::document);
    ASSERT_EQ(doc.child_count(), 1u);  // the declaration is not kept
    xmldom::Node root = doc.child_at(0);
    EXPECT_EQ(root.name(), u"Launcher");
    EXPECT_EQ(attribute(root, u"Name"), u"Caf\u00E9");
    EXPECT_EQ(root.first_child().name(), u"Items");
  }
}

// Attribute names are looked up whole, whatever their length or script: short ASCII names take
// another way than the rest, and a name one character shorter or longer is another attribute.
TEST(XmlDom, AttributesAreFoundByTheirWholeName) {
  const std::string a31(31, 'a'), a32(32, 'a'), b40(40, 'b');
  const xmldom::Node doc =
      load_string("<r " + a31 + "=\"31\" " + a32 + "=\"32\" " + b40 + "=\"40\" \xC3\xA9t\xC3\xA9=\"summer\" x=\"1\"/>");
  ASSERT_TRUE(doc);
  const xmldom::Node root = doc.first_child();
  const struct {
    std::u16string name;
    std::u16string value;
  } cases[] = {
      {std::u16string(31, u'a'), u"31"},
      {std::u16string(32, u'a'), u"32"},
      {std::u16string(40, u'b'), u"40"},
      {u"\u00E9t\u00E9", u"summer"},
      {u"x", u"1"},
      {std::u16string(30, u'a'), u"<missing>"},
      {std::u16string(33, u'a'), u"<missing>"},
      {std::u16string(39, u'b'), u"<missing>"},
      {u"\u00E9t", u"<missing>"},
      {u"X", u"<missing>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    EXPECT_EQ(attribute(root, c.name), c.value);
  }
}

// The device's ANSI code page, declared by name, decodes as Windows-1252 (the bytes below are
// "Café €5 Ÿ" with one byte the code page leaves undefined, and "naïve"). Only the declaration
// names the encoding, and a byte-order mark overrides it.
TEST(XmlDom, DeclaredAnsiCodePageIsDecoded) {
  const std::string ansi =
      "<r n=\"Caf\xE9 \x80"
      "5 \x9F\x81\">na\xEFve</r>";
  const std::u16string name = u"Caf\u00E9 \u20AC5 \u0178\u0081";
  const struct {
    std::string bytes;
    std::u16string name;
    std::u16string text;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + ansi, name, u"na\u00EFve"},
      {"<?xml version='1.0' encoding='Windows-1252'?>\r\n" + ansi, name, u"na\u00EFve"},
      {"<?xml version=\"1.0\"\n  encoding = \"WINDOWS-1252\" standalone=\"yes\" ?>" + ansi, name, u"na\u00EFve"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1252\"?><r n=\"Caf\xC3\xA9\">\xE2\x82\xAC</r>",
       u"Caf\u00E9", u"\u20AC"},
      {"<r n=\"Caf\xC3\xA9\"><!-- encoding=\"windows-1252\" -->\xE2\x82\xAC</r>", u"Caf\u00E9", u"\u20AC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    xmldom::Node doc = load_string(c.bytes);
    ASSERT_TRUE(doc);
    const xmldom::Node root = doc.first_child();
    EXPECT_EQ(attribute(root, u"n"), c.name);
    EXPECT_EQ(root.child_at(root.child_count() - 1).value(), c.text);
  }
  // Saved as UTF-8, so nothing of the first file changes on its way back.
  std::string bytes;
  ASSERT_TRUE(xmldom::save(load_string(cases[0].bytes), bytes));
  EXPECT_EQ(bytes,
            "<r n=\"Caf\xC3\xA9 \xE2\x82\xAC"
            "5 \xC5\xB8\xC2\x81\">na\xC3\xAFve</r>");
}

TEST(XmlDom, MalformedAndTruncatedInputFails) {
  const char16_t* const kOneRoot = u"XML: not exactly one root element, with nothing but comments beside it";
  const char16_t* const kRepeated = u"XML: an attribute repeated in one element";
  const std::string whole = "<Launcher><Item Path=\"\\Windows\\a.exe\"/></Launcher>";
  struct Case {
    std::string input;
    const char16_t* rule;
  };
  std::vector<Case> cases = {
      {"", u"XML: empty document"},
      {"   \n", kOneRoot},
      {"not xml at all", kOneRoot},
      {"<?xml version=\"1.0\"?>", kOneRoot},
      {"<a><b></a>", u"XML: end tag does not match its start tag"},
      {"<a x=\"1></a>", u"XML: bad attribute"},
      {"<a x=\"1\" x=\"2\"/>", kRepeated},
      {"<a><b/><b k='1' k='2'/></a>", kRepeated},
      {"<a/><b/>", kOneRoot},
      {"<a/>trailing text", kOneRoot},
      {"\xFF\xFE<\0a\0", kOneRoot},
      {std::string("\0\0\0\0", 4), kOneRoot},
  };
  for (size_t cut = 1; cut < whole.size(); ++cut) cases.push_back({whole.substr(0, cut), nullptr});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_FALSE(load_string(c.input));
    const char16_t* error = nullptr;
    EXPECT_FALSE(xmldom::load(c.input.data(), c.input.size(), error));
    ASSERT_NE(error, nullptr);
    if (c.rule) {
      EXPECT_EQ(std::u16string(error), c.rule);
    }
  }
  EXPECT_FALSE(xmldom::load(nullptr, 0));
}

TEST(XmlDom, KeepsTextAndCommentsButDropsBlankText) {
  xmldom::Node doc = load_string("<r>\n  <a/>\n  text <!-- note --> <b/>\n</r>");
  ASSERT_TRUE(doc);
  xmldom::Node root = doc.first_child();
  std::vector<std::u16string> names;
  for (xmldom::Node child = root.first_child(); child; child = child.next_sibling()) names.push_back(child.name());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"a", u"#text", u"#comment", u"b"}));
  EXPECT_EQ(root.child_count(), 4u);
  EXPECT_EQ(root.child_at(1).value(), u"\n  text ");
  EXPECT_EQ(root.child_at(2).value(), u" note ");
  EXPECT_EQ(root.child_at(2).type(), xmldom::NodeType::comment);
  EXPECT_FALSE(root.child_at(4));
  EXPECT_EQ(root.child_at(3).parent(), root);
  EXPECT_EQ(root.child_at(3).owner_document(), doc);
}

TEST(XmlDom, SavesExactlyTheTree) {
  xmldom::Node doc = xmldom::create_document();
  ASSERT_TRUE(doc);
  std::string bytes = "old";
  EXPECT_FALSE(xmldom::save(doc, bytes));  // no root element yet
  EXPECT_EQ(bytes, "old");

  xmldom::Node root = doc.append_element(u"Launcher");
  ASSERT_TRUE(root);
  EXPECT_TRUE(root.set_attribute(u"Size", u"32"));
  EXPECT_TRUE(root.set_attribute(u"Text", u"a & <b> \"c\""));
  EXPECT_TRUE(root.set_attribute(u"Size", u"16"));  // replaces, keeps its place
  xmldom::Node item = root.append_element(u"Item");
  ASSERT_TRUE(item);
  EXPECT_TRUE(item.set_attribute(u"Name", u"Caf\u00E9"));
  root.append_element(u"Items");

  ASSERT_TRUE(xmldom::save(doc, bytes));
  EXPECT_EQ(bytes,
            "<Launcher Size=\"16\" Text=\"a &amp; &lt;b> &quot;c&quot;\">"
            "<Item Name=\"Caf\xC3\xA9\"/><Items/></Launcher>");
  EXPECT_FALSE(xmldom::save(root, bytes));  // only documents save
}

TEST(XmlDom, AttributeValuesSurviveARoundTrip) {
  const std::vector<std::u16string> values = {
      u"",
      u"  padded  ",
      u"line\nbreak\r\nand\ttab",
      u"\\Storage Card\\My Skins\\blue.skin",
      u"\U0001F600 and \u00FC",
      u"&amp; stays literal",
      u"'single' \"double\"",
      u"\x01\x1F",
  };
  xmldom::Node doc = xmldom::create_document();
  xmldom::Node root = doc.append_element(u"r");
  for (size_t i = 0; i < values.size(); ++i) {
    ASSERT_TRUE(root.set_attribute(u"v" + std::u16string(1, static_cast<char16_t>(u'a' + i)), values[i]));
  }
  std::string bytes;
  ASSERT_TRUE(xmldom::save(doc, bytes));
  xmldom::Node again = load_string(bytes);
  ASSERT_TRUE(again) << bytes;
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(attribute(again.first_child(), u"v" + std::u16string(1, static_cast<char16_t>(u'a' + i))), values[i]);
  }
}

TEST(XmlDom, RefusesChangesThatWouldNotSaveAsXml) {
  xmldom::Node doc = xmldom::create_document();
  xmldom::Node root = doc.append_element(u"Root");
  ASSERT_TRUE(root);
  EXPECT_FALSE(doc.append_element(u"Second"));  // one root element per document
  for (std::u16string_view bad : {u"", u"1abc", u"a b", u"a<b", u"a=b", u"-x"}) {
    SCOPED_TRACE(std::string(bad.begin(), bad.end()));
    EXPECT_FALSE(root.append_element(bad));
    EXPECT_FALSE(root.set_attribute(bad, u"v"));
  }
  EXPECT_FALSE(root.set_attribute(u"a", std::u16string_view(u"x\0y", 3)));
  EXPECT_FALSE(doc.set_attribute(u"a", u"b"));
  EXPECT_FALSE(root.has_attributes());

  xmldom::Node text_doc = load_string("<r>text</r>");
  xmldom::Node text = text_doc.first_child().first_child();
  ASSERT_EQ(text.type(), xmldom::NodeType::text);
  EXPECT_FALSE(text.append_element(u"x"));
  EXPECT_FALSE(text.set_attribute(u"x", u"y"));

  xmldom::Node null;
  std::u16string kept = u"kept";
  EXPECT_FALSE(null.get_attribute(u"x", kept));
  EXPECT_EQ(kept, u"kept");
  EXPECT_EQ(null.child_count(), 0u);
  EXPECT_FALSE(null.child_at(0));
  EXPECT_FALSE(null.append_element(u"x"));
  EXPECT_FALSE(null.owner_document());
  EXPECT_EQ(null.name(), u"");
}

TEST(XmlDom, DeepNestingLoadsAndSaves) {
  const size_t depth = 200000;
  std::string deep;
  for (size_t i = 0; i < depth; ++i) deep += "<a>";
  for (size_t i = 0; i < depth; ++i) deep += "</a>";
  xmldom::Node doc = load_string(deep);
  ASSERT_TRUE(doc);
  std::string bytes;
  ASSERT_TRUE(xmldom::save(doc, bytes));
  EXPECT_EQ(bytes.size(), 7 * (depth - 1) + 4);  // "<a>" and "</a>" per level, "<a/>" innermost
}

// Duplicate attribute names are looked for in one pass per element, not by comparing every pair.
TEST(XmlDom, ManyAttributesLoadQuicklyAndAnyDuplicateIsRefused) {
  constexpr int count = 60000;
  auto element = [](const std::string& last) {
    std::string text = "<a";
    for (int i = 0; i < count; ++i) text += " n" + std::to_string(i) + "=\"\"";
    return text + " " + last + "=\"\"/>";
  };
  const auto start = std::chrono::steady_clock::now();
  xmldom::Node doc = load_string(element("last"));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(doc);
  EXPECT_EQ(attribute(doc.first_child(), u"n59999"), u"");
  EXPECT_LT(elapsed, std::chrono::seconds(2));
  // The duplicate of the first name comes last; one of the middle, last again.
  EXPECT_FALSE(load_string(element("n0")));
  EXPECT_FALSE(load_string(element("n30000")));
}

// Callers walk a child list by index; each step of such a walk, in either direction and with
// another list walked inside it, costs a few sibling steps however long the list is.
TEST(XmlDom, WalkingChildrenByIndexCostsAFewStepsPerChild) {
  constexpr size_t n = 20000;
  std::string text = "<r>";
  for (size_t i = 0; i < n; ++i) text += "<c><d/><d/><d/></c>";
  xmldom::Node doc = load_string(text + "</r>");
  ASSERT_TRUE(doc);
  const xmldom::Node root = doc.first_child();
  std::vector<xmldom::Node> chain;
  for (xmldom::Node child = root.first_child(); child; child = child.next_sibling()) chain.push_back(child);
  ASSERT_EQ(chain.size(), n);

  const struct {
    const char* walk;
    bool backwards;
    bool nested;
  } walks[] = {{"forwards", false, false}, {"backwards", true, false}, {"with an inner walk", false, true}};
  for (const auto& w : walks) {
    SCOPED_TRACE(w.walk);
    const uint64_t before = halvane_testing::xml_index_steps();
    const size_t count = root.child_count();
    ASSERT_EQ(count, n);
    for (size_t k = 0; k < count; ++k) {
      const size_t i = w.backwards ? count - 1 - k : k;
      const xmldom::Node child = root.child_at(i);
      ASSERT_EQ(child, chain[i]);
      if (w.nested) {
        const size_t inner = child.child_count();
        ASSERT_EQ(inner, 3u);
        for (size_t j = 0; j < inner; ++j) ASSERT_EQ(child.child_at(j).parent(), child);
      }
    }
    const uint64_t per_child = w.nested ? 10 : 3;
    EXPECT_LE(halvane_testing::xml_index_steps() - before, per_child * n);
  }
}

// Any order of indexes, over several lists and while the list grows, finds what the sibling
// chain holds.
TEST(XmlDom, ChildAtAnswersAnyOrderOfIndexes) {
  xmldom::Node doc = load_string("<r><a/><b/><c/><d/><e/></r>");
  xmldom::Node root = doc.first_child();
  xmldom::Node other = root.child_at(2);
  const std::vector<size_t> orders[] = {
      {4, 0, 3, 1, 2},
      {2, 2, 5, 9, 1, 4},
      {0, 4, 3, 2, 1, 0},
      {3, 1, 4, 1, 5, 0},
  };
  const char16_t* names[] = {u"a", u"b", u"c", u"d", u"e"};
  for (const auto& order : orders) {
    for (size_t i : order) {
      SCOPED_TRACE(i);
      EXPECT_FALSE(other.child_at(0));
      if (i < 5) {
        EXPECT_EQ(root.child_at(i).name(), names[i]);
      } else {
        EXPECT_FALSE(root.child_at(i));
      }
    }
  }
  ASSERT_TRUE(root.child_at(4));
  ASSERT_TRUE(root.append_element(u"f"));
  EXPECT_EQ(root.child_at(5).name(), u"f");
  EXPECT_EQ(root.child_at(4).name(), u"e");
  EXPECT_FALSE(root.child_at(6));
  ASSERT_TRUE(other.append_element(u"g"));
  EXPECT_EQ(other.child_at(0).name(), u"g");
  EXPECT_EQ(root.child_at(2), other);
}

TEST(XmlDom, NodeKeepsItsDocumentAlive) {
  xmldom::Node leaf;
  {
    xmldom::Node doc = load_string("<a><b><c k=\"v\"/></b></a>");
    leaf = doc.first_child().first_child().first_child();
  }
  ASSERT_TRUE(leaf);
  EXPECT_EQ(attribute(leaf, u"k"), u"v");
  xmldom::Node doc = leaf.owner_document();
  leaf = {};
  EXPECT_EQ(doc.first_child().name(), u"a");
  std::string bytes;
  EXPECT_TRUE(xmldom::save(doc, bytes));
}

namespace {

// A list saved the way the system saves one: attributes set, the document written to a
// temporary file through the file API and moved over the old one. False on any failure.
bool save_list(const char16_t* path, int items) {
  xmldom::Node doc = xmldom::create_document();
  xmldom::Node root = doc.append_element(u"Launch");
  for (int i = 0; i < items; ++i) {
    xmldom::Node item = root.append_element(u"Item");
    if (!item.set_attribute(u"type", u"app_pgm") || !item.set_attribute(u"id", u"Program " + std::u16string(i, u'x')))
      return false;
  }
  std::string bytes;
  if (!xmldom::save(doc, bytes)) return false;
  const std::u16string temporary = std::u16string(path) + u".tmp";
  HANDLE file =
      CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool wrote =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  CloseHandle(file);
  DeleteFileW(path);
  return wrote && MoveFileW(temporary.c_str(), path);
}

constexpr char16_t kExitList[] = u"\\temp\\exit.xml";
constexpr int kExitItems = 40;

void save_at_exit() {
  if (!save_list(kExitList, kExitItems)) std::_Exit(3);
}

struct SavesWhenDestroyed {
  ~SavesWhenDestroyed() { save_at_exit(); }
};

}  // namespace

// A program's static objects and exit handlers may save what they hold (a model that saves when
// it goes, a plug-in deleted in an exit handler). The C library destroys the main thread's own
// objects before it runs them, so nothing a save uses may be one of those. The process saves once
// before, so that whatever a thread keeps for itself exists when it ends; a thread that has kept
// nothing may also end the process.
TEST(XmlDom, SavesFromExitHandlersAndStaticDestructors) {
  halvane_testing::TempDevice device;
  const struct {
    const char* what;
    void (*arrange)();
    bool new_thread;  // the process ends on a thread that has not saved before
  } cases[] = {
      {"exit handler", [] { std::atexit(save_at_exit); }, false},
      {"static object's destructor", [] { static SavesWhenDestroyed saver; }, false},
      {"exit handler, on a thread that never saved", [] { std::atexit(save_at_exit); }, true},
  };
  ASSERT_TRUE(save_list(u"\\temp\\expected.xml", kExitItems));
  const std::string expected = device.read_file("\\temp\\expected.xml");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileW(kExitList);
    auto child = halvane_testing::run_in_child([&] {
      if (!save_list(u"\\temp\\before.xml", 3)) return 2;
      if (c.new_thread) {
        std::thread([&] {
          c.arrange();
          std::exit(0);
        }).join();
      }
      c.arrange();
      std::exit(0);
    });
    EXPECT_FALSE(child.timed_out);
    EXPECT_EQ(child.exit_code, 0) << child.output;
    EXPECT_EQ(device.read_file("\\temp\\exit.xml"), expected);
  }
}
