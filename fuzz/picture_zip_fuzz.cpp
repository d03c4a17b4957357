// Arbitrary bytes as a skin archive: every picture name in it is searched for as the picture
// loader searches (the system decoder on GIF and BMP entries, then the own BMP reader), at the
// screen's depth and at the 24 bits of alpha masks; each bitmap found is measured and deleted.
#include <base/gfx/PictureLoading.h>
#include <base/io/MemoryInputStream.h>
#include <base/io/Paths.h>
#include <base/io/ZipReader.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZipReader archive(std::make_unique<MemoryInputStream>(data, size));
  std::vector<std::u16string> names;
  for (std::u16string entry = archive.next_entry(); !entry.empty() && names.size() < 8; entry = archive.next_entry())
    names.push_back(strip_extension(entry));
  for (const std::u16string& name : names) {
    for (int depth : {0, 24}) {
      HBITMAP bitmap = nullptr;
      Status why;
      load_image(name, u"\\no such folder\\", archive, depth, bitmap, why);
      if (bitmap) {
        BITMAP info{};
        GetObject(bitmap, sizeof info, &info);
        DeleteObject(bitmap);
      }
    }
    HBITMAP own = nullptr;
    load_zipped_image(archive, name + u".bmp", own);
    if (own) DeleteObject(own);
  }
  return 0;
}
