// Stands in for the interpreter's header on the include path of targets that must build without
// it (see vesmarin_without_interpreter in platform/rexx/CMakeLists.txt). Their sources see calls
// through platform/rexx/arguments.h only.
#error "this target is built without the interpreter: include platform/rexx/arguments.h, not <rexxsaa.h>"
