/* tiloCapture on a compositor that offers clients no screen-copy (headless weston, as GNOME), as
   with_wayland.sh weston-portal sets it up: the desktop and its rectangles come through the desktop
   portal, whose stand-in backend answers with the picture that VESMARIN_TEST_SCREENSHOT names;
   window selectors find nothing. With the argument deny the backend refuses, as a user may.
   Arguments: grant or deny, the path of xtool.sh. */
parse arg answer xtool
if \loadPackage() then exit 1
failures = 0
work = 'capture-portal-'answer
address system 'rm -rf' work '&& mkdir' work
screenshot = value('VESMARIN_TEST_SCREENSHOT', , 'ENVIRONMENT')

if answer = 'deny' then do
  failures = failures + expect('refused desktop', tiloCapture('DESKTOP', work'/x.bmp'), 'DESKTOP not found.')
  failures = failures + expect('refused rectangle', tiloCapture('d', 0, 0, 9, 9, work'/x.bmp'), 'D not found.')
  failures = failures + expect('no file', stream(work'/x.bmp', 'c', 'query exists'), '')
end
else do
  failures = failures + samePels('desktop', tiloCapture('DESKTOP', work'/d.bmp'), work'/d.bmp', screenshot, xtool)
  failures = failures + samePels('desktop as PNG', tiloCapture('d', work'/d.png'), work'/d.png', screenshot, xtool)
  failures = failures + samePels('interior of the desktop', tiloCapture('d', 'interior', work'/di.bmp'), work'/di.bmp', screenshot, xtool)
  call firstLine xtool 'crop' screenshot '100x200+10+'480 - 1 - 219 work'/part.ppm'
  failures = failures + samePels('rectangle', tiloCapture('DESKTOP', 10, 20, 109, 219, work'/r.bmp'), work'/r.bmp', work'/part.ppm', xtool)
  do i = 1 to words('CURRENT FOCUS')
    selector = word('CURRENT FOCUS', i)
    failures = failures + expect(selector, tiloCapture(selector, work'/x.bmp'), selector 'not found.')
  end
  failures = failures + expect('a title', tiloCapture('Vesmarin Alpha', work'/x.bmp'), 'VESMARIN ALPHA not found.')
  failures = failures + expect('no file for windows', stream(work'/x.bmp', 'c', 'query exists'), '')
end

call tiloDropFuncs
if failures = 0 then address system 'rm -rf' work
exit failures \= 0
