// Why a reader of outside input refused it, and the one way that answer travels.
//
// Objects that read outside input (streams, archives, decoders, skins, pictures, key=value
// files) expose `const Status& status() const`. Functions that read it return their own value
// (a bitmap, a document's state, whether the stream ended well) and take a `Status&` that gets
// the rule when they fail; a caller with no use for the reason passes a local one and drops it.
// Nothing else carries a reason: no error lists, no optional pointers, no codes beside a value.
#pragma once

#include <string>
#include <utility>

// The rule the input broke; none while nothing broke. Mostly a static text that starts with
// the reader's name (u"PNG: IHDR is not the first chunk"); where the rule names what broke it,
// a text built when it broke (a stream's u"can't open file '...'"). Readers set it on failure
// only, so that sound input costs nothing and nothing is allocated.
// The first rule kept is the one that counts: what fails after it follows from it.
class Status {
 public:
  Status() = default;
  explicit Status(const char16_t* rule) : rule_(rule) {}
  explicit Status(std::u16string rule) : text_(std::move(rule)) {}

  bool ok() const { return rule_ == nullptr && text_.empty(); }
  // The broken rule, or "" when there is none.
  const char16_t* rule() const { return !text_.empty() ? text_.c_str() : rule_ ? rule_ : u""; }

  // Keeps the first rule given; false, so that a reader can answer `return status.fail(...)`.
  bool fail(const char16_t* rule) {
    if (ok()) rule_ = rule;
    return false;
  }
  bool fail(const Status& cause) {
    if (ok()) {
      rule_ = cause.rule_;
      text_ = cause.text_;
    }
    return false;
  }

 private:
  const char16_t* rule_ = nullptr;
  std::u16string text_;
};
