/* Loads the package as any procedure does and uses it: the version, and a resize of the installed
   sample image. Fails unless the interpreter loaded the library from the given directory.
   Arguments: the directory the library must come from, the installed documentation directory, the
   project's version. */
parse arg libdir docdir version
if \loadPackage() then exit 1
failures = 0
/* The interpreter runs the shell, whose parent it is: its memory map names the loaded library. */
address system 'grep -m1 -o "/.*/libvesmarin.so" /proc/$PPID/maps > loaded.txt'
failures = failures + expect('the library loaded', linein('loaded.txt'), libdir'/libvesmarin.so')
failures = failures + expect('the version', tiloVersion('rexx'), version)
failures = failures + expect('resize', tiloReSize(docdir'/examples/sample.jpg', 'installed.png', 80, , 'lanczos'), 0)
failures = failures + expect('resized', tiloReSize('installed.png'), '80 60 24')
/* The formats whose libraries the package opens on first use, not at loading. */
do i = 1 to words('avif jxl')
  target = 'installed.'word('avif jxl', i)
  failures = failures + expect('written as' target, tiloReSize('installed.png', target), 0)
  failures = failures + expect('read from' target, tiloReSize(target), '80 60 24')
end
call tiloDropFuncs
exit summary(failures)
