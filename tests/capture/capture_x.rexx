/* tiloCapture through the real interpreter against a real X server, as with_x.sh sets it up: every
   way of choosing a window, frame and interior, rectangles, every result code. Each capture is
   compared pel by pel with what xwd reads from the same window or screen right after it; captures
   that should show the same pels write files of their own, so that none is compared with the file
   of an earlier one. Arguments: the path of xtool.sh, the depth of the screen. */
parse arg helper depth
if \loadPackage() then exit 1
failures = 0
work = 'capture-x-'depth
address system 'rm -rf' work '&& mkdir' work

screenHeight = 768
alpha = xtool('frame "Vesmarin Alpha"')
alphaClient = xtool('client "Vesmarin Alpha"')
beta = xtool('frame "vesmarin BETA"')
sizes = xtool('frame "Sizes 12345"')
parse value xtool('size' reference(alpha)) with alphaWidth alphaHeight
parse value xtool('size' reference(alphaClient)) with clientWidth clientHeight
failures = failures + expect('the interior is smaller than the frame', (clientWidth < alphaWidth) & (clientHeight < alphaHeight), 1)

/* The desktop, by every abbreviation of its keyword. */
do i = 1 to words('desktop Desk d DESKTOPS')
  sel = word('desktop Desk d DESKTOPS', i)
  call same 'selector' sel, tiloCapture(sel, work'/desk-'i'.bmp'), work'/desk-'i'.bmp', reference('root')
end
expectedBits = 24
if depth = 8 then expectedBits = 8
failures = failures + expect('bits per pel of a capture at depth' depth, bitCount(work'/desk-1.bmp'), expectedBits)
call same 'desktop as PNG', tiloCapture('d', work'/desk.png'), work'/desk.png', reference('root')

/* Titles, whole or partial, in any letter case. */
call same 'exact title', tiloCapture('Vesmarin Alpha', work'/t1.bmp'), work'/t1.bmp', reference(alpha)
call same 'title in lower case', tiloCapture('vesmarin alpha', work'/t2.bmp'), work'/t2.bmp', reference(alpha)
call same 'title in upper case', tiloCapture('VESMARIN BETA', work'/t3.bmp'), work'/t3.bmp', reference(beta)
call same 'partial title', tiloCapture('marin al', work'/t4.bmp'), work'/t4.bmp', reference(alpha)
call same 'numeric partial title', tiloCapture('2345', work'/t5.bmp'), work'/t5.bmp', reference(sizes)
call same 'abbreviated title', tiloCapture('sizes', work'/t6.bmp'), work'/t6.bmp', reference(sizes)

/* Frame and interior. */
call same 'WINDOW is the frame', tiloCapture('Vesmarin Alpha', 'window', work'/f.bmp'), work'/f.bmp', reference(alpha)
call same 'INTERIOR is the client window', tiloCapture('Vesmarin Alpha', 'INTERIOR', work'/i1.bmp'), work'/i1.bmp', reference(alphaClient)
call same 'i is the interior too', tiloCapture('Vesmarin Alpha', 'i', work'/i2.bmp'), work'/i2.bmp', reference(alphaClient)

/* The active window and the window under the pointer. */
call xtool 'activate "vesmarin BETA"'
call same 'CURRENT after activating beta', tiloCapture('CURRENT', work'/c.bmp'), work'/c.bmp', reference(beta)
call xtool 'activate "Vesmarin Alpha"'
call same 'c after activating alpha', tiloCapture('c', work'/c.bmp'), work'/c.bmp', reference(alpha)
call xtool 'pointer 650 450'
call same 'FOCUS over the sizes window', tiloCapture('focus', work'/p.bmp'), work'/p.bmp', reference(sizes)
call xtool 'pointer 900 700'
call same 'f over the empty desktop', tiloCapture('f', work'/p.bmp'), work'/p.bmp', reference('root')

/* Rectangles: left, bottom, right, top from the lower left corner, both edges inside. */
answer = tiloCapture('DESKTOP', 10, 20, 109, 219, work'/r.bmp')
call same 'rectangle of the desktop', answer, work'/r.bmp', reference('root', '100x200+10+'screenHeight - 1 - 219)
failures = failures + expect('its size', xtool('size' work'/r.bmp'), '100 200')
answer = tiloCapture('vesmarin alpha', 0, 0, 49, 29, work'/r.bmp')
call same 'rectangle of a window', answer, work'/r.bmp', reference(alpha, '50x30+0+'alphaHeight - 30)
call same 'integer second argument alone: whole window', tiloCapture('vesmarin alpha', 10, work'/r.bmp'), work'/r.bmp', reference(alpha)
answer = tiloCapture('d', 1000, -10, 1049, 9, work'/r.bmp')
call xtool 'paste 50x20' reference('root') '24x10+1000+758 +0+0' work'/edge.ppm'
call same 'rectangle past the corner of the screen', answer, work'/r.bmp', work'/edge.ppm'

/* Target names. */
address system 'rm -f temporary.bmp'
call same 'no target: temporary.bmp', tiloCapture('d'), 'temporary.bmp', reference('root')
address system 'rm -f temporary.bmp'
call same 'no extension: .bmp appended', tiloCapture('d', work'/noext'), work'/noext.bmp', reference('root')

/* A title beyond ASCII; letter case is folded for a to z only. */
sizesClient = xtool('client "Sizes 12345"')
call xtool 'retitle' sizesClient '"Größe ünd Zeit"'
call same 'UTF-8 title', tiloCapture('größe ünd zeit', work'/u1.bmp'), work'/u1.bmp', reference(sizes)
call same 'partial UTF-8 title', tiloCapture('ße ün', work'/u2.bmp'), work'/u2.bmp', reference(sizes)
failures = failures + expect('non-ASCII letters keep their case', tiloCapture('GRÖßE', work'/u.bmp'), 'GRÖßE not found.')
call xtool 'retitle' sizesClient '"Sizes 12345"'

/* Result codes. */
failures = failures + expect('rectangle of negative width', tiloCapture('d', 10, 20, 5, 219, work'/x.bmp'), '12')
failures = failures + expect('unknown file type', tiloCapture('d', work'/x.qqq'), '11')
failures = failures + expect('no file for the unknown type', exists(work'/x.qqq'), 0)
failures = failures + expect('directory that does not exist', tiloCapture('d', work'/no/such/dir/x.bmp'), '29')
failures = failures + expect('title that no window has', tiloCapture('No such window', work'/x.bmp'), 'NO SUCH WINDOW not found.')
failures = failures + expect('no arguments', tiloCapture(), ' not found.')
long = copies('Long title ', 500)
failures = failures + expect('a title of several kilobytes', tiloCapture(long, work'/x.bmp'), translate(long)' not found.')
failures = failures + expect('no file for failed captures', exists(work'/x.bmp'), 0)

/* No display to reach. */
display = value('DISPLAY', ':31999', 'ENVIRONMENT')
failures = failures + expect('no display', tiloCapture('Desk', work'/x.bmp'), 'DESK not found.')
call value 'DISPLAY', display, 'ENVIRONMENT'
call same 'the display again', tiloCapture('d', work'/again.bmp'), work'/again.bmp', reference('root')

call tiloDropFuncs
if failures = 0 then address system 'rm -rf' work
exit summary(failures)

/* The result is "0" and the file shows the pels of the reference. */
same: procedure expose failures helper work
  parse arg label, answer, file, reference
  failures = failures + expect(label '(result)', answer, '0')
  if answer = '0' then failures = failures + expect(label '(pels)', xtool('differ' file reference), '0')
  return

/* What xwd reads now from a window ('root': the screen), or from the part WxH+X+Y of it, as a file. */
reference: procedure expose helper work
  parse arg source, part
  call xtool 'dump' source work'/reference.ppm'
  if part = '' then return work'/reference.ppm'
  call xtool 'crop' work'/reference.ppm' part work'/part.ppm'
  return work'/part.ppm'

xtool: procedure expose helper
  parse arg command
  address system helper command with output stem out.
  if out.0 = 0 then return ''
  return out.1

exists: procedure
  parse arg file
  return stream(file, 'c', 'query exists') \= ''

/* The bits per pel that a BMP file's header gives. */
bitCount: procedure
  parse arg file
  bits = c2d(reverse(charin(file, 29, 2)))
  call stream file, 'c', 'close'
  return bits
