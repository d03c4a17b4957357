// The plug-in's picture store: the twelve settings applets cut from the icon sheets in the
// installation folder, plus whatever pictures the icon list adds (the gauge pictures). It is a
// member of the Today form, so it is rebuilt with every Today item.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/PictureHandle.h>
#include <base/io/Singleton.h>

#include <map>
#include <string>

namespace today {

class IconCatalogue : public Singleton<IconCatalogue> {
 public:
  struct Entry {
    std::u16string name;
    std::u16string file;  // a bare file name in the installation folder
    Point position;
    Point size;
  };

  IconCatalogue();
  ~IconCatalogue();

  // The stored picture, or an empty one. A sheet is read when one of its cells is first asked
  // for, so that the Today screen reads only the sheets of the sizes it shows.
  const PictureHandle& get(const std::u16string& name) const;
  // Stores the picture when the name is new (true); the first picture under a name stays.
  bool add(const std::u16string& name, const PictureHandle& picture);

  // The 36 rows: twelve applets in size 16, then 32, then 64.
  static const Entry* entries(size_t& count);

 private:
  // Cuts every cell of the sheet that holds the row `name`, once.
  void cut_sheet_of(const std::u16string& name) const;

  mutable std::map<std::u16string, PictureHandle> pictures_;
  PictureHandle default_picture_;
};

}  // namespace today
