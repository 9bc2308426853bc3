/* expect(what, got, expected): answers 0 when got is exactly expected; otherwise reports the
   difference and answers 1, so that a procedure counts its failures with
   failures = failures + expect(...). The interpreter looks for an external function under its
   upper-case name, in the directories of REGINA_MACROS. */
parse arg what, got, expected
if got == expected then return 0
say 'FAILED:' what
say '  got:      "'shown(got)'"'
say '  expected: "'shown(expected)'"'
return 1

/* Long values (a whole file's pels, say) are cut to what a reader can take in. */
shown: procedure
  parse arg value
  if length(value) <= 200 then return value
  return left(value, 200)'...'
