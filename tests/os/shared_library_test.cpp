#include "platform/os/shared_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct LoadCase {
  const char* what;
  const char* soname;
  std::vector<const char*> functions;
  bool loads;
};

// A library loads only when it and every one of its functions are there.
TEST(SharedLibrary, LoadsOnlyWithEveryFunction) {
  const LoadCase cases[] = {
      {"library and functions there", "libm.so.6", {"cos", "sqrt"}, true},
      {"no functions asked for", "libm.so.6", {}, true},
      {"one function missing", "libm.so.6", {"cos", "vesmarin_no_such_function"}, false},
      {"library missing", "libvesmarin-no-such-library.so.0", {"cos"}, false},
  };
  for (const LoadCase& c : cases) {
    const os::SharedLibrary library(c.soname, c.functions);
    EXPECT_EQ(library.loaded(), c.loads) << c.what;
  }
}

TEST(SharedLibrary, FunctionsAreTheLibrarysOwn) {
  const char* const names[] = {"cos", "sqrt"};
  const os::SharedLibrary library("libm.so.6", names);
  ASSERT_TRUE(library.loaded());
  using Unary = double (*)(double);
  EXPECT_EQ(reinterpret_cast<Unary>(library.function(0))(0.0), 1.0);
  EXPECT_EQ(reinterpret_cast<Unary>(library.function(1))(16.0), 4.0);
}

// A call into a library that did not load is a fault of the caller: it ends the process with a
// message that names the function and the library, never a jump to a null address.
TEST(SharedLibraryDeathTest, FunctionOfALibraryThatDidNotLoadEndsTheProcess) {
  const char* const names[] = {"vesmarin_missing"};
  const os::SharedLibrary library("libvesmarin-no-such-library.so.0", names);
  EXPECT_DEATH(library.function(0), "vesmarin_missing called, but libvesmarin-no-such-library.so.0");
}

}  // namespace
