/* Captures the desktop into one file, again and again, until a capture answers something else than
   "0" or `times` captures are done; prints the last answer and then that the procedure went on.
   Arguments: the target, the number of captures. */
parse arg target times
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
do times
  answer = tiloCapture('DESKTOP', target)
  if answer \= 0 then leave
end
say answer
say 'the procedure went on'
exit 0
