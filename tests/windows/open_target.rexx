/* A target that a program holds open while tiloReSize would replace it: Windows refuses to replace
   a file open without delete sharing (as the C library opens every file), so the call answers as
   a failed write does and the file keeps its content. Once it is closed, the same call succeeds.
   Arguments: the source image and the target, an existing file. Prints both answers and what
   the target held after the first. */
parse arg source target
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
call stream target, 'c', 'open read'
held = tiloReSize(source, target, 20)
kept = linein(target, 1)
call stream target, 'c', 'close'
closed = tiloReSize(source, target, 20)
say held closed kept
call tiloDropFuncs
