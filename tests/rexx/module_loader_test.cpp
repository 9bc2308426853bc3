// The package loaded as ooRexx loads it, without ooRexx: this program plays the interpreter's side
// of the SAA function API. It keeps each registration's module name and entry point, and calls a
// function by opening `lib` + module name + `.so` exactly as registered (ooRexx tries no other
// case) and looking the entry point up there. The package's calls of the API find this program's
// definitions first, before the interpreter library it is linked with.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/rexx/rexxapi.h"

namespace {

struct Registration {
  std::string module, entry;
};

// Function names are not case-sensitive in REXX: the interpreter keeps them in upper case.
std::string upper(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

std::map<std::string, Registration>& registrations() {
  static std::map<std::string, Registration> table;
  return table;
}

}  // namespace

#define LOADER_API extern "C" __attribute__((visibility("default")))

LOADER_API APIRET APIENTRY RexxRegisterFunctionDll(PCSZ name, PCSZ module, PCSZ entry) {
  return registrations().emplace(upper(name), Registration{module, entry}).second ? RXFUNC_OK
                                                                                 : RXFUNC_DEFINED;
}

LOADER_API APIRET APIENTRY RexxDeregisterFunction(PCSZ name) {
  return registrations().erase(upper(name)) != 0 ? RXFUNC_OK : RXFUNC_NOTREG;
}

LOADER_API PVOID APIENTRY RexxAllocateMemory(ULONG size) { return std::malloc(size); }

namespace {

const char* const kFunctions[] = {"tiloLoadFuncs", "tiloDropFuncs", "tiloVersion", "tiloReSize",
                                  "tiloCapture"};

// The registered entry point of `name` in its module, opened by the registered name; null (with a
// failure) where either is missing. The module stays open, as the interpreter keeps it.
RexxFunctionHandler* registeredEntry(const std::string& name) {
  const auto found = registrations().find(upper(name));
  if (found == registrations().end()) {
    ADD_FAILURE() << name << " is not registered";
    return nullptr;
  }
  const std::string file = "lib" + found->second.module + ".so";
  void* module = dlopen(file.c_str(), RTLD_NOW);
  if (module == nullptr) {
    ADD_FAILURE() << name << ": " << dlerror();
    return nullptr;
  }
  auto* entry = reinterpret_cast<RexxFunctionHandler*>(dlsym(module, found->second.entry.c_str()));
  if (entry == nullptr) ADD_FAILURE() << name << ": no entry point " << found->second.entry;
  return entry;
}

// Calls `name` through its registration with the interpreter's block of 256 bytes; null stands for
// an omitted argument. Answers the result text.
std::string call(const std::string& name, std::vector<const char*> args = {}) {
  RexxFunctionHandler* entry = registeredEntry(name);
  if (entry == nullptr) return "(not callable)";
  std::vector<RXSTRING> argv;
  for (const char* a : args) {
    argv.push_back(RXSTRING{a != nullptr ? std::char_traits<char>::length(a) : 0,
                            const_cast<char*>(a)});
  }
  char block[256];
  RXSTRING result{sizeof block, block};
  EXPECT_EQ(entry(upper(name).c_str(), argv.size(), argv.data(), "SESSION", &result), 0u) << name;
  std::string text(result.strptr, result.strlength);
  if (result.strptr != block) std::free(result.strptr);
  return text;
}

TEST(ModuleLoader, EveryFunctionLoadsByItsRegisteredModuleNameAndDropLeavesNoRegistration) {
  // RxFuncAdd('tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'), as the reference writes it.
  ASSERT_EQ(RexxRegisterFunctionDll("tiloLoadFuncs", "vesmarin", "tiloLoadFuncs"), RXFUNC_OK);
  EXPECT_EQ(call("tiloLoadFuncs"), "");
  for (const char* fn : kFunctions) EXPECT_NE(registeredEntry(fn), nullptr) << fn;

  EXPECT_EQ(call("tiloVersion", {"r"}), "1.02");
  EXPECT_EQ(call("tiloVersion").rfind("Vesmarin: version 1.02, GBM: version ", 0), 0u);
  const std::string target = ::testing::TempDir() + "module_loader_lanczos.png";
  EXPECT_EQ(call("tiloReSize", {"examples/sample.jpg", target.c_str(), "100", nullptr, "lanczos"}),
            "0");
  EXPECT_EQ(call("tiloReSize", {target.c_str()}), "100 75 24");

  // Registrations outlive the process in ooRexx: the drop must take every one away, its own too.
  EXPECT_EQ(call("tiloDropFuncs"), "");
  EXPECT_TRUE(registrations().empty());
}

}  // namespace
