/* The example procedures, run as a user runs them (regina examples/NAME.rexx ...): their exit
   status, what they report, and the files they write, read back through the package.
   Arguments: the example (resize, thumbnails, thumbnails-shell, parallel, photos, versions or
   capture), the examples directory, the image-file library's fixtures directory and, for
   capture, the path of the capture tests' xtool.sh.
   Works in the current directory. */
parse arg example examples fixtures helper
if \loadPackage() then exit 1
failures = 0
work = 'work-'example
call tool 'rm -rf' work '&& mkdir' work
sample = examples'/sample.jpg'
select
  when example = 'resize' then call resizeExample
  when example = 'thumbnails' then call thumbnailsExample
  when example = 'thumbnails-shell' then do
    /* As on a system whose Regina lacks regutil: the directories go through the shell. */
    call tool 'sed "s/''regutil''/''no-such-package''/"' examples'/thumbnails.rexx >' work'/thumbnails.rexx'
    failures = failures + expect('the copy without regutil', ,
      pos("'no-such-package'", fileText(work'/thumbnails.rexx')) > 0, 1)
    examples = work
    call thumbnailsExample
  end
  when example = 'parallel' then call parallelExample
  when example = 'photos' then call photosExample
  when example = 'versions' then call versionsExample
  when example = 'capture' then call captureExample
  otherwise say 'FAILED: no example' example; exit 1
end
call tiloDropFuncs
if failures = 0 then call tool 'rm -rf' work
exit summary(failures)

resizeExample:
  /* Arguments; exit status; a line the report must contain; the target's "width height bpp", or
     '-' when no target may be written. */
  call case '', 2, 'Usage: resize.rexx source target', '-'
  call case sample work'/one.png 160 - lanczos', 0, 'tiloReSize answered 0: written', '160 120 24'
  call case sample work'/two.png 160', 0, 'target: 'work'/two.png (160 x 120 pels', '160 120 24'
  call case sample work'/box.jpg 200 200 mitchell aspect', 0, 'answered 0', '200 150 24'
  call case sample work'/tall.bmp - 60', 0, 'answered 0', '80 60 24'
  call case sample work'/stretched.tif 50 60 bilinear', 0, 'answered 0', '50 60 24'
  call case fixtures'/gif-frames.gif' work'/frame.png - - index=2', 0, 'answered 0', '14 11 4'
  call case fixtures'/gif-frames.gif' work'/frame9.png - - index=9', 1, 'answered 11', '-'
  call case sample work'/colour.gif 100 - lanczos', 1,,
    'answered 120: the target format cannot store', '-'
  call case 'no-such.jpg' work'/none.png 10', 1, 'answered 2: the source does not exist', '-'
  call case sample work'/huge.png 10001 10001', 1, 'answered 384: the new size is out of range', '-'
  call case sample work'/notype.qqq 10', 1, 'answered 11: unknown file type', '-'
  call unloadable 'resize', sample work'/never.png 10'
  return

/* resize.rexx with the arguments: its status, a line of its report, the target it wrote. */
case: procedure expose failures examples work
  parse arg arguments, status, line, size
  parse var arguments . target .
  label = 'resize.rexx' arguments
  failures = failures + expect(label': exit status', run('resize', arguments), status)
  failures = failures + expect(label': report', reported(line), 1)
  if size == '-' then failures = failures + expect(label': no target', exists(target), 0)
  else failures = failures + expect(label': target', tiloReSize(target), size)
  return

thumbnailsExample:
  src = work'/photos'
  call tool 'mkdir -p' src'/sub && cp' sample '"'src'/big photo.jpg"',
    '&& cp' fixtures'/png-rgba-8.png' fixtures'/gif-colours-16.gif' fixtures'/jpeg-gray.jpg' src,
    '&& cp' sample src'/sub/inside.jpg && echo text >' src'/notes.txt'
  failures = failures + expect('bmp source', tiloReSize(sample, src'/big photo.bmp', 320), 0)
  failures = failures + expect('tall source', tiloReSize(sample, src'/tall.png', 100, 300), 0)
  call truncate fixtures'/png-rgba-8.png', src'/broken.png', 100

  out = work'/thumbs'
  status = run('thumbnails', src out 100)
  failures = failures + expect('thumbnails: exit status with a broken image', status, 1)
  failures = failures + expect('thumbnails: summary', reported('6 written, 1 failed, 1 skipped'), 1)
  /* Both images named "big photo" get a thumbnail; ls lists the BMP first. */
  call thumb out'/big photo.jpg', '100 75 24'
  call thumb out'/big photo.jpg.jpg', '100 75 24'
  call thumb out'/tall.jpg', '33 100 24'
  call thumb out'/gif-colours-16.jpg', '19 11 24'
  call thumb out'/jpeg-gray.jpg', '19 11 8'
  failures = failures + expect('thumbnails: JPEG refused', reported('png-rgba-8.png: 120'), 1)
  call thumb out'/png-rgba-8.png', '19 11 32'
  failures = failures + expect('thumbnails: text file', reported('notes.txt: skipped: 11'), 1)
  failures = failures + expect('thumbnails: broken image', reported('broken.png: failed: 30'), 1)
  failures = failures + expect('thumbnails: no thumbnail of a failure', exists(out'/broken.jpg'), 0)
  failures = failures + expect('thumbnails: subdirectory left alone', exists(out'/inside.jpg'), 0)

  call tool 'rm' src'/broken.png'
  status = run('thumbnails', src work'/png 1000 PNG nearestneighbor')
  failures = failures + expect('thumbnails as PNG: exit status', status, 0)
  call thumb work'/png/gif-colours-16.png', '19 11 4'
  call thumb work'/png/big photo.png', '320 240 24'
  call thumb work'/png/big photo.jpg.png', '640 480 24'

  /* square, quality=N and recurse: filled squares, never enlarged, into a tree like the
     source's; a target inside the source is never read. */
  squares = src'/squares'
  status = run('thumbnails', src squares '64 SQUARE quality=40 recurse')
  failures = failures + expect('squares: exit status', status, 0)
  failures = failures + expect('squares: summary', reported('7 written, 0 failed, 1 skipped'), 1)
  call thumb squares'/big photo.jpg', '64 64 24'
  call thumb squares'/tall.jpg', '64 64 24'
  call thumb squares'/sub/inside.jpg', '64 64 24'
  call thumb squares'/jpeg-gray.jpg', '11 11 8'
  call thumb squares'/png-rgba-8.png', '11 11 32'
  status = run('thumbnails', src squares '64 square quality=40 recurse')
  failures = failures + expect('squares again: the target is not read', ,
    status reported('7 written, 0 failed, 1 skipped'), '0 1')
  call run 'thumbnails', src work'/squares90 64 square'
  failures = failures + expect('squares: quality 40 is smaller than the default', ,
    stream(squares'/big photo.jpg', 'c', 'query size') < ,
    stream(work'/squares90/big photo.jpg', 'c', 'query size'), 1)
  failures = failures + expect('squares: no subdirectories without recurse', ,
    exists(work'/squares90/sub/inside.jpg'), 0)

  failures = failures + expect('thumbnails: no arguments', run('thumbnails', ''), 2)
  failures = failures + expect('thumbnails: same directory', run('thumbnails', src src), 2)
  failures = failures + expect('thumbnails: gif', run('thumbnails', src work'/x 10 gif'), 2)
  failures = failures + expect('thumbnails: no size', run('thumbnails', src work'/x big'), 2)
  failures = failures + expect('thumbnails: quality', run('thumbnails', src work'/x 9 quality=101'), 2)
  failures = failures + expect('thumbnails: no source', run('thumbnails', work'/none' work'/x'), 2)
  call unloadable 'thumbnails', src work'/never'
  return

thumb: procedure expose failures
  parse arg file, size
  failures = failures + expect('thumbnail' file, tiloReSize(file), size)
  return

/* The first `bytes` bytes of a file, as another file. */
truncate: procedure
  parse arg from, to, bytes
  call charout to, charin(from, 1, bytes)
  call stream from, 'c', 'close'
  call stream to, 'c', 'close'
  return

/* parallel-thumbnails.sh: GNU parallel runs thumbnails.rexx once per file; every thumbnail is made
   as the directory form makes it, and each failed file counts in the exit status. */
parallelExample:
  src = work'/photos'
  call tool 'mkdir -p' src '&& cp' sample src'/photo.jpg && cp' fixtures'/png-rgba-8.png',
    fixtures'/gif-colours-16.gif' fixtures'/jpeg-gray.jpg' src '&& echo text >' src'/notes.txt'
  failures = failures + expect('tall source', tiloReSize(sample, src'/tall.png', 100, 300), 0)
  out = work'/thumbs'
  script = interpreterOnly() examples'/parallel-thumbnails.sh'
  failures = failures + expect('parallel: exit status', shell(script src out 100), 0)
  call thumb out'/photo.jpg', '100 75 24'
  call thumb out'/tall.jpg', '33 100 24'
  call thumb out'/gif-colours-16.jpg', '19 11 24'
  call thumb out'/jpeg-gray.jpg', '19 11 8'
  call thumb out'/png-rgba-8.png', '19 11 32'
  failures = failures + expect('parallel: one report per file', reported('1 written,'), 1)
  failures = failures + expect('parallel: text file', reported('notes.txt: skipped: 11'), 1)
  failures = failures + expect('parallel: files made', words(listing(out)), 5)

  call truncate fixtures'/png-rgba-8.png', src'/broken.png', 100
  call truncate fixtures'/jpeg-gray.jpg', src'/broken.jpg', 200
  failures = failures + expect('parallel: two broken images', shell(script src out 100), 2)
  failures = failures + expect('parallel: no thumbnail of a failure', exists(out'/broken.jpg'), 0)
  failures = failures + expect('parallel: usage', shell(script), 2)
  return

/* The start of a command line whose programs other than regina (GNU parallel, find, sed) run
   without the sanitizer runtime that the suite preloads into the interpreter: they are no part of
   the package, and its leak check would fail them. regina gets it back through a stand-in first on
   PATH. Empty when nothing is preloaded. */
interpreterOnly: procedure expose work out. err.
  preload = value('LD_PRELOAD', , 'ENVIRONMENT')
  if preload = '' then return ''
  call shell 'command -v regina'
  shim = directory()'/'work'/bin'
  call tool 'mkdir -p' shim
  call lineout shim'/regina', '#!/bin/sh'
  call lineout shim'/regina', 'LD_PRELOAD='preload 'exec' out.1 '"$@"'
  call lineout shim'/regina'
  call tool 'chmod +x' shim'/regina'
  return 'env -u LD_PRELOAD PATH='shim':$PATH'

/* The names in a directory, blank-separated. */
listing: procedure expose work out. err.
  call shell 'ls -1' arg(1)
  names = ''
  do i = 1 to out.0
    names = names out.i
  end
  return names

photosExample:
  status = run('photos', sample work '100 60')
  failures = failures + expect('photos: exit status', status, 0)
  call thumb work'/sample-web.jpg', '100 75 24'
  call thumb work'/sample-full.png', '640 480 24'
  call thumb work'/sample-full.webp', '640 480 24'
  failures = failures + expect('photos: reports the sizes', reported('sample-full.png: 640 480 24 in'), 1)
  /* The web copy is progressive (frame marker SOF2) at the quality asked for. */
  web = fileText(work'/sample-web.jpg')
  failures = failures + expect('photos: progressive web copy', pos('FFC2'x, web) > 0, 1)
  /* Both full copies hold the photo's pels as decoded: the lossless WebP reads back as the PNG. */
  failures = failures + expect('photos: lossless copies agree',,
    tiloReSize(work'/sample-full.webp', work'/back.png', , , , , 'compression=9'), 0)
  failures = failures + expect('photos: ... byte for byte', fileText(work'/back.png'),,
    fileText(work'/sample-full.png'))

  /* The sample as a phone stores a portrait photo: sideways, with Exif orientation 6 (turn right),
     a camera, a GPS position and an Adobe RGB profile, set by exiftool. The copies are upright
     and keep the profile; the one for publishing keeps the camera, not the position nor the
     profile. */
  profile = '/usr/share/color/icc/colord/AdobeRGB1998.icc'
  photo = work'/sideways.jpg'
  call tool 'cp' sample photo '&& exiftool -q -overwrite_original -n -Orientation=6 -Make=Canon',
    '-GPSLatitude=48.85 -GPSLatitudeRef=N "-icc_profile<='profile'"' photo
  failures = failures + expect('photos: sideways photo', run('photos', photo work '100'), 0)
  failures = failures + expect('photos: shown size', reported('480 x 640 pels as shown'), 1)
  call thumb work'/sideways-web.jpg', '75 100 24'
  call thumb work'/sideways-full.png', '480 640 24'
  copies = 'sideways-web.jpg sideways-full.png sideways-full.webp'
  do i = 1 to words(copies)
    failures = failures + expect('photos: profile kept in' word(copies, i),,
      shell('exiftool -b -icc_profile' work'/'word(copies, i) '| cmp -s -' profile), 0)
  end
  call thumb work'/sideways-publish.jpg', '75 100 24'
  failures = failures + expect('photos: published copy keeps the camera, upright',,
    shell('exiftool -q -s3 -n -Make -Orientation' work'/sideways-publish.jpg | paste -sd" " | grep -qx "Canon 1"'), 0)
  failures = failures + expect('photos: ... without GPS or profile',,
    shell('exiftool -q -s3 -GPSLatitude -ProfileDescription' work'/sideways-publish.jpg | grep -q .'), 1)

  /* An animated GIF gets an animated thumbnail: three frames of 160 x 120 pels. */
  call tool 'convert -delay 10 -size 320x240 xc:red xc:lime xc:blue -loop 0' work'/spinner.gif'
  failures = failures + expect('photos: animated source', run('photos', work'/spinner.gif' work), 0)
  failures = failures + expect('photos: animated thumbnail',,
    shell('webpmux -info' work'/spinner-thumb.webp | grep -cE "^ +[0-9]+: +160 +120"'), 0)
  failures = failures + expect('photos: ... of three frames', out.1, 3)

  failures = failures + expect('photos: quality out of range', run('photos', sample work '100 101'), 1)
  failures = failures + expect('photos: ... report', reported('failed: an option value'), 1)
  failures = failures + expect('photos: no arguments', run('photos', ''), 2)
  call unloadable 'photos', sample work
  return

versionsExample:
  failures = failures + expect('versions: exit status', run('versions', ''), 0)
  failures = failures + expect('versions: long text', out.1, tiloVersion())
  failures = failures + expect('versions: package', word(out.2, 2), '1.02')
  failures = failures + expect('versions: library', word(out.3, 3), tiloVersion('g'))
  parse version interpreter
  failures = failures + expect('versions: interpreter', subword(out.4, 2), interpreter)
  failures = failures + expect('versions: an argument', run('versions', 'x'), 2)
  call unloadable 'versions', ''
  return

/* Under with_x.sh: its windows "Vesmarin Alpha" and "vesmarin BETA" on a 1024 x 768 screen. */
captureExample:
  failures = failures + expect('desktop: exit status', run('capture', 'desktop' work'/d.png'), 0)
  failures = failures + expect('desktop', tiloReSize(work'/d.png'), '1024 768 24')
  call captured 'window', 'window' work'/w.png vesmarin alpha', work'/w.png',,
    reference(xtool('frame "Vesmarin Alpha"'))
  call captured 'interior', 'interior' work'/i.png Vesmarin Alpha', work'/i.png',,
    reference(xtool('client "Vesmarin Alpha"'))
  call captured 'rectangle of the desktop', 'rectangle' work'/r.png 10 20 109 219', work'/r.png',,
    reference('root', '100x200+10+'768 - 1 - 219)
  beta = xtool('frame "vesmarin BETA"')
  parse value xtool('size' reference(beta)) with . betaHeight
  call captured 'rectangle of a window', 'rectangle' work'/b.png 0 0 49 29 BETA', work'/b.png',,
    reference(beta, '50x30+0+'betaHeight - 30)

  failures = failures + expect('no such title', run('capture', 'window' work'/n.png No Such Window'), 1)
  failures = failures + expect('no such title: report', reported('NO SUCH WINDOW not found.'), 1)
  failures = failures + expect('empty rectangle', run('capture', 'rectangle' work'/e.png 10 20 5 219'), 1)
  failures = failures + expect('empty rectangle: report', reported('tiloCapture answered 12'), 1)
  failures = failures + expect('no such format', run('capture', 'desktop' work'/d.qqq'), 1)
  failures = failures + expect('no such format: report', reported('tiloCapture answered 11'), 1)
  display = value('DISPLAY', ':31999', 'ENVIRONMENT')
  failures = failures + expect('no display', run('capture', 'desktop' work'/x.png'), 1)
  failures = failures + expect('no display: report', reported('DESKTOP not found. (no window'), 1)
  call value 'DISPLAY', display, 'ENVIRONMENT'
  failures = failures + expect('no file for failures', exists(work'/x.png') exists(work'/n.png'), '0 0')

  failures = failures + expect('no arguments', run('capture', ''), 2)
  failures = failures + expect('window without title', run('capture', 'window' work'/w.png'), 2)
  failures = failures + expect('three edges', run('capture', 'rectangle' work'/r.png 1 2 3'), 2)
  failures = failures + expect('unknown mode', run('capture', 'screen' work'/s.png'), 2)
  call unloadable 'capture', 'desktop' work'/never.png'
  return

/* capture.rexx wrote the file, and it shows the pels of the reference. */
captured: procedure expose failures examples work helper out. err.
  parse arg label, arguments, file, reference
  failures = failures + expect(label': exit status', run('capture', arguments), 0)
  failures = failures + expect(label': pels', xtool('differ' file reference), 0)
  return

/* What xwd reads now from a window ('root': the screen), or from the part WxH+X+Y of it. */
reference: procedure expose helper work
  parse arg source, part
  file = work'/reference-'source'.ppm'
  call xtool 'dump' source file
  if part = '' then return file
  call xtool 'crop' file part work'/part.ppm'
  return work'/part.ppm'

xtool: procedure expose helper work
  call shell helper arg(1)
  if out.0 = 0 then return ''
  return out.1

/* The rexx executable cannot load function packages: the example says so and ends with 3. */
unloadable: procedure expose failures examples work out. err.
  parse arg name, arguments
  status = shell('rexx' examples'/'name'.rexx' arguments)
  failures = failures + expect(name'.rexx under rexx: exit status', status, 3)
  failures = failures + expect(name'.rexx under rexx: message', pos('cannot load', err.1) > 0, 1)
  return

/* Runs an example with regina; out. and err. receive its standard output and error lines. */
run: procedure expose examples work out. err.
  parse arg name, arguments
  return shell('regina' examples'/'name'.rexx' arguments)

/* Runs a command and answers its exit status; out. and err. receive its standard output and error
   lines. They go through files: the interpreter's own capture (address ... with output stem)
   copies overlapping memory on some outputs, which the address sanitizer refuses. */
shell: procedure expose work out. err.
  parse arg command
  address system command '>'work'/stdout.txt 2>'work'/stderr.txt'
  status = rc
  call readLines work'/stdout.txt', 'out.'
  call readLines work'/stderr.txt', 'err.'
  return status

readLines: procedure expose out. err.
  parse arg file, stem
  n = 0
  do while lines(file) > 0
    n = n + 1
    call value stem || n, linein(file)
  end
  call value stem'0', n
  call stream file, 'c', 'close'
  return

/* 1 when a line of the last run's output or error begins with the text or contains it. */
reported: procedure expose out. err.
  parse arg text
  do i = 1 to out.0
    if pos(text, out.i) > 0 then return 1
  end
  do i = 1 to err.0
    if pos(text, err.i) > 0 then return 1
  end
  say '  (output was:' out.0 'lines)'
  do i = 1 to out.0; say '  |' out.i; end
  do i = 1 to err.0; say '  !' err.i; end
  return 0

exists: procedure
  return stream(arg(1), 'c', 'query exists') \= ''

/* A shell command of the test's own, run without the sanitizer runtime that the interpreter may
   have been given (tools such as cp do not free all they take, which its leak check refuses). */
tool: procedure
  address system 'env -u LD_PRELOAD sh -c' "'"changestr("'", arg(1), "'\''")"'"
  if rc \= 0 then say 'FAILED: the command' arg(1)
  return
