// One entry of the user's launcher list: a file (program, shortcut, document) or an applet
// (a settings page or an indicator). Items never change after construction.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/Canvas.h>
#include <base/io/Xml.h>
#include <launcher/IconRef.h>

#include <string>

class Item {
 public:
  // The type numbers that launch.ini and the add-items form use.
  enum Type : int {
    kApp = 0,
    kAppPgm = 1,
    kAppDoc = 2,
    kApl = 3,
    kAplInd = 4,
    kAplSet = 5,
  };

  Item() = default;
  virtual ~Item() = default;
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;

  // Width and height of the icon in the small or large size.
  virtual Point get_icon_size(bool large) const = 0;
  // Draws the icon with its top-left corner at `position`; false tells the caller to draw its
  // frame for a missing icon.
  virtual bool draw_icon(CanvasHolder& canvas, Point position, bool large) const = 0;
  // Appends one "Item" element describing the item to `parent`.
  virtual void save(const XmlNode& parent) const = 0;
  // Starts what the item stands for; always 0, whatever the outcome.
  virtual int launch() const = 0;
  virtual std::u16string get_name() const = 0;
  // The path of a file item, the applet id of an applet item.
  virtual std::u16string get_key() const = 0;
  virtual int get_type() const = 0;

  // A new item of the kind `type` keyed by `key`; null for a number outside 0..5.
  static Item* create(int type, const std::u16string& key);
  // A new item from one child of launch.ini's "Items" element; null when it is not an "Item"
  // element of a known type.
  static Item* create_from_node(const XmlNode& node);
};

// The file family: keyed by a path as stored (macros kept), with the shell's icons.
class ItemApp : public Item {
 public:
  explicit ItemApp(const std::u16string& path);

  Point get_icon_size(bool large) const override;
  bool draw_icon(CanvasHolder& canvas, Point position, bool large) const override;
  void save(const XmlNode& parent) const override;
  int launch() const override;
  std::u16string get_name() const override;
  std::u16string get_key() const override;
  int get_type() const override;

 protected:
  // The name written as the element's "type".
  virtual const char16_t* type_name() const;

 private:
  // The title is the path's base name, made when asked for: a long list keeps no second copy.
  std::u16string path_;
  IconRef small_icon_;
  IconRef large_icon_;
};

// A program or shortcut chosen from the programs group.
class ItemAppPgm : public ItemApp {
 public:
  using ItemApp::ItemApp;
  int get_type() const override;

 protected:
  const char16_t* type_name() const override;
};

// A document chosen from the documents group.
class ItemAppDoc : public ItemApp {
 public:
  using ItemApp::ItemApp;
  int get_type() const override;

 protected:
  const char16_t* type_name() const override;
};

// The applet family: keyed by an id of the applet tables, with the icon catalogue's pictures.
class ItemApl : public Item {
 public:
  explicit ItemApl(const std::u16string& id);

  Point get_icon_size(bool large) const override;
  bool draw_icon(CanvasHolder& canvas, Point position, bool large) const override;
  void save(const XmlNode& parent) const override;
  int launch() const override;
  std::u16string get_name() const override;
  std::u16string get_key() const override;
  int get_type() const override;
  // The key without a copy, for what asks it of many items in a row.
  const std::u16string& id() const { return id_; }

 protected:
  virtual const char16_t* type_name() const;

 private:
  std::u16string id_;
};

// An indicator: RAM, ROM, Storage, Battery or Backlight.
class ItemAplInd : public ItemApl {
 public:
  using ItemApl::ItemApl;
  int get_type() const override;

 protected:
  const char16_t* type_name() const override;
};

// A settings applet of the control panel.
class ItemAplSet : public ItemApl {
 public:
  using ItemApl::ItemApl;
  int get_type() const override;

 protected:
  const char16_t* type_name() const override;
};
