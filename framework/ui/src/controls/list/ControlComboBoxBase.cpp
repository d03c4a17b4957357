#include <ui/controls/list/ControlComboBoxBase.h>

ControlComboBoxBase::ControlComboBoxBase(Container& container, const std::u16string& name, Kind kind)
    : ControlDropdownList(container, name, kind), edit_(inner(), get_string(u"EditKind", u""), kKindPath) {
  // The container placed the control before its parts existed.
  set_rect(position(), size());
}

ControlComboBoxBase::~ControlComboBoxBase() = default;
