/* The metadata words of the writer (keepexif, keepxmp, keepmeta, nogps, strip) and srgb, through
   the real interpreter, with exiftool, Little CMS's jpgicc and ImageMagick as the references.
   Argument: a HEIF file written by another program. Works in the current directory. */
parse arg heif
if \loadPackage() then exit 1
/* The tools run without the sanitizer runtime that the sanitizer build preloads into this
   procedure: its leak checker would stop exiftool's Perl at every exit. */
call value 'LD_PRELOAD', '', 'ENVIRONMENT'
failures = 0

/* A camera photo: 64 by 48, turned by its Exif (orientation 6), with GPS, a thumbnail, XMP
   rights and an Adobe RGB profile. */
'convert -size 64x48 gradient:red-lime -quality 95 photo.jpg'
'convert -size 16x12 xc:green thumb.jpg'
'exiftool -q -overwrite_original -n -Make=Canon -Model=EOS -DateTimeOriginal="2024:05:06 07:08:09"',
  '-Copyright="A. Person" -GPSLatitude=48.85 -GPSLatitudeRef=N -GPSLongitude=2.35',
  '-GPSLongitudeRef=E -Orientation=6 -ExifImageWidth=64 -ExifImageHeight=48',
  '"-ThumbnailImage<=thumb.jpg" -XMP-dc:Rights="All rights reserved"',
  '"-icc_profile<=/usr/share/color/icc/colord/AdobeRGB1998.icc" photo.jpg'
camera = 'Canon|EOS|2024:05:06 07:08:09|A. Person'
formats = 'jpg png webp tif jxl avif'

do f = 1 to words(formats)
  ext = word(formats, f)
  /* The four tags travel, the pels stand upright and the thumbnail is gone; the size is new (a
     TIFF states it in its own tags: Exif records PixelXDimension for compressed images only). */
  call resize 'keepexif', 'exif.'ext
  failures = failures + expect(ext 'keepexif: camera, date, copyright', ,
    tags('exif.'ext, 'Make|Model|DateTimeOriginal|Copyright'), camera)
  size = '24|32'
  if ext = 'tif' then size = '-|-'
  failures = failures + expect(ext 'keepexif: upright, new size, GPS, no thumbnail, no XMP', ,
    tags('exif.'ext, 'Orientation#|ExifImageWidth|ExifImageHeight|GPSLatitude#|ThumbnailLength|XMP-dc:Rights'), ,
    '1|'size'|48.85|-|-')
  call resize 'nogps', 'nogps.'ext
  failures = failures + expect(ext 'nogps keeps the rest and drops the GPS IFD', ,
    tags('nogps.'ext, 'Make|GPSLatitude|GPSVersionID'), 'Canon|-|-')
  call resize 'keepxmp', 'xmp.'ext
  failures = failures + expect(ext 'keepxmp: rights, no Exif', tags('xmp.'ext, 'XMP-dc:Rights|Make'), ,
    'All rights reserved|-')
  call resize 'KeepMeta nogps', 'meta.'ext
  failures = failures + expect(ext 'keepmeta nogps', tags('meta.'ext, 'Make|XMP-dc:Rights|GPSLatitude'), ,
    'Canon|All rights reserved|-')
end

/* The copies are sources in turn: their readers find what the writers stored. */
do f = 1 to words(formats)
  ext = word(formats, f)
  rc = tiloReSize('meta.'ext, 'again-'ext'.jpg', 12, , , , 'keepmeta')
  failures = failures + expect('keepmeta from' ext, rc, '0')
  expected = 'Canon|All rights reserved|12|16'
  if ext = 'tif' then expected = 'Canon|All rights reserved|-|-'
  failures = failures + expect('... keeps what the' ext 'file holds', ,
    tags('again-'ext'.jpg', 'Make|XMP-dc:Rights|ExifImageWidth|ExifImageHeight'), expected)
end

/* Broken Exif, as cameras and editors write it (broken_exif.py). A TIFF target rebuilds the Exif
   and GPS IFDs: the copy reads without a warning of libtiff or exiftool (tiff_warnings.py), what
   can be made right is kept, the rest left out. With nogps no target holds a byte of a GPS
   position, whatever the pointers and counts claim. */
parse source . . me
helpers = left(me, lastpos('/', me))
address system '/usr/bin/python3' helpers'broken_exif.py' with output stem broken.
asked = 'Make|ExifVersion|ExposureTime#|ISO|DateTimeOriginal|Flash#|GPSVersionID#|GPSLatitudeRef#'
do b = 1 to broken.0
  source = broken.b
  target = 'rebuilt-'source'.tif'
  failures = failures + expect(source 'into TIFF', tiloReSize(source, target, , , , , 'keepexif'), '0')
  address system '/usr/bin/python3' helpers'tiff_warnings.py' target with output stem warned.
  warnings = ''
  do w = 1 to warned.0
    warnings = warnings warned.w
  end
  failures = failures + expect('... reads without a warning', strip(warnings), '')
  failures = failures + expect('... keeps what is sound', tags(target, asked), keptOf(source))
  do f = 1 to words(formats)
    ext = word(formats, f)
    target = 'nogps-'source'.'ext
    rc = tiloReSize(source, target, , , , , 'nogps')
    bytes = fileText(target)
    found = 'none'
    do n = 1 to 3  /* the latitude's numerators, in either byte order */
      if pos('Lat'n, bytes) > 0 | pos(n'taL', bytes) > 0 then found = found n
    end
    failures = failures + expect(source 'nogps into' ext': the answer, the position''s bytes found', ,
      rc found, '0 none')
  end
end

/* A PNG that exiftool tagged (eXIf and iTXt before the image data), and one whose Exif is in
   ImageMagick's raw profile text chunk, give their metadata to a PNG copy. */
'convert -size 40x30 gradient:blue-yellow tagged-by-exiftool.png'
'exiftool -q -overwrite_original -n -EXIF:Make=Nikon -EXIF:Orientation=8 -XMP-dc:Rights=theirs',
  'tagged-by-exiftool.png'
failures = failures + expect('PNG into PNG', ,
  tiloReSize('tagged-by-exiftool.png', 'from-png.png', 15, , , , 'keepmeta'), '0')
failures = failures + expect('... keeps its Exif and XMP, upright', ,
  tags('from-png.png', 'Make|XMP-dc:Rights|Orientation#|ImageWidth'), 'Nikon|theirs|1|15')
"/usr/bin/python3 -c 'from PIL import Image, PngImagePlugin;",
  'exif = Image.open("exif.jpg").info["exif"];',
  'text = "\nexif\n%8d\n" % len(exif) + exif.hex() + "\n";',
  'info = PngImagePlugin.PngInfo(); info.add_text("Raw profile type exif", text, zip=True);',
  "Image.new(""RGB"", (40, 30)).save(""raw-profile.png"", pnginfo=info)'"
failures = failures + expect('raw profile into PNG', ,
  tiloReSize('raw-profile.png', 'from-raw.png', 20, , , , 'keepexif'), '0')
failures = failures + expect('... keeps its Exif', tags('from-raw.png', 'Make|Model|Copyright'), ,
  'Canon|EOS|A. Person')
/* Without the words a PNG source's Exif and XMP change no byte of a copy. */
'convert -size 40x30 gradient:blue-yellow PNG24:plain-source.png'
'cp plain-source.png tagged-source.png'
'exiftool -q -overwrite_original -EXIF:Make=Nikon -XMP-dc:Rights=theirs tagged-source.png'
do t = 1 to 2
  ext = word('png jpg', t)
  call sameBytes 'PNG metadata without words into' ext, 'plain-source.png', 'tagged-source.png', ext, 20
end

/* A HEIF photo's Exif and XMP items, as exiftool writes them, reach a JPEG copy. */
'cp' heif 'phone.heic'
'exiftool -q -overwrite_original -Make=Apple -GPSLatitude=3 -GPSLatitudeRef=N -XMP-dc:Rights=mine phone.heic'
failures = failures + expect('HEIF into JPEG', tiloReSize('phone.heic', 'phone.jpg', 16, , , , 'keepmeta nogps'), '0')
failures = failures + expect('... keeps its Exif and XMP', tags('phone.jpg', 'Make|XMP-dc:Rights|GPSLatitude'), 'Apple|mine|-')

/* Without the words no Exif nor XMP travels, the profile does, as always; strip drops all three.
   Every format, those that hold no Exif included. */
all = 'jpg png webp tif jxl avif bmp'
do f = 1 to words(all)
  ext = word(all, f)
  call resize '', 'plain.'ext
  failures = failures + expect(ext 'without words', tags('plain.'ext, 'Make|XMP-dc:Rights'), '-|-')
  call resize 'strip keepmeta', 'strip.'ext
  failures = failures + expect(ext 'strip', tags('strip.'ext, 'Make|XMP-dc:Rights|ProfileDescription'), '-|-|-')
end
failures = failures + expect('the profile travels without words', ,
  tags('plain.png', 'ProfileDescription') \= '-', 1)

/* srgb: the pels of jpgicc's perceptual conversion, the target untagged. */
'jpgicc -t0 -q100 photo.jpg reference.jpg >/dev/null 2>&1'
rc = tiloReSize('photo.jpg', 'srgb.png', , , 'keeporientation', , 'srgb')
failures = failures + expect('srgb into PNG', rc, '0')
failures = failures + expect('srgb: within 2 levels of jpgicc', levelsApart('srgb.png', 'reference.jpg', 0, 2), 1)
failures = failures + expect('srgb: untagged', tags('srgb.png', 'ProfileDescription'), '-')
failures = failures + expect('without srgb the pels differ', levelsApart('plain.png', 'reference.jpg', 21, 255), 1)
rc = tiloReSize('photo.jpg', 'srgb-strip.png', , , 'keeporientation', , 'strip srgb')
failures = failures + expect('strip srgb converts too', ,
  rc (fileText('srgb-strip.png') == fileText('srgb.png')), '0 1')
/* A source without a profile, or with an sRGB one, is written as without the word. */
'convert -size 40x30 gradient:blue-yellow PNG24:untagged.png'
'convert untagged.png -profile /usr/share/color/icc/colord/sRGB.icc PNG24:tagged.png'
do s = 1 to 2
  source = word('untagged tagged', s)
  call sameBytes 'srgb of' source, source'.png', source'.png', 'jpg', 20, 'srgb'
end

call tiloDropFuncs
exit summary(failures)

/* resize(words, target): the photo at 24 pels wide, bilinear, with these writer words. */
resize: procedure expose failures
  parse arg words, target
  failures = failures + expect('writing' target 'with "'words'"', ,
    tiloReSize('photo.jpg', target, 24, , 'bilinear', , words), '0')
  return

/* sameBytes(what, a, b, ext, width, writer words): a at that width, and b with the words, both
   answer "0" and give the same bytes. The targets are named after the sources, so that no pass
   finds those of another. */
sameBytes: procedure expose failures
  parse arg what, a, b, ext, w, words
  targetA = 'same-'translate(a, '-', '.')'.'ext
  targetB = 'same-'translate(b, '-', '.')'-with.'ext
  rcA = tiloReSize(a, targetA, w)
  rcB = tiloReSize(b, targetB, w, , , , words)
  failures = failures + expect(what, rcA rcB (fileText(targetA) == fileText(targetB)), '0 0 1')
  return

/* tags(file, names): the values that exiftool reads for the '|'-separated tag names, '-' for a
   missing one, joined by '|'. */
tags: procedure
  parse arg file, names
  command = 'exiftool -q -f -s3'
  do while names \= ''
    parse var names name '|' names
    command = command '-'name
  end
  address system command file with output stem out.
  values = ''
  do i = 1 to out.0
    values = values || '|' || out.i
  end
  return substr(values, 2)

/* keptOf(source): what a TIFF copy of a source of broken_exif.py holds of the tags asked for, as
   tags() answers them. */
keptOf: procedure
  parse arg source
  sound = 'Canon|0232|0.004|200|2024:05:06 07:08:09|16|2 3 0 0|N'
  noGps = 'Canon|0232|0.004|200|2024:05:06 07:08:09|16|-|-'
  select
    when source = 'exif-names-ifd0.jpg' then return 'Canon|-|-|-|-|-|2 3 0 0|N'
    when source = 'exif-gps-is-exif.jpg' then return noGps
    when source = 'exif-wrong-types.jpg' then return 'Canon|0232|250|200|2024:05:06 07:08:09|-|-|N'
    when source = 'exif-huge-count.jpg' then return 'Canon|0232|0.004|200|-|16|2 3 0 0|N'
    when abbrev(source, 'gps-') & source \= 'gps-huge-count.jpg' then return noGps
    otherwise return sound
  end

/* levelsApart(a, b, low, high): 1 when the largest difference of any sample of two images of one
   size, in levels of 255, lies from low to high; 0 when it does not or cannot be measured. */
levelsApart: procedure
  parse arg a, b, low, high
  levels = firstLine('convert' a b '-compose difference -composite -format "%[fx:round(maxima*255)]" info:')
  if \datatype(levels, 'W') then do
    say 'no difference measured between' a 'and' b': "'levels'"'
    return 0
  end
  return levels >= low & levels <= high
