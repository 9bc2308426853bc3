/* tiloCapture('CURRENT') for current.sh: the answer, and whether the target was written. */
parse arg target
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
rc = tiloCapture('CURRENT', , target)
say rc (stream(target, 'c', 'query exists') \= '')
exit 0
