/* The libraries that the package opens on first use are not in the interpreter once it has loaded
   the package, and are there once a call needed them: a filtered resize (libhwy), an AVIF file
   (libavif), a HEIF file (libheif), a JPEG XL file (libjxl and libjxl_threads), a TIFF file
   (libtiff). Nothing here asks for the portal, so libdbus-1 stays out. Arguments: a source image,
   a HEIF image, then the sonames opened on first use. */
parse arg source heif sonames
if \loadPackage() then exit 1
failures = 0
do i = 1 to words(sonames)
  failures = failures + expect(word(sonames, i) 'after loading', mapped(word(sonames, i)), 0)
end
failures = failures + expect('lanczos to AVIF', tiloReSize(source, 'used.avif', 40, , 'lanczos'), 0)
failures = failures + expect('to JPEG XL', tiloReSize('used.avif', 'used.jxl'), 0)
failures = failures + expect('to TIFF', tiloReSize('used.jxl', 'used.tif'), 0)
failures = failures + expect('HEIF read', words(tiloReSize(heif)), 3)
do i = 1 to words(sonames)
  soname = word(sonames, i)
  failures = failures + expect(soname 'after the calls', mapped(soname), \abbrev(soname, 'libdbus'))
end
call tiloDropFuncs
exit summary(failures)

/* 1 when the interpreter's memory map names the library, else 0. The interpreter runs the shell,
   whose parent it is. */
mapped: procedure
  parse arg soname
  address system 'grep -c -F "/'soname'" /proc/$PPID/maps > mapped.txt'
  count = linein('mapped.txt')
  call stream 'mapped.txt', 'c', 'close'
  return count > 0
