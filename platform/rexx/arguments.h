// The arguments of one call of a REXX function, as plain text. This header carries none of the
// interpreter's types: the functions and their tests build without the interpreter, and only the
// function frame (rexx/) turns the interpreter's descriptors into this view.
#pragma once

#include <cstddef>
#include <span>

namespace rexxapi {

// The arguments by REXX position (1-based). An argument is present when the call has at least k
// arguments and its text is not null; its text ends at the first NUL. The view does not own the
// texts, which must outlive it.
class Arguments {
 public:
  // texts[k - 1] is the text of argument k, null for an argument left out.
  explicit Arguments(std::span<const char* const> texts) : texts_(texts) {}

  std::size_t count() const { return texts_.size(); }
  bool present(std::size_t k) const {
    return k >= 1 && k <= texts_.size() && texts_[k - 1] != nullptr;
  }
  // The text of argument k, or null when it is omitted.
  const char* text(std::size_t k) const { return present(k) ? texts_[k - 1] : nullptr; }

 private:
  std::span<const char* const> texts_;
};

}  // namespace rexxapi
