// Arbitrary bytes as a ZIP archive: every offered entry is read to its end, then looked up by name.
#include <base/io/MemoryInputStream.h>
#include <base/io/ZipReader.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZipReader zip(std::make_unique<MemoryInputStream>(data, size));
  std::vector<std::u16string> names;
  char buffer[512];
  for (std::u16string name = zip.next_entry(); !name.empty() && names.size() < 64; name = zip.next_entry()) {
    names.push_back(name);
    while (zip.read(buffer, sizeof buffer) > 0) {
    }
    zip.seek(zip.size() / 2);
    zip.skip(3);
  }
  for (const std::u16string& name : names) {
    if (zip.find_entry(name)) zip.read(buffer, sizeof buffer);
  }
  return 0;
}
