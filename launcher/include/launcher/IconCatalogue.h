// The icons of applets and indicators: the cells of three picture sheets in the program's
// folder, one sheet per icon size, cut out once and kept under "id_size" names.
#pragma once

#include <base/PictureHandle.h>
#include <base/Point.h>
#include <base/Singleton.h>

#include <map>
#include <string>

class IconCatalogue : public Singleton<IconCatalogue> {
 public:
  // One row of the constant table: which cell of which sheet a picture name stands for.
  struct Entry {
    std::u16string name;
    std::u16string file;
    Point position;
    Point size;
  };

  IconCatalogue();
  ~IconCatalogue();

  // The picture stored under `name`, or an empty picture for a name the table does not hold.
  const PictureHandle& get(const std::u16string& name) const;

  // The 51 rows: five indicators then twelve applets, each in sizes 16, 32 and 64.
  static const Entry* entries(size_t& count);

 private:
  std::map<std::u16string, PictureHandle> pictures;
  PictureHandle default_picture;
};
