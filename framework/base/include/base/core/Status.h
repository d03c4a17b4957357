// Why a reader of outside input refused it.
#pragma once

// The rule the input broke, as a static text that starts with the reader's name
// (u"PNG: IHDR is not the first chunk"); none while nothing broke. Readers set it on failure
// only, to a string literal, so that sound input costs nothing and nothing is allocated. The
// first rule kept is the one that counts: what fails after it follows from it.
class Status {
 public:
  constexpr Status() = default;
  constexpr explicit Status(const char16_t* rule) : rule_(rule) {}

  constexpr bool ok() const { return rule_ == nullptr; }
  // The broken rule, or "" when there is none.
  constexpr const char16_t* rule() const { return rule_ ? rule_ : u""; }

  // Keeps the first rule given; false, so that a reader can answer `return status.fail(...)`.
  constexpr bool fail(const char16_t* rule) {
    if (!rule_) rule_ = rule;
    return false;
  }
  constexpr bool fail(const Status& cause) { return cause.ok() ? false : fail(cause.rule_); }

 private:
  const char16_t* rule_ = nullptr;
};
