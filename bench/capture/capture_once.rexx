/* One capture into the file named by the first word of the argument, of the window that the rest
   names (the desktop when there is no rest). */
parse arg target selector
if selector = '' then selector = 'DESKTOP'
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
exit tiloCapture(selector, target) \= '0'
