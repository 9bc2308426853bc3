/* tiloCapture through the real interpreter on sway, as with_wayland.sh sets it up (two outputs in a
   940 x 520 box, the second turned, two tiled windows on the first, a floating one and an X client
   on the second): every selector, frames and interiors, rectangles across and past the outputs.
   Each capture is compared pel by pel with what grim reads of the same area right after it.
   Arguments: the paths of waytool.sh and xtool.sh. */
parse arg waytool xtool
if \loadPackage() then exit 1
failures = 0
work = 'capture-wayland'
address system 'rm -rf' work '&& mkdir' work
screenHeight = 520

/* The desktop: both outputs as sway lays them out and turns them, black where neither is. */
failures = failures + samePels('desktop', tiloCapture('DESKTOP', work'/d.bmp'), work'/d.bmp', grab('all'), xtool)
failures = failures + expect('size of the desktop', firstLine(xtool 'size' work'/d.bmp'), '940 520')
failures = failures + samePels('desktop as PNG', tiloCapture('d', work'/d.png'), work'/d.png', grab('all'), xtool)

/* Windows by title, whole or partial, in any letter case; frames and interiors. */
alpha = firstLine(waytool 'frame "Vesmarin Alpha"')
beta = firstLine(waytool 'frame "vesmarin BETA"')
sizes = firstLine(waytool 'frame "Sizes 12345"')
failures = failures + samePels('exact title', tiloCapture('Vesmarin Alpha', work'/t.bmp'), work'/t.bmp', grab(alpha), xtool)
failures = failures + samePels('title in upper case', tiloCapture('VESMARIN BETA', work'/t.bmp'), work'/t.bmp', grab(beta), xtool)
failures = failures + samePels('partial title', tiloCapture('marin al', work'/t.bmp'), work'/t.bmp', grab(alpha), xtool)
failures = failures + samePels('floating window on the second output', tiloCapture('2345', work'/t.bmp'), work'/t.bmp', grab(sizes), xtool)
failures = failures + samePels('an X client on Xwayland', tiloCapture('an x client', work'/t.bmp'), work'/t.bmp', grab(firstLine(waytool 'frame "An X client"')), xtool)
failures = failures + samePels('INTERIOR', tiloCapture('Vesmarin Alpha', 'INTERIOR', work'/i.bmp'), work'/i.bmp', grab(firstLine(waytool 'interior "Vesmarin Alpha"')), xtool)
failures = failures + samePels('interior of the floating window', tiloCapture('sizes', 'i', work'/i.bmp'), work'/i.bmp', grab(firstLine(waytool 'interior "Sizes 12345"')), xtool)

/* The active window; the window under the pointer is something no Wayland client is told. */
call firstLine waytool 'focus "vesmarin BETA"'
failures = failures + samePels('CURRENT', tiloCapture('CURRENT', work'/c.bmp'), work'/c.bmp', grab(beta), xtool)
call firstLine waytool 'focus "Sizes 12345"'
failures = failures + samePels('c on the second output', tiloCapture('c', work'/c.bmp'), work'/c.bmp', grab(sizes), xtool)
failures = failures + expect('FOCUS', tiloCapture('focus', work'/x.bmp'), 'FOCUS not found.')

/* Rectangles: left, bottom, right, top from the lower left corner, both edges inside. */
answer = tiloCapture('DESKTOP', 600, 100, 699, 199, work'/r.bmp')
failures = failures + samePels('rectangle across both outputs', answer, work'/r.bmp', grab('600,'screenHeight - 1 - 199 '100x100'), xtool)
parse var alpha x','y width'x'height
answer = tiloCapture('vesmarin alpha', 0, 0, 49, 29, work'/r.bmp')
failures = failures + samePels('rectangle of a window', answer, work'/r.bmp', grab(x','y + height - 30 '50x30'), xtool)
answer = tiloCapture('d', 900, 200, 949, 249, work'/r.bmp')
call firstLine xtool 'paste 50x50' grab('900,'screenHeight - 1 - 249 '40x50') '40x50+0+0 +0+0' work'/edge.ppm'
failures = failures + samePels('rectangle past the right edge', answer, work'/r.bmp', work'/edge.ppm', xtool)

/* Without sway's socket windows have no place; the desktop needs none. */
socket = value('SWAYSOCK', '', 'ENVIRONMENT')
failures = failures + expect('a title without sway''s socket', tiloCapture('Vesmarin Alpha', work'/x.bmp'), 'VESMARIN ALPHA not found.')
failures = failures + samePels('the desktop without it', tiloCapture('d', work'/d-unplaced.bmp'), work'/d-unplaced.bmp', grab('all'), xtool)
call value 'SWAYSOCK', socket, 'ENVIRONMENT'

/* A compositor that stops answering: the capture gives up (after 5 seconds) instead of hanging. */
call firstLine waytool 'signal STOP'
answer = tiloCapture('d', work'/x.bmp')
call firstLine waytool 'signal CONT'
failures = failures + expect('a stopped compositor', answer, 'D not found.')
failures = failures + samePels('the compositor going on', tiloCapture('d', work'/d-again.bmp'), work'/d-again.bmp', grab('all'), xtool)

/* An empty WAYLAND_DISPLAY leaves X11, and there is no X display here. */
display = value('WAYLAND_DISPLAY', '', 'ENVIRONMENT')
failures = failures + expect('no Wayland display, no X display', tiloCapture('d', work'/x.bmp'), 'D not found.')
call value 'WAYLAND_DISPLAY', display, 'ENVIRONMENT'

failures = failures + expect('title that no window has', tiloCapture('No such window', work'/x.bmp'), 'NO SUCH WINDOW not found.')
failures = failures + expect('no file for failed captures', stream(work'/x.bmp', 'c', 'query exists'), '')

call tiloDropFuncs
if failures = 0 then address system 'rm -rf' work
exit failures \= 0

/* What grim reads now of an area ("X,Y WxH", or all for the whole desktop), as a file. */
grab: procedure expose waytool work
  parse arg area
  call firstLine waytool 'grab "'area'"' work'/reference.png'
  return work'/reference.png'
