#!/usr/bin/env regina
/* versions.rexx: prints the versions of the vesmarin package, of its image-file library and of
   the REXX interpreter.
   Usage: versions.rexx
   Exit status: 0 printed, 2 wrong arguments, 3 the package cannot be loaded.
   Run it with regina (the rexx executable cannot load function packages). */
if arg(1) \= '' then do
  call lineout 'stderr', 'Usage: versions.rexx'
  exit 2
end
/* RxFuncAdd answers 0 when it registered the name, 10 when it was registered already. */
if RxFuncAdd('tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs') > 10 then do
  call lineout 'stderr', 'versions.rexx: cannot load the vesmarin package (libvesmarin.so);' ,
    'run this procedure with regina, with the package installed or on LD_LIBRARY_PATH'
  exit 3
end
call tiloLoadFuncs
say tiloVersion()
say 'package:      ' tiloVersion('rexx')
say 'image library:' tiloVersion('gbm')
parse version interpreter
say 'interpreter:  ' interpreter
call tiloDropFuncs
