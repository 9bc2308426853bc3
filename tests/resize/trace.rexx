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
/* Names that try to end their line, write one of their own and reach the terminal. */
forged = '0a'x || 'vesmarin: tiloReSize: forged.png: answer 0' || '0a'x
say tiloReSize(dir'/missing' || '1b'x || '[2J' || forged || '.png', dir'/out.png', 10)
say tiloReSize(dir'/whole.png', dir'/out' || '1b'x || ']0;title' || '07'x || 'ff'x || '.xyz', 10)
exit 0
