/* File names in the active code page: under Wine in the C locale that is Windows-1252, where
   'e9'x is e-acute. Reads the source, writes a target and reads that back; prints the three
   answers. */
name = 'caf'||'e9'x
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
say tiloReSize(name'.png') '/' tiloReSize(name'.png', name'-small.bmp', 20) '/' tiloReSize(name'-small.bmp')
call tiloDropFuncs
