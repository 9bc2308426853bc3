/* Run once with the libraries opened on first use and once without them (missing_libraries.sh).
   Arguments: 'with' or 'without', the source tree. Writes a filtered resize of the example photo to
   with.png or without.png for the script to compare. */
parse arg run tree
if \loadPackage() then exit 1
failures = 0
fixtures = tree'/tests/gbm/fixtures/'
photo = tree'/examples/sample.jpg'
if run = 'without' then do
  failures = failures + expect('AVIF read', tiloReSize(fixtures'avif-rgb-8.avif'), 11)
  failures = failures + expect('HEIF read', tiloReSize(fixtures'heif-rgb-8.heic'), 11)
  failures = failures + expect('JPEG XL read', tiloReSize(fixtures'jxl-rgb-8.jxl'), 11)
  failures = failures + expect('AVIF written', tiloReSize(photo, 'photo.avif', 64), 29)
  failures = failures + expect('JPEG XL written', tiloReSize(photo, 'photo.jxl', 64), 29)
  failures = failures + expect('TIFF read', tiloReSize(fixtures'tiff-cmyk.tif'), 11)
  failures = failures + expect('TIFF written', tiloReSize(photo, 'photo.tif', 64), 29)
end
else do
  failures = failures + expect('AVIF read', words(tiloReSize(fixtures'avif-rgb-8.avif')), 3)
  failures = failures + expect('JPEG XL read', words(tiloReSize(fixtures'jxl-rgb-8.jxl')), 3)
end
failures = failures + expect('lanczos', tiloReSize(photo, run'.png', 301, 217, 'lanczos'), 0)
exit summary(failures)
