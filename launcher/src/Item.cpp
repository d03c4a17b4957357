// The six item kinds: file items with the shell's icons, applet items with the catalogue's.
#include <launcher/Item.h>

#include <base/core/Text.h>
#include <base/gfx/Resample.h>
#include <base/io/Paths.h>
#include <launcher/Applets.h>
#include <launcher/IconCatalogue.h>

namespace {

constexpr const char16_t* kTypeNames[] = {u"app", u"app_pgm", u"app_doc", u"apl", u"apl_ind", u"apl_set"};

// The catalogue's picture for an applet id from the sheet that the icon size of the size class
// is drawn from: "RAM_16".
const PictureHandle* applet_picture(const std::u16string& id, bool large) {
  static const PictureHandle kNone;
  IconCatalogue* catalogue = IconCatalogue::instance();
  if (!catalogue) return &kNone;
  return &catalogue->get(id + u"_" + decimal_text(IconCatalogue::nearest_sheet_size(get_icon_size(large))));
}

// The shell's icon size of the size class, as a square. Out here, where the items' own
// get_icon_size does not hide the free one.
Point shell_icon_size(bool large) {
  const int s = get_icon_size(large);
  return {s, s};
}

bool has_picture(const PictureHandle& picture) {
  return picture.rep() != nullptr && picture.size().x > 0 && picture.size().y > 0;
}

}  // namespace

Item* Item::create(int type, const std::u16string& key) {
  switch (type) {
    case kApp:
      return new ItemApp(key);
    case kAppPgm:
      return new ItemAppPgm(key);
    case kAppDoc:
      return new ItemAppDoc(key);
    case kApl:
      return new ItemApl(key);
    case kAplInd:
      return new ItemAplInd(key);
    case kAplSet:
      return new ItemAplSet(key);
    default:
      return nullptr;
  }
}

Item* Item::create_from_node(const XmlNode& node) {
  if (xml_node_name(node) != u"Item") return nullptr;
  std::u16string type;
  xml_get_string(node, u"type", type);
  for (int number = kApp; number <= kAplSet; ++number) {
    if (type != kTypeNames[number]) continue;
    std::u16string key;
    xml_get_string(node, number <= kAppDoc ? u"path" : u"id", key);
    return create(number, key);
  }
  return nullptr;
}

ItemApp::ItemApp(const std::u16string& path) : path_(path), small_icon_(path, false), large_icon_(path, true) {}

Point ItemApp::get_icon_size(bool large) const { return shell_icon_size(large); }

bool ItemApp::draw_icon(CanvasHolder& canvas, Point position, bool large) const {
  const IconRef& icon = large ? large_icon_ : small_icon_;
  if (!icon.is_valid()) return false;
  icon.draw(canvas, position);
  return true;
}

void ItemApp::save(const XmlNode& parent) const {
  XmlNode element = xml_append_child(parent, u"Item");
  xml_set_attribute(element, u"type", type_name());
  xml_set_string(element, u"path", path_);
}

int ItemApp::launch() const {
  execute_file(path_, u"");
  return 0;
}

std::u16string ItemApp::get_name() const { return base_name(path_); }
std::u16string ItemApp::get_key() const { return path_; }
int ItemApp::get_type() const { return kApp; }
const char16_t* ItemApp::type_name() const { return kTypeNames[kApp]; }

int ItemAppPgm::get_type() const { return kAppPgm; }
const char16_t* ItemAppPgm::type_name() const { return kTypeNames[kAppPgm]; }
int ItemAppDoc::get_type() const { return kAppDoc; }
const char16_t* ItemAppDoc::type_name() const { return kTypeNames[kAppDoc]; }

ItemApl::ItemApl(const std::u16string& id) : id_(id) {}

// At the size of the shell's icons, whichever sheet the cell comes from, so that one row of
// the grid holds icons of one size on every screen density.
Point ItemApl::get_icon_size(bool large) const {
  if (!has_picture(*applet_picture(id_, large))) return Point{0, 0};
  return shell_icon_size(large);
}

bool ItemApl::draw_icon(CanvasHolder& canvas, Point position, bool large) const {
  const PictureHandle& picture = *applet_picture(id_, large);
  // An empty picture counts as not drawn, so the caller draws its frame for a missing icon.
  if (!has_picture(picture)) return false;
  draw_resampled(canvas, picture, position, get_icon_size(large));
  return true;
}

void ItemApl::save(const XmlNode& parent) const {
  XmlNode element = xml_append_child(parent, u"Item");
  xml_set_attribute(element, u"type", type_name());
  xml_set_string(element, u"id", id_);
}

int ItemApl::launch() const {
  launch_applet(id_);
  return 0;
}

std::u16string ItemApl::get_name() const { return get_applet_name(id_); }
std::u16string ItemApl::get_key() const { return id_; }
int ItemApl::get_type() const { return kApl; }
const char16_t* ItemApl::type_name() const { return kTypeNames[kApl]; }

int ItemAplInd::get_type() const { return kAplInd; }
const char16_t* ItemAplInd::type_name() const { return kTypeNames[kAplInd]; }
int ItemAplSet::get_type() const { return kAplSet; }
const char16_t* ItemAplSet::type_name() const { return kTypeNames[kAplSet]; }
