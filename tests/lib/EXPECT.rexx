/* expect(what, got, expected): answers 0 when got is exactly expected; otherwise reports the
   difference and answers 1, so that a procedure counts its failures with
   failures = failures + expect(...). The interpreter looks for an external function under its
   upper-case name, in the directories of REGINA_MACROS. */
parse arg what, got, expected
if got == expected then return 0
say 'FAILED:' what': got "'got'", expected "'expected'"'
return 1
