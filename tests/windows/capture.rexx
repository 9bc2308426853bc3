/* The captures that tests/windows/capture.sh compares with xwd: the desktop, a rectangle of it,
   a window by part of its title, its interior, the active window, the window under the pointer
   (argument 'pointer-on-window' or 'pointer-on-desktop' names the file), and a title that no
   window has. Prints each target with the answer. */
parse arg only
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
if only \= '' then do
  say only tiloCapture('FOCUS', only'.bmp')
  exit 0
end
say 'desktop' tiloCapture('DESKTOP', 'desktop.bmp')
say 'rectangle' tiloCapture('DESKTOP', 10, 20, 109, 69, 'rectangle.bmp')
say 'window' tiloCapture('minE', 'window.bmp')
say 'interior' tiloCapture('WINEMINE', 'INTERIOR', 'interior.bmp')
say 'current' tiloCapture('CURRENT', 'current.bmp')
say 'missing' tiloCapture('no such window', 'missing.bmp')
call tiloDropFuncs
