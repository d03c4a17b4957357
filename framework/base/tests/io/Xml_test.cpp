/*
 * Checks the XML helpers: loading, walking children, typed attribute access, and saving. Documents
 * come either from text written to a temporary device or from nodes built in memory, and saved
 * files are compared as exact text. A null node stands for every kind of load failure and is
 * accepted by the other functions, so callers can chain lookups and test only the last result.
 * Reads report success separately from the value, and a missing attribute leaves the caller's
 * default alone.
 */
#include <base/io/Xml.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

namespace {

using halvane_testing::TempDevice;

// Overwrites the same file on every call and returns a null node when the text is not well formed.
XmlNode parse(const TempDevice& dev, const std::string& text) {
  dev.write_file("\\temp\\doc.xml", text);
  return xml_load(u"\\temp\\doc.xml");
}

TEST(Xml, LoadFailuresGiveNull) {
  TempDevice dev;
  EXPECT_FALSE(xml_load(u"\\temp\\missing.xml"));
  EXPECT_FALSE(xml_load(u"\\no such folder\\launch.ini"));
  EXPECT_FALSE(xml_load(u"\\temp"));  // a folder
  // In turn: nothing at all, no markup, a closing tag that does not match, a file cut off inside
  // an attribute, and two root elements.
  for (const char* text :
       {"", "plain text", "<Launcher><Items></Launcher>", "<Launcher Size=\"32", "<Launcher/><Settings/>"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse(dev, text));
  }
}

TEST(Xml, WalksChildrenByIndexAndName) {
  TempDevice dev;
  // The text starts with a UTF-8 byte-order mark and uses CR LF, and neither may disturb the
  // parse.
  XmlNode doc = parse(dev,
                      "\xEF\xBB\xBF<Launcher>\r\n"
                      "  <items n=\"lower\"/>\r\n"
                      "  <Items n=\"first\"/>some text<!-- kept -->\r\n"
                      "  <Items n=\"second\"/>\r\n"
                      "</Launcher>\r\n");
  ASSERT_TRUE(doc);
  // The loaded node is the document, one level above the root element.
  XmlNode root = xml_find_child(doc, u"Launcher");
  ASSERT_TRUE(root);
  EXPECT_EQ(xml_node_name(root), u"Launcher");

  // Blank runs between elements are dropped; real text and comments count.
  EXPECT_EQ(xml_child_count(root), 5);
  std::u16string names;
  for (int i = 0; i < xml_child_count(root); ++i) names += xml_node_name(xml_child_at(root, i)) + u",";
  EXPECT_EQ(names, u"items,Items,#text,#comment,Items,");
  // Five children have indexes 0 to 4; an index outside that range gives a null node.
  EXPECT_FALSE(xml_child_at(root, 5));
  EXPECT_FALSE(xml_child_at(root, -1));

  std::u16string n;
  // Of several children with the same name the first is returned, and names must match in case and
  // in full.
  EXPECT_TRUE(xml_get_string(xml_find_child(root, u"Items"), u"n", n));
  EXPECT_EQ(n, u"first");
  EXPECT_TRUE(xml_get_string(xml_find_child(root, u"items"), u"n", n));
  EXPECT_EQ(n, u"lower");
  EXPECT_FALSE(xml_find_child(root, u"ITEMS"));
  EXPECT_FALSE(xml_find_child(root, u"Item"));
}

TEST(Xml, TypedAttributeReads) {
  XmlNode doc = xml_create();
  XmlNode e = xml_append_child(doc, u"E");
  ASSERT_TRUE(e);

  // Leading blanks and text after the number are tolerated, so " 12px" reads as 12. Text without a
  // number at its start, or one too large such as 99999999999, fails and sets the target to 0. An
  // empty text fails too but leaves the 99.
  struct IntCase {
    const char16_t* text;
    bool ok;
    int value;  // the target starts at 99; an empty text has no number to read
  } int_cases[] = {
      {u"12", true, 12},   {u" 12px", true, 12},       {u"-7", true, -7},
      {u"+0", true, 0},    {u"abc", false, 0},         {u"", false, 99},
      {u"px12", false, 0}, {u"99999999999", false, 0}, {u"-2147483648", true, INT_MIN},
  };
  for (const IntCase& c : int_cases) {
    SCOPED_TRACE(std::u16string(c.text).size());
    xml_set_string(e, u"i", c.text);
    // Set again for each case, so that an untouched target can be told from one set to 0.
    int value = 99;
    EXPECT_EQ(xml_get_int(e, u"i", value), c.ok);
    EXPECT_EQ(value, c.value);
  }

  // Only the lower-case, capitalised and upper-case spellings and the digits 1 and 0 are accepted.
  // Unlike integers, a leading blank is refused, and a failed read leaves the target unchanged.
  struct BoolCase {
    const char16_t* text;
    bool ok;
    bool value;  // the target starts at true
  } bool_cases[] = {
      {u"true", true, true},   {u"True", true, true},   {u"TRUE", true, true},   {u"1", true, true},
      {u"false", true, false}, {u"False", true, false}, {u"FALSE", true, false}, {u"0", true, false},
      {u"yes", false, true},   {u"tRuE", false, true},  {u" true", false, true}, {u"", false, true},
  };
  for (const BoolCase& c : bool_cases) {
    xml_set_string(e, u"b", c.text);
    bool value = true;
    EXPECT_EQ(xml_get_bool(e, u"b", value), c.ok) << static_cast<int>(c.text[0]);
    EXPECT_EQ(value, c.value);
  }

  // A missing attribute keeps whatever default the caller set.
  int number = 5;
  bool flag = true;
  std::u16string text = u"default";
  EXPECT_FALSE(xml_get_int(e, u"missing", number));
  EXPECT_FALSE(xml_get_bool(e, u"missing", flag));
  EXPECT_FALSE(xml_get_string(e, u"missing", text));
  EXPECT_FALSE(xml_get_attribute(doc, u"i", text));
  EXPECT_EQ(number, 5);
  EXPECT_TRUE(flag);
  EXPECT_EQ(text, u"default");
}

TEST(Xml, SavesWithoutDeclarationAndReadsBack) {
  TempDevice dev;
  XmlNode doc = xml_create();
  XmlNode root = xml_append_child(doc, u"Launcher");
  xml_set_int(root, u"Size", -32);
  xml_set_bool(root, u"Large", true);
  xml_set_string(root, u"Background", u"%my_documents%\\Caf\u00E9 & <bar>.jpg");
  XmlNode item = xml_append_child(root, u"Item");
  xml_set_bool(item, u"On", false);
  ASSERT_TRUE(xml_save(doc, u"\\temp\\launch.ini"));

  // Elements follow each other without line breaks. In the attribute & and < are escaped while >
  // stays, the accented letter is stored as UTF-8, and the macro is kept as text because only file
  // paths are expanded.
  EXPECT_EQ(dev.read_file("\\temp\\launch.ini"),
            "<Launcher Size=\"-32\" Large=\"true\" Background=\"%my_documents%\\Caf\xC3\xA9 &amp; &lt;bar>.jpg\">"
            "<Item On=\"false\"/></Launcher>");
  // No temporary file may stay beside the target after a successful save.
  EXPECT_FALSE(dev.exists("\\temp\\launch.ini.tmp"));

  XmlNode again = xml_load(u"\\temp\\launch.ini");
  XmlNode again_root = xml_find_child(again, u"Launcher");
  // Each target starts with a value other than the saved one, so a read that stores nothing is
  // noticed.
  int size = 0;
  bool large = false, on = true;
  std::u16string background;
  EXPECT_TRUE(xml_get_int(again_root, u"Size", size));
  EXPECT_TRUE(xml_get_bool(again_root, u"Large", large));
  EXPECT_TRUE(xml_get_string(again_root, u"Background", background));
  EXPECT_TRUE(xml_get_bool(xml_find_child(again_root, u"Item"), u"On", on));
  EXPECT_EQ(size, -32);
  EXPECT_TRUE(large);
  EXPECT_FALSE(on);
  EXPECT_EQ(background, u"%my_documents%\\Caf\u00E9 & <bar>.jpg");
}

TEST(Xml, PathMacrosAreExpanded) {
  TempDevice dev;
  XmlNode doc = xml_create();
  xml_append_child(doc, u"Settings");
  ASSERT_TRUE(xml_save(doc, u"%my_documents%\\settings.ini"));
  EXPECT_EQ(dev.read_file("\\My Documents\\settings.ini"), "<Settings/>");
  // Saved with a backslash and loaded with a forward slash: both forms lead to the same file.
  EXPECT_TRUE(xml_load(u"%my_documents%/settings.ini"));
}

TEST(Xml, FailedSaveKeepsTheOldFile) {
  TempDevice dev;
  const std::string old = "<Launcher Size=\"16\"/>";
  dev.write_file("\\temp\\launch.ini", old);

  XmlNode doc = xml_create();
  EXPECT_FALSE(xml_save(doc, u"\\temp\\launch.ini"));  // no root element: not a document to keep
  XmlNode root = xml_append_child(doc, u"Launcher");
  // An element is refused even though it belongs to a complete document; only the document node
  // can be saved.
  EXPECT_FALSE(xml_save(root, u"\\temp\\launch.ini"));  // not a document
  EXPECT_FALSE(xml_save(XmlNode(), u"\\temp\\launch.ini"));
  EXPECT_EQ(dev.read_file("\\temp\\launch.ini"), old);

  // A missing folder is not created on the way.
  EXPECT_FALSE(xml_save(doc, u"\\no such folder\\launch.ini"));
  // The target is a folder that has something in it. The save must fail without removing that
  // content or leaving its temporary file behind.
  std::filesystem::create_directories(dev.host_path("\\temp\\folder.ini\\inside"));
  EXPECT_FALSE(xml_save(doc, u"\\temp\\folder.ini"));  // the target is a folder
  EXPECT_TRUE(std::filesystem::is_directory(dev.host_path("\\temp\\folder.ini\\inside")));
  EXPECT_FALSE(dev.exists("\\temp\\folder.ini.tmp"));

  // The same document now saves and replaces the old text, so the two refusals just above were due
  // to their targets.
  ASSERT_TRUE(xml_save(doc, u"\\temp\\launch.ini"));
  EXPECT_EQ(dev.read_file("\\temp\\launch.ini"), "<Launcher/>");
}

TEST(Xml, NullNodesAndRefusedChanges) {
  // Reads on a null node give 0, an empty name, false or another null node, and writes are
  // ignored, so no call here needs a check first.
  XmlNode null;
  std::u16string text = u"kept";
  EXPECT_EQ(xml_child_count(null), 0);
  EXPECT_FALSE(xml_child_at(null, 0));
  EXPECT_FALSE(xml_find_child(null, u"a"));
  EXPECT_FALSE(xml_append_child(null, u"a"));
  EXPECT_EQ(xml_node_name(null), u"");
  xml_set_int(null, u"a", 1);
  EXPECT_FALSE(xml_get_string(null, u"a", text));
  EXPECT_EQ(text, u"kept");

  XmlNode doc = xml_create();
  EXPECT_EQ(xml_node_name(doc), u"#document");
  ASSERT_TRUE(xml_append_child(doc, u"Root"));
  // The refusal is reported as a null node, which the caller has to test before using it.
  EXPECT_FALSE(xml_append_child(doc, u"Second"));  // a document has one root element
  xml_set_string(doc, u"a", u"b");                 // documents carry no attributes
  EXPECT_FALSE(xml_get_string(doc, u"a", text));
}

}  // namespace
