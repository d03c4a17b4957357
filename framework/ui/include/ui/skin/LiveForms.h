// The live forms, in order of construction: what a change of skin or language rebuilds.
#pragma once

#include <vector>

class Properties;

// What a skin or language load needs of a form; the form class implements it.
class SkinnedForm {
 public:
  // The Properties the form was built with.
  virtual const Properties* skin_properties() const = 0;
  // Rebuilds the form from its Properties' current skin and language.
  virtual void reload_skin() = 0;

 protected:
  ~SkinnedForm() = default;
};

// A form appends itself when constructed and removes itself when destroyed. User-interface
// thread only.
std::vector<SkinnedForm*>& live_forms();
