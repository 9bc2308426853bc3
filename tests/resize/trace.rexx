/* Failing and succeeding calls for trace.sh: the files are in the folder given as the argument. */
parse arg dir
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
say tiloReSize(dir'/missing.png', dir'/out.png', 10)
say tiloReSize(dir'/cut.jpg', dir'/out.png', 10)
say tiloReSize(dir'/cut.png', dir'/out.png', 10)
say tiloReSize(dir'/whole.png', dir'/out.xyz', 10)
say tiloReSize(dir'/whole.png', dir'/out.png', 10)
say tiloReSize(dir'/whole.png')
say tiloCapture('DESKTOP', , dir'/screen.png')
exit 0
