/* One capture of the desktop into the file named by the argument. */
parse arg target
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
exit tiloCapture('DESKTOP', target) \= '0'
