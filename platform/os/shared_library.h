// A shared library opened when it is first needed instead of when the package is loaded, and the
// forwarding functions that let code call it as if it were linked.
//
// Every process that loads the package would otherwise pay for the libraries that only some calls
// use (a codec and the dozen libraries behind it, the D-Bus client), and for their initialisers.
// The layer that uses such a library keeps one list of the functions it calls, a macro taking F
// whose entries are F(result, name, (parameters), (arguments)), such as
//
//   F(int, example_open, (const char* name, int flags), (name, flags))
//
// and gives each one definition with the library's own declared signature (its header is
// included, so a definition that differs from the declaration does not compile):
//
//   namespace layer {
//   VESMARIN_SHARED_LIBRARY(example, ExampleSlot, "libexample.so.1", EXAMPLE_FUNCTIONS)
//   }
//   #define EXAMPLE_FORWARD(...) VESMARIN_SHARED_FUNCTION_FORWARD(layer::example, layer::ExampleSlot, __VA_ARGS__)
//   extern "C" { EXAMPLE_FUNCTIONS(EXAMPLE_FORWARD) }
//
// The function-local static opens the library once, on the first call from any thread.
// The package is linked with -Wl,--no-undefined, so a function called without an entry in its
// library's list fails the build rather than the interpreter's loading of the package.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace os {

class SharedLibrary {
 public:
  // Opens `soname` and resolves each of `functions`. When the library or any of the functions is
  // missing the library is closed again and loaded() is false. A library that loaded stays loaded
  // for the life of the process, as a linked one would.
  SharedLibrary(const char* soname, std::span<const char* const> functions);
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool loaded() const { return loaded_; }

  // The address of functions[index]. Calling into a library that did not load is a fault of the
  // caller, which must test loaded() at its entry points: the process ends with a message.
  void* function(std::size_t index) const;

 private:
  const char* soname_;
  std::span<const char* const> names_;
  std::vector<void*> addresses_;  // empty unless every function resolved
  bool loaded_ = false;
};

}  // namespace os

// The pieces of a function list entry F(result, name, (parameters), (arguments)).
#define VESMARIN_SHARED_FUNCTION_SLOT(result, name, parameters, arguments) name,
#define VESMARIN_SHARED_FUNCTION_NAME(result, name, parameters, arguments) #name,
// The enumeration `slots` of the function list `functions` and `library()`, answering the
// SharedLibrary of `soname` with those functions.
#define VESMARIN_SHARED_LIBRARY(library, slots, soname, functions)                       \
  enum class slots { functions(VESMARIN_SHARED_FUNCTION_SLOT) };                          \
  inline const os::SharedLibrary& library() {                                             \
    static constexpr const char* kNames[] = {functions(VESMARIN_SHARED_FUNCTION_NAME)};   \
    static const os::SharedLibrary opened(soname, kNames);                                \
    return opened;                                                                        \
  }
// The forwarding definition of one entry; `library` is a function answering the SharedLibrary,
// `slots` the enumeration of the list.
#define VESMARIN_SHARED_FUNCTION_FORWARD(library, slots, result, name, parameters, arguments) \
  result name parameters {                                                                  \
    return reinterpret_cast<decltype(&name)>(                                                \
        library().function(static_cast<std::size_t>(slots::name))) arguments;               \
  }
