// The plug-in's copy of launch.ini: the user's items and the three display choices, read
// from the installation folder under the named mutex "Halvane", and read again only when the
// file's last-write time changed since the previous read.
#pragma once

#include <base/gfx/PictureHandle.h>
#include <launcher/Item.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace today {

class TodayModel {
 public:
  TodayModel();
  ~TodayModel();
  TodayModel(const TodayModel&) = delete;
  TodayModel& operator=(const TodayModel&) = delete;

  // True when the file was read again and the model replaced; false when its time is unchanged,
  // when it holds no whole "Launch" document (missing, torn, damaged) or when the registry names
  // no installation folder: the previous items stay.
  bool load();

  const std::vector<std::unique_ptr<Item>>& items() const { return items_; }
  PictureHandle background() const { return background_; }
  bool large_icons() const { return large_icons_ != 0; }
  int32_t indent() const { return indent_; }

  // How many times `load` looked up the file's time and parsed it; the refresh tests count them.
  uint64_t time_checks() const { return time_checks_; }
  uint64_t parses() const { return parses_; }

 private:
  void clear();

  // The last-write time at the last read, as a FILETIME count; 0 before any read.
  uint64_t file_time_ = 0;
  std::vector<std::unique_ptr<Item>> items_;
  PictureHandle background_;
  uint8_t large_icons_ = 0;
  int32_t indent_ = 1;
  // The path of launch.ini, rebuilt in place on every load.
  std::u16string path_;
  bool missing_folder_logged_ = false;
  uint64_t time_checks_ = 0;
  uint64_t parses_ = 0;
};

}  // namespace today
