/*
 * Builds small archives in memory, damages or cuts them, and checks what the reader still offers.
 * build_zip lays out the bytes and notes the offsets of their parts; tests overwrite header fields
 * at such offsets, wrap the bytes in a stream and compare names, data and status with the specs. A
 * readable directory decides the list of entries, and the local headers stand in when it is
 * damaged or gone. An empty name from the reader marks the end of the list.
 */
#include <base/core/Text.h>
#include <base/io/MemoryInputStream.h>
#include <base/io/ZipReader.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A minimal ZIP writer: local headers with their data, the central directory, the end
// record. Sizes and CRCs are written as given; the reader never checks the CRC.
struct ZipEntrySpec {
  std::string name;
  std::string data;
  uint16_t method = 0;
  uint16_t flags = 0;
  // Goes into the local header alone; the directory record gives an extra length of 0. The data
  // offset can therefore be found only from the lengths in the local header.
  std::string local_extra;
};

// Little-endian, low byte first: 0x1234 becomes 34 12. Bits above the sixteenth are dropped.
void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Offsets count from the start of bytes, and data_starts runs parallel to the specs. For kSample
// the data starts at 39 (30 header bytes and a 9-byte name), 108 and 150; the directory begins at
// 150 and the end record at 316.
struct BuiltZip {
  std::string bytes;
  std::vector<uint32_t> data_starts;
  uint32_t directory_offset = 0;
  uint32_t end_offset = 0;
};

// `between` goes after every entry's data: bytes of no entry, before the next header.
BuiltZip build_zip(const std::vector<ZipEntrySpec>& entries, const std::string& comment = "",
                   const std::string& between = "") {
  BuiltZip zip;
  std::vector<uint32_t> local_offsets;
  for (const ZipEntrySpec& e : entries) {
    local_offsets.push_back(static_cast<uint32_t>(zip.bytes.size()));
    put32(zip.bytes, 0x04034B50);
    put16(zip.bytes, 10);  // version needed
    put16(zip.bytes, e.flags);
    put16(zip.bytes, e.method);
    put32(zip.bytes, 0);  // time and date
    put32(zip.bytes, 0);  // CRC-32
    // Both sizes are the length of the raw data, whatever the method: an entry marked 8 is not
    // compressed here, so the reader is tested on the header fields alone.
    put32(zip.bytes, static_cast<uint32_t>(e.data.size()));
    put32(zip.bytes, static_cast<uint32_t>(e.data.size()));
    put16(zip.bytes, static_cast<uint32_t>(e.name.size()));
    put16(zip.bytes, static_cast<uint32_t>(e.local_extra.size()));
    zip.bytes += e.name + e.local_extra;
    zip.data_starts.push_back(static_cast<uint32_t>(zip.bytes.size()));
    zip.bytes += e.data + between;
  }
  zip.directory_offset = static_cast<uint32_t>(zip.bytes.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const ZipEntrySpec& e = entries[i];
    put32(zip.bytes, 0x02014B50);
    put16(zip.bytes, 20);  // version made by
    put16(zip.bytes, 10);  // version needed
    put16(zip.bytes, e.flags);
    put16(zip.bytes, e.method);
    put32(zip.bytes, 0);
    put32(zip.bytes, 0);
    put32(zip.bytes, static_cast<uint32_t>(e.data.size()));
    put32(zip.bytes, static_cast<uint32_t>(e.data.size()));
    put16(zip.bytes, static_cast<uint32_t>(e.name.size()));
    put16(zip.bytes, 0);  // extra
    put16(zip.bytes, 0);  // comment
    put16(zip.bytes, 0);  // disk
    put16(zip.bytes, 0);  // internal attributes
    put32(zip.bytes, 0);  // external attributes
    put32(zip.bytes, local_offsets[i]);
    zip.bytes += e.name;
  }
  zip.end_offset = static_cast<uint32_t>(zip.bytes.size());
  put32(zip.bytes, 0x06054B50);
  put16(zip.bytes, 0);
  put16(zip.bytes, 0);
  put16(zip.bytes, static_cast<uint32_t>(entries.size()));
  put16(zip.bytes, static_cast<uint32_t>(entries.size()));
  put32(zip.bytes, zip.end_offset - zip.directory_offset);
  put32(zip.bytes, zip.directory_offset);
  put16(zip.bytes, static_cast<uint32_t>(comment.size()));
  zip.bytes += comment;
  return zip;
}

// Overwrites four bytes in place, so the length and the other offsets stay valid. The offset must
// leave four bytes before the end, or replace() would lengthen the string or throw.
void patch32(std::string& bytes, size_t at, uint32_t v) {
  std::string le;
  put32(le, v);
  bytes.replace(at, 4, le);
}

void patch16(std::string& bytes, size_t at, uint32_t v) {
  std::string le;
  put16(le, v);
  bytes.replace(at, 2, le);
}

ZipReader reader_over(const std::string& bytes) { return ZipReader(std::make_unique<MemoryInputStream>(bytes)); }

// Goes on from the reader's present entry, so it takes a fresh reader to get the full list.
std::vector<std::u16string> all_names(ZipReader& zip) {
  std::vector<std::u16string> names;
  for (std::u16string name = zip.next_entry(); !name.empty(); name = zip.next_entry()) names.push_back(name);
  return names;
}

// Reads from the current position to the end of the entry, where read() gives 0. The buffer of 3
// forces several reads: 20 bytes come as six threes, a two and the closing 0.
std::string read_all(ZipReader& zip) {
  std::string out;
  char chunk[3];
  while (int32_t n = zip.read(chunk, sizeof chunk)) out.append(chunk, static_cast<size_t>(n));
  return out;
}

// The tests index these by position, so the order matters. The second has a non-ASCII name and a
// local extra field; the third has no data, which puts its data start at the very offset of the
// directory.
const std::vector<ZipEntrySpec> kSample = {
    {"Main.skin", "SKIN-DATA-0123456789", 0, 0, ""},
    {"pics\\caf\xE9.gif", "GIF89a", 0, 0, "extra!"},
    {"empty/", "", 0, 0, ""},
};

TEST(ZipReader, ReadsStoredEntriesAsStreams) {
  BuiltZip built = build_zip(kSample, "archive comment");
  ZipReader zip = reader_over(built.bytes);
  EXPECT_TRUE(zip.status().ok());
  EXPECT_EQ(zip.size(), 0);  // no entry yet
  char byte;
  EXPECT_EQ(zip.read(&byte, 1), 0);

  EXPECT_EQ(zip.next_entry(), u"Main.skin");
  EXPECT_EQ(zip.size(), 20);
  EXPECT_EQ(zip.entry_offset(), static_cast<int32_t>(built.data_starts[0]));
  char head[4];
  EXPECT_EQ(zip.read(head, 4), 4);
  EXPECT_EQ(std::string(head, 4), "SKIN");
  EXPECT_EQ(zip.skip(1), 1);
  EXPECT_EQ(zip.position(), 5);
  EXPECT_EQ(read_all(zip), "DATA-0123456789");  // stops at the entry's end
  EXPECT_EQ(zip.skip(10), 0);
  EXPECT_TRUE(zip.seek(0));
  EXPECT_EQ(read_all(zip), "SKIN-DATA-0123456789");
  // Seeking is allowed from 0 to 20, the end included. A refused seek leaves the position at 20,
  // where read_all() had brought it.
  EXPECT_FALSE(zip.seek(21));
  EXPECT_FALSE(zip.seek(-1));
  EXPECT_EQ(zip.position(), 20);
  EXPECT_TRUE(zip.seek(20));
  EXPECT_EQ(zip.write("x", 1), 0);

  EXPECT_EQ(zip.next_entry(), u"pics\\caf\u00E9.gif");                        // names come through the ANSI code page
  EXPECT_EQ(zip.entry_offset(), static_cast<int32_t>(built.data_starts[1]));  // past the local extra field
  EXPECT_EQ(read_all(zip), "GIF89a");
  EXPECT_EQ(zip.next_entry(), u"empty/");
  EXPECT_EQ(zip.size(), 0);
  EXPECT_EQ(zip.next_entry(), u"");
}

TEST(ZipReader, FindsEntriesLikePaths) {
  ZipReader zip = reader_over(
      build_zip(
          {{"skin\\main.png", "one", 0, 0, ""}, {"Skin/Main.png", "two", 0, 0, ""}, {"other.bmp", "three", 0, 0, ""}})
          .bytes);
  ASSERT_TRUE(zip.find_entry(u"Skin/Main.PNG"));
  EXPECT_EQ(read_all(zip), "one");  // the first match
  // find_entry() leaves the reader on its match, so next_entry() continues with the entry behind
  // it.
  EXPECT_EQ(zip.next_entry(), u"Skin/Main.png");
  ASSERT_TRUE(zip.find_entry(u"OTHER.BMP"));
  EXPECT_EQ(read_all(zip), "three");
  EXPECT_FALSE(zip.find_entry(u"main.png"));
  EXPECT_EQ(zip.next_entry(), u"");
}

TEST(ZipReader, EntriesEndAtTheFirstOneThatIsNotStored) {
  // Method 8 marks deflated data, flag bit 0 an encrypted entry. Either one in first place leaves
  // an empty list, yet the status stays ok: the archive is readable and merely offers nothing.
  for (auto [method, flags] : {std::pair<uint16_t, uint16_t>{8, 0}, {0, 1}}) {
    BuiltZip first = build_zip({{"packed.gif", "xxxx", method, flags, ""}, {"stored.gif", "zzzz", 0, 0, ""}});
    ZipReader zip = reader_over(first.bytes);
    EXPECT_EQ(all_names(zip), std::vector<std::u16string>{});
    EXPECT_FALSE(zip.find_entry(u"stored.gif"));
    EXPECT_TRUE(zip.status().ok());
  }
  BuiltZip built = build_zip({
      {"stored.gif", "zzzz", 0, 0, ""},
      {"deflated.gif", "xxxx", 8, 0, ""},
      {"later.gif", "yyyy", 0, 0, ""},
  });
  ZipReader zip = reader_over(built.bytes);
  EXPECT_EQ(all_names(zip), std::vector<std::u16string>{u"stored.gif"});
  EXPECT_FALSE(zip.find_entry(u"deflated.gif"));
  EXPECT_FALSE(zip.find_entry(u"later.gif"));

  // A stored entry whose two sizes disagree is not trusted either.
  BuiltZip odd = build_zip({{"a", "1234", 0, 0, ""}});
  // Offset 20 of a directory record is the compressed size; the other size, at 24, stays 4. The
  // local header still says 4 twice, so the empty result also shows that a readable directory is
  // not passed over for the local headers.
  patch32(odd.bytes, odd.directory_offset + 20, 3);
  ZipReader odd_zip = reader_over(odd.bytes);
  EXPECT_EQ(odd_zip.next_entry(), u"");
}

// A damaged directory leaves the local headers, walked from the start; only an archive whose
// first local header cannot be read offers nothing, for the directory's reason.
TEST(ZipReader, DamagedArchivesFallBackToTheLocalHeadersOrFailCleanly) {
  const BuiltZip good = build_zip(kSample);
  const uint32_t cd = good.directory_offset;
  const uint32_t end = good.end_offset;
  const char16_t* const kNoEnd = u"ZIP: end of central directory not found";
  const std::vector<std::u16string> all = {u"Main.skin", u"pics\\caf\u00E9.gif", u"empty/"};
  // The patches use fixed field offsets. End record: 4 disk number, 8 and 10 entry counts, 12
  // directory size, 16 directory offset. Directory record: 20 and 24 sizes, 28 name length, 42
  // local header offset. Local header: 28 extra length. Paired counts and sizes are patched alike,
  // so that a mismatch between them is not what the reader meets. In the overlap case 150 + 170 =
  // 320 lies 4 bytes inside the end record; a local header at cd - 10 = 140 needs 30 bytes and
  // runs past 150.
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    std::vector<std::u16string> names;
    const char16_t* rule;  // when nothing is offered
  } cases[] = {
      {"not a zip", [](std::string& b) { b = "just some text that is long enough to search"; }, {}, kNoEnd},
      {"empty", [](std::string& b) { b.clear(); }, {}, u"ZIP: too short for an archive"},
      {"directory offset past end", [&](std::string& b) { patch32(b, end + 16, 0x7FFFFFF0); }, all, nullptr},
      {"directory size past end", [&](std::string& b) { patch32(b, end + 12, 0xFFFFFFFF); }, all, nullptr},
      {"directory overlaps end record", [&](std::string& b) { patch32(b, end + 12, end - cd + 4); }, all, nullptr},
      {"more entries than written", [&](std::string& b) { patch16(b, end + 8, 9), patch16(b, end + 10, 9); }, all,
       nullptr},
      {"several disks", [&](std::string& b) { patch16(b, end + 4, 1); }, all, nullptr},
      {"bad directory signature", [&](std::string& b) { patch32(b, cd, 0x12345678); }, all, nullptr},
      {"name runs past directory", [&](std::string& b) { patch16(b, cd + 28, 0xFFFF); }, all, nullptr},
      {"local header past end", [&](std::string& b) { patch32(b, cd + 42, 0xFFFFFFF0); }, all, nullptr},
      {"local header inside directory", [&](std::string& b) { patch32(b, cd + 42, cd - 10); }, all, nullptr},
      {"entry size past end", [&](std::string& b) { patch32(b, cd + 20, 0x7FFFFFFF), patch32(b, cd + 24, 0x7FFFFFFF); },
       all, nullptr},
      {"bad local signature", [&](std::string& b) { patch32(b, 0, 0); }, {}, u"ZIP: bad local header signature"},
      {"local extra pushes data past end",
       [&](std::string& b) { patch16(b, 28, 0xFFFF); },
       {},
       u"ZIP: entry runs past the archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good.bytes;
    c.damage(bytes);
    ZipReader zip = reader_over(bytes);
    EXPECT_EQ(all_names(zip), c.names);
    if (c.names.empty()) {
      EXPECT_FALSE(zip.find_entry(u"Main.skin"));
      EXPECT_FALSE(zip.status().ok());
      EXPECT_EQ(std::u16string(zip.status().rule()), c.rule);
      char buffer[8];
      EXPECT_EQ(zip.read(buffer, sizeof buffer), 0);
    } else {
      EXPECT_TRUE(zip.status().ok());
      for (size_t i = 0; i < kSample.size(); ++i) {
        ASSERT_TRUE(zip.find_entry(c.names[i]));
        EXPECT_EQ(zip.entry_offset(), static_cast<int32_t>(good.data_starts[i]));
        EXPECT_EQ(read_all(zip), kSample[i].data);
      }
    }
  }
}

// An archive cut anywhere (a copy interrupted) keeps every entry whose header arrived whole;
// the one the cut falls in reads short.
TEST(ZipReader, ACutArchiveKeepsItsEntriesUpToTheCut) {
  const BuiltZip good = build_zip(kSample);
  // The loop stops one byte before the full 338, so the end record is never whole and the entries
  // have to come from the local headers.
  for (size_t cut = 0; cut < good.bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    ZipReader zip = reader_over(good.bytes.substr(0, cut));
    std::vector<std::u16string> expected;
    // A header counts as whole once its name and extra field are in. A cut at 38 yields no entry;
    // a cut at 39 yields Main.skin with no data.
    for (size_t i = 0; i < kSample.size() && good.data_starts[i] <= cut; ++i) {
      std::u16string name;
      ASSERT_TRUE(narrow_string_to_wide(kSample[i].name, name));
      expected.push_back(name);
    }
    ASSERT_EQ(all_names(zip), expected);
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_TRUE(zip.find_entry(expected[i]));
      // size() still gives the length the header states. A cut at 45 leaves size 20 while the data
      // read is the first 6 bytes, SKIN-D.
      EXPECT_EQ(zip.size(), static_cast<int32_t>(kSample[i].data.size()));
      EXPECT_EQ(read_all(zip), kSample[i].data.substr(0, cut - good.data_starts[i]));
    }
    if (expected.empty()) {
      // 22 bytes is the length of an end record without a comment; shorter input cannot hold one
      // and gets its own message.
      EXPECT_EQ(std::u16string(zip.status().rule()),
                cut < 22 ? u"ZIP: too short for an archive" : u"ZIP: end of central directory not found");
    } else {
      EXPECT_TRUE(zip.status().ok());
    }
  }
}

// The directory is read wherever it is whole: it reaches entries that no walk of the local
// headers could (behind bytes of no entry). Without it, the walk stops at the first entry that
// is not stored data of a size its header gives.
TEST(ZipReader, TheDirectoryWhereWholeTheLocalHeadersWhereNot) {
  // The first entry ends at 39 and the 7 padding bytes push the next header to 46. A walk expects
  // a header at 39 and finds padding, while the directory gives 46 directly.
  const BuiltZip gap = build_zip({{"a.gif", "aaaa", 0, 0, ""}, {"b.gif", "bbbb", 0, 0, ""}}, "", "padding");
  ZipReader whole = reader_over(gap.bytes);
  EXPECT_EQ(all_names(whole), (std::vector<std::u16string>{u"a.gif", u"b.gif"}));
  ZipReader cut = reader_over(gap.bytes.substr(0, gap.directory_offset));
  EXPECT_EQ(all_names(cut), std::vector<std::u16string>{u"a.gif"});

  struct Case {
    const char* what;
    uint16_t method, flags;
  } cases[] = {{"deflated", 8, 0}, {"encrypted", 0, 1}, {"sizes after the data", 0, 8}};
  // build_zip writes true sizes even when flag 8 says that they follow the data, so the flag
  // itself has to end the walk.
  for (const Case& c : cases) {
    const BuiltZip built = build_zip({
        {"stored.gif", "zzzz", 0, 0, ""},
        {"odd.gif", "xxxx", c.method, c.flags, ""},
        {"later.gif", "yyyy", 0, 0, ""},
    });
    ZipReader zip = reader_over(built.bytes.substr(0, built.directory_offset));
    EXPECT_EQ(all_names(zip), std::vector<std::u16string>{u"stored.gif"}) << c.what;
    EXPECT_FALSE(zip.find_entry(u"later.gif")) << c.what;
  }
  // A stored entry whose two sizes disagree ends the walk too.
  BuiltZip odd = build_zip({{"a", "1234", 0, 0, ""}, {"b", "5678", 0, 0, ""}});
  // Offset 18 of the first local header is its compressed size; the other size, at 22, stays 4.
  patch32(odd.bytes, 18, 3);
  ZipReader odd_zip = reader_over(odd.bytes.substr(0, odd.directory_offset));
  EXPECT_EQ(odd_zip.next_entry(), u"");
}

TEST(ZipReader, OpensArchiveFilesOnTheDevice) {
  halvane_testing::TempDevice dev;
  dev.write_file("\\Program Files\\Halvane\\skin.zip", build_zip(kSample).bytes);
  ZipReader zip(u"\\Program Files\\Halvane\\skin.zip");
  EXPECT_EQ(all_names(zip).size(), 3u);
  ASSERT_TRUE(zip.find_entry(u"main.skin"));
  EXPECT_EQ(read_all(zip), "SKIN-DATA-0123456789");

  dev.write_file("\\temp\\plain.txt", "not an archive");
  ZipReader plain(u"\\temp\\plain.txt");
  EXPECT_EQ(plain.next_entry(), u"");

  // A file that cannot be opened shows up in the calls, not in the constructor: they find no
  // entry, and the status keeps the reason with the path.
  ZipReader missing(u"\\temp\\missing.zip");
  EXPECT_EQ(missing.next_entry(), u"");
  EXPECT_FALSE(missing.find_entry(u"main.skin"));
  ASSERT_FALSE(missing.status().ok());
  EXPECT_EQ(std::u16string(missing.status().rule()), u"can't open file '\\temp\\missing.zip'");
}

}  // namespace
