#!/usr/bin/env regina
/* capture.rexx: captures the screen, a window or a rectangle into an image file with the
   vesmarin package.
   Usage: capture.rexx desktop target
          capture.rexx window target title
          capture.rexx interior target title
          capture.rexx rectangle target left bottom right top [title]
     target     the image file; its extension chooses the format (png bmp jpg tif ...)
     title      the window's title, whole or a part of it, in any letter case (the rest of the
                line, blanks included); a part picks the last window in the window manager's
                list that contains it. A title that begins with DESKTOP, CURRENT or FOCUS, or
                is an abbreviation of one, names that window instead (see the reference).
     window     the window with its frame; interior: the application's window inside the frame
     rectangle  the pels left to right and bottom to top (both included), counted from the
                lower left corner of the window, or of the screen when no title is given
   Examples: capture.rexx desktop screen.png
             capture.rexx window editor.png My Editor
             capture.rexx rectangle corner.png 0 0 99 49
   The X display is the one that DISPLAY names.
   Exit status: 0 written, 1 the capture failed, 2 wrong arguments, 3 the package cannot be loaded.
   Run it with regina (the rexx executable cannot load function packages). */
parse arg mode target rest
rest = strip(rest)
mode = translate(mode)
select
  when target = '' then call usage
  when mode = 'DESKTOP' & rest = '' then call load 'DESKTOP', 'WINDOW'
  when mode = 'WINDOW' & rest \= '' then call load rest, 'WINDOW'
  when mode = 'INTERIOR' & rest \= '' then call load rest, 'INTERIOR'
  when mode = 'RECTANGLE' then do
    parse var rest left bottom right top title
    if \(datatype(left, 'W') & datatype(bottom, 'W') & datatype(right, 'W') & datatype(top, 'W'))
      then call usage 'the rectangle is four whole numbers: left bottom right top'
    if title = '' then title = 'DESKTOP'
    call load title
  end
  otherwise call usage
end

/* The target is always the last argument, and the area is always given, so that no target name
   is taken for an area keyword. */
if mode = 'RECTANGLE' then answer = tiloCapture(title, left, bottom, right, top, target)
else answer = tiloCapture(selector, area, target)
if answer == '0' then
  say target':' describe(tiloReSize(target))
else if right(answer, 11) == ' not found.' then
  say answer '(no window has that title, or no X display can be reached: is DISPLAY set?)'
else
  say 'tiloCapture answered' answer':' meaning(answer)
call tiloDropFuncs
exit answer \== '0'

/* Loads the package and keeps the window selector and the area for the capture. */
load:
  parse arg selector, area
  /* RxFuncAdd answers 0 when it registered the name, 10 when it was registered already. */
  if RxFuncAdd('tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs') > 10 then do
    call lineout 'stderr', 'capture.rexx: cannot load the vesmarin package (libvesmarin.so);' ,
      'run this procedure with regina, with the package installed or on LD_LIBRARY_PATH'
    exit 3
  end
  call tiloLoadFuncs
  return

describe: procedure
  parse arg w h bpp
  return w 'x' h 'pels,' bpp 'bits per pixel'

/* Every result code of tiloCapture besides "0" and the not-found message. */
meaning: procedure
  parse arg code
  select
    when code = 8 then return 'not enough memory'
    when code = 11 then return 'no image format has the extension of the target'
    when code = 12 then return 'the capture cannot be made (is the rectangle empty or too large?)'
    when code = 29 then return 'the target cannot be created or written'
    otherwise return 'result' code
  end

usage: procedure
  if arg(1) \= '' then call lineout 'stderr', 'capture.rexx:' arg(1)
  call lineout 'stderr', 'Usage: capture.rexx desktop target'
  call lineout 'stderr', '       capture.rexx window target title'
  call lineout 'stderr', '       capture.rexx interior target title'
  call lineout 'stderr', '       capture.rexx rectangle target left bottom right top [title]'
  exit 2
