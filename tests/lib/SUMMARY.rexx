/* summary(failures): reports how many checks failed, or that all passed, and answers the exit
   status for a procedure that ends with  exit summary(failures) */
parse arg failures
if failures > 0 then do
  say failures 'check(s) failed'
  return 1
end
say 'all checks passed'
return 0
