/*
 * Turns the messages the Today screen sends to the item window into calls on the form, and paints
 * the form over the parent's watermark. Selection messages switch the form's active state, while
 * navigation, action and corner taps become key events. A refresh query first lets the form update
 * itself, then compares its height with the one the Today screen holds. Handled messages clear
 * pass_on and return their own answer; the rest go to FormImpl. The window can outlive its form,
 * so handlers test the form pointer before using it.
 */
#include <today/FormToday.h>

#include <today/TodayControls.h>
#include <today/TodayRegistry.h>

#include <platform/kernel.h>
#include <platform/today.h>

#include <cstring>

namespace today {

namespace {

// A null name ends the table, not a key value: code 0 is both the "None" row and the key of the
// closing row.
struct KeyName {
  int32_t key;
  const char* name;
};

// Searched from the top; the first row with the code wins.
constexpr KeyName kKeyNames[] = {
    {0, "None"},   {1, "Shift"},        {2, "Ctrl"},        {3, "Alt"},        {4, "Left"},         {5, "Right"},
    {6, "Up"},     {7, "Down"},         {8, "Esc"},         {9, "Enter"},      {10, "Space"},       {11, "Backspace"},
    {12, "Del"},   {13, "Insert"},      {14, "Home"},       {15, "End"},       {16, "PageDown"},    {17, "PageUp"},
    {18, "Tab"},   {19, "ContextMenu"}, {20, "A"},          {21, "B"},         {22, "C"},           {23, "D"},
    {24, "E"},     {25, "F"},           {26, "G"},          {27, "H"},         {28, "I"},           {29, "J"},
    {30, "K"},     {31, "L"},           {32, "M"},          {33, "N"},         {34, "O"},           {35, "P"},
    {36, "Q"},     {37, "R"},           {38, "S"},          {39, "T"},         {40, "U"},           {41, "V"},
    {42, "W"},     {43, "X"},           {44, "Y"},          {45, "Z"},         {46, "0"},           {47, "1"},
    {48, "2"},     {49, "3"},           {50, "4"},          {51, "5"},         {52, "6"},           {53, "7"},
    {54, "8"},     {55, "9"},           {58, "CALL_MAKE"},  {59, "CALL_END"},  {56, "*"},           {57, "#"},
    {60, "SLIDE"}, {61, "SOFT_LEFT"},   {62, "SOFT_RIGHT"}, {63, "VOLUME_UP"}, {64, "VOLUME_DOWN"}, {0, nullptr},
};

constexpr LPARAM kCornerTap = 0x00010001;  // (1, 1): the Today screen's way of saying "action"

}  // namespace

// Returns a string literal, which the caller must not free. Code 56 gives "*" with length 1; code
// 65 has no row, so the result is null and length is 0.
const char* find_key_name(int32_t key, size_t& length) {
  for (const KeyName* row = kKeyNames; row->name != nullptr; ++row) {
    if (row->key == key) {
      length = std::strlen(row->name);
      return row->name;
    }
  }
  length = 0;
  return nullptr;
}

// An unknown code writes nothing, so the navigation log line then shows an empty pair of quotes.
Writer& write_key_name(Writer& writer, int32_t key) {
  size_t length = 0;
  const char* name = find_key_name(key, length);
  if (name != nullptr) writer.write_narrow(name);
  return writer;
}

Color get_today_text_colour(const Form& form) { return query_today_text_colour(form); }

FormTodayImpl::FormTodayImpl(HWND item_window) : FormImpl(item_window, false) {
  get_log().write_text(u"FormTodayImpl::FormTodayImpl\n");
}

FormTodayImpl::~FormTodayImpl() { get_log().write_text(u"FormTodayImpl::~FormTodayImpl\n"); }

LRESULT FormTodayImpl::on_message(UINT message, WPARAM wparam, LPARAM lparam, bool& pass_on) {
  Form* form = get_form();
  switch (message) {
    case WM_DESTROY:
      get_log().write_long(static_cast<long>(GetTickCount())).write_text(u"FormTodayImpl::WM_DESTROY 1\n");
      get_log().write_long(static_cast<long>(GetTickCount())).write_text(u"FormTodayImpl::WM_DESTROY 2\n");
      pass_on = false;
      return 0;
    case WM_MOVE:
    case WM_ERASEBKGND:
      // The whole form is repainted, because paint starts with a background drawn by the parent.
      // pass_on keeps the caller's value here.
      if (form != nullptr) form->invalidate(Point{0, 0}, form->get_size());
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      // Any other position is an ordinary pointer event. Each half of the corner tap becomes the
      // matching half of an Enter press.
      if (lparam != kCornerTap) return FormImpl::on_message(message, wparam, lparam, pass_on);
      pass_on = false;
      if (form != nullptr) {
        if (message == WM_LBUTTONDOWN)
          form->on_key_down(kKeyEnter);
        else
          form->on_key_up(kKeyEnter);
      }
      return 1;
    case WM_TODAYCUSTOM_QUERYREFRESHCACHE:
      pass_on = false;
      return answer_refresh_query(form, wparam);
    case WM_TODAYCUSTOM_RECEIVEDSELECTION:
      pass_on = false;
      get_log().write_text(u"WM_TODAYCUSTOM_RECEIVEDSELECTION\n");
      if (form != nullptr) form->set_active(true);
      get_log().write_text(u"WM_TODAYCUSTOM_RECEIVEDSELECTION 1\n");
      return 1;
    case WM_TODAYCUSTOM_LOSTSELECTION:
      pass_on = false;
      get_log().write_text(u"WM_TODAYCUSTOM_LOSTSELECTION\n");
      if (form != nullptr) form->set_active(false);
      return 1;
    case WM_TODAYCUSTOM_USERNAVIGATION: {
      pass_on = false;
      const KeyCode key = vk_to_key(static_cast<unsigned>(wparam));
      Writer& log = get_log().write_text(u"WM_TODAYCUSTOM_USERNAVIGATION = '");
      write_key_name(log, key).write_text(u"'\n");
      // The answer 0 tells the Today screen that the key was not used, so the selection may move
      // on to the neighbouring item.
      return form != nullptr && form->on_key_down(key) ? 1 : 0;
    }
    case WM_TODAYCUSTOM_ACTION:
      if (wparam == VK_RETURN && form != nullptr) {
        form->on_key_down(kKeyEnter);
        // The form may have gone while the key ran (a start can end the Today screen's item).
        if (get_form() != nullptr) get_form()->on_key_up(kKeyEnter);
      }
      return FormImpl::on_message(message, wparam, lparam, pass_on);
    default:
      return FormImpl::on_message(message, wparam, lparam, pass_on);
  }
}

// Returns 1 only when it has written a height into the item. With cyp 40 and a form 60 high, it
// stores 60 and returns 1; the next query finds 60 on both sides and returns 0. The form refreshes
// first because that can change its size.
LRESULT FormTodayImpl::answer_refresh_query(Form* form, WPARAM wparam) {
  if (form != nullptr) form->on_other_instance_started(u"refresh");
  get_log().write_text(u"WM_TODAYCUSTOM_QUERYREFRESHCACHE 2\n");
  auto* item = reinterpret_cast<TODAYLISTITEM*>(wparam);
  if (form == nullptr || item == nullptr) return 0;
  // The zero timeout only polls, so the query never blocks here. An unsignalled event leaves cyp
  // alone and returns 0; an event that cannot be opened does not hold the answer back.
  if (HANDLE ready = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"SYSTEM/ShellAPIReady")) {
    const DWORD waited = WaitForSingleObject(ready, 0);
    CloseHandle(ready);
    if (waited == WAIT_TIMEOUT) return 0;
  }
  get_log()
      .write_text(u"WM_TODAYCUSTOM_QUERYREFRESHCACHE 4 form->get_design_size().y=")
      .write_int(form->get_design_size().y)
      .write_text(u"\n");
  const int32_t current = form->get_size().y;
  // A negative height would wrap to a huge DWORD, so it becomes 0.
  const DWORD height = current > 0 ? static_cast<DWORD>(current) : 0;
  // A cyp of 0 never counts as unchanged.
  if (item->cyp != 0 && item->cyp == height) {
    get_log().write_text(u"WM_TODAYCUSTOM_QUERYREFRESHCACHE 5\n");
    return 0;
  }
  item->cyp = height;
  return 1;
}

FormToday::FormToday(Properties& properties, const std::u16string& form_kind, FormTodayImpl* window_object)
    : Form(nullptr, properties, form_kind, nullptr, window_object) {}

FormToday::~FormToday() = default;

void FormToday::paint(CanvasHolder& canvas, Point clip_position, Point clip_size) {
  const HWND window = get_window();
  TODAYDRAWWATERMARKINFO info{};
  info.hdc = canvas->dc();
  GetClientRect(window, &info.rc);
  info.hwnd = window;
  // SendMessageW returns only after the parent has drawn, so the watermark lies beneath the
  // controls; after Form::paint it would cover them.
  if (const HWND parent = GetParent(window))
    SendMessageW(parent, TODAYM_DRAWWATERMARK, 0, reinterpret_cast<LPARAM>(&info));
  Form::paint(canvas, clip_position, clip_size);
}

void FormToday::position() {}

}  // namespace today
