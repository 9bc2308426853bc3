#!/usr/bin/env regina
/* thumbnails.rexx: makes a thumbnail of every image in a directory with the vesmarin package.
   Usage: thumbnails.rexx source target-dir [size [jpg|png [filter]]] [square] [quality=N]
                          [recurse]
     source      the directory whose files are read, or one image file: the form that GNU
                 parallel runs once per file on every core (see parallel-thumbnails.sh)
     target-dir  where the thumbnails go; made when missing; must not be the source's
                 directory
     size        the largest width and height of a thumbnail in pels (default 160); images
                 that fit already keep their size and are only converted
     jpg|png     the thumbnails' format (default jpg)
     filter      a tiloReSize filter name (default lanczos; nearestneighbor for none)
     square      fill a size x size square instead of fitting into it: the image is scaled
                 to cover the square and the overflow is cut around its most interesting
                 region (tiloReSize's cover crop=attention); an image smaller than the square
                 gives the largest square it holds, never enlarged
     quality=N   the JPEG quality, 0 to 100 (default: the writer's, 90)
     recurse     also the images of the subdirectories, each into the subdirectory of the
                 same name under target-dir (the target-dir itself is never read)
   The words square, quality=N and recurse may stand anywhere after target-dir, in any case.
   Every thumbnail is named after its image: photo.png gives target-dir/photo.jpg
   (photo.png.jpg when another image of the same directory took that name first; one call per
   file cannot see the others, so there the last one wins). A JPEG can store only gray and
   24-bit colour: an image with transparency or 16-bit samples, or a palette image under
   nearestneighbor, is written as PNG instead. Files that are no image the package reads are
   reported and skipped. Directory names, and the name of a single source file, must not
   contain blanks.
   Examples: thumbnails.rexx ~/Pictures /tmp/thumbs 128 png
             thumbnails.rexx ~/Pictures /tmp/squares 256 square quality=80 recurse
   The directories are listed and made with regutil, Regina's utility package (SysFileTree,
   SysMkDir), where it is installed; without it the shell's ls and mkdir do it.
   Exit status: 0 every image done, 1 an image failed, 2 wrong arguments, 3 the package cannot
   be loaded. Run it with regina (the rexx executable cannot load function packages). */
parse arg source targetDir rest
/* RxFuncAdd answers 0 when it registered the name, 10 when it was registered already, more when
   the package is missing. */
if RxFuncQuery('SysFileTree') then
  if RxFuncAdd('SysLoadFuncs', 'regutil', 'SysLoadFuncs') <= 10 then call SysLoadFuncs
regutil = RxFuncQuery('SysFileTree') = 0
square = 0; quality = ''; recurse = 0; positional = ''
do w = 1 to words(rest)
  word = word(rest, w)
  upper = translate(word)
  select
    when upper = 'SQUARE' then square = 1
    when upper = 'RECURSE' then recurse = 1
    when left(upper, 8) = 'QUALITY=' then quality = substr(word, 9)
    otherwise positional = positional word
  end
end
parse var positional size format filter .
if size = '' then size = 160
if format = '' then format = 'jpg'
if filter = '' then filter = 'lanczos'
format = translate(format, 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ')
if format = 'jpeg' then format = 'jpg'
select
  when source = '' | targetDir = '' then call usage
  when \datatype(size, 'W') then call usage 'the size must be a whole number'
  when size < 1 | size > 10000 then call usage 'the size must lie in 1 to 10000'
  when format \= 'jpg' & format \= 'png' then call usage 'the format is jpg or png'
  when quality \= '' & \datatype(quality, 'W') then call usage 'the quality must be a whole number'
  when quality \= '' & (quality < 0 | quality > 100) then call usage 'the quality must lie in 0 to 100'
  otherwise nop
end

parse value lookAt(source, targetDir) with kind sourceReal targetReal
select
  when kind = '-' then call usage 'no file or directory' source
  when targetReal = '' then call usage 'cannot make the directory' targetDir
  when sourceReal == targetReal then
    call usage 'the thumbnails would replace the images: choose another target-dir'
  when kind = 'd' then do
    dirs.1 = ''; dirs.0 = 1  /* the directories to do, relative to the source */
    sourceDir = source
  end
  otherwise
    slash = lastpos('/', source)
    sourceDir = '.'
    if slash > 0 then sourceDir = left(source, slash - 1)
    dirs.0 = 0
end

if RxFuncAdd('tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs') > 10 then do
  call lineout 'stderr', 'thumbnails.rexx: cannot load the vesmarin package (libvesmarin.so);' ,
    'run this procedure with regina, with the package installed or on LD_LIBRARY_PATH'
  exit 3
end
call tiloLoadFuncs

written = 0; skipped = 0; failed = 0
if dirs.0 = 0 then do
  files.1 = substr(source, slash + 1); files.0 = 1
  call thumbnailFiles sourceDir, targetDir
end
/* dirs. grows as the subdirectories are found: a list worked through from the front (a loop
   "to dirs.0" would fix its end at the start). */
d = 1
do while d <= dirs.0
  from = sourceDir || dirs.d
  to = targetDir || dirs.d
  call listFiles from
  if dirs.d \= '' then call makeDirectory to
  call thumbnailFiles from, to
  do s = 1 to subdirs.0 while recurse
    if realPath(from'/'subdirs.s) == targetReal then iterate
    n = dirs.0 + 1
    dirs.n = dirs.d'/'subdirs.s
    dirs.0 = n
  end
  d = d + 1
end
call tiloDropFuncs
say written 'written,' failed 'failed,' skipped 'skipped'
exit failed > 0

/* The thumbnails of files.1 to files.n of directory `from`, into directory `to`. */
thumbnailFiles: procedure expose files. written skipped failed size filter square quality format
  parse arg from, to
  taken. = 0
  do i = 1 to files.0
    name = files.i
    source = from'/'name
    info = tiloReSize(source)
    if words(info) \= 3 then do
      say name': skipped:' info '('meaning(info)')'
      skipped = skipped + 1
      iterate
    end
    target = to'/'targetName(name, format)
    rc = thumbnail(source, target)
    if rc = 120 & format = 'jpg' then do
      say name': 120 ('meaning(120)' as JPEG): written as PNG instead'
      target = to'/'targetName(name, 'png')
      rc = thumbnail(source, target)
    end
    if rc = 0 then do
      parse value tiloReSize(target) with tw th .
      say name '->' target '('tw 'x' th'): 0 (written)'
      written = written + 1
    end
    else do
      say name': failed:' rc '('meaning(rc)')'
      failed = failed + 1
    end
  end
  return

/* Fits the image into size x size with its proportions, or fills the square; never enlarges. */
thumbnail: procedure expose size filter square quality
  parse arg source, target
  fit = 'aspect'
  if square then fit = 'cover crop=attention'
  writerOptions = ''
  if quality \= '' then writerOptions = 'quality='quality
  return tiloReSize(source, target, size, size, filter fit 'noenlarge', , writerOptions)

/* The image's name with its last extension replaced by the format's, unless another image of
   the directory has had that name already. */
targetName: procedure expose taken.
  parse arg name, extension
  dot = lastpos('.', name)
  stem = name
  if dot > 1 then stem = left(name, dot - 1)
  candidate = stem'.'extension
  if taken.candidate then candidate = name'.'extension
  taken.candidate = 1
  return candidate

/* Every result code of tiloReSize. */
meaning: procedure
  parse arg code
  select
    when code = 0 then return 'written'
    when code = 2 then return 'the file cannot be read'
    when code = 5 then return 'the file cannot be opened'
    when code = 8 then return 'not enough memory'
    when code = 11 then return 'not an image file that the package reads'
    when code = 13 then return 'the image could not be scaled'
    when code = 22 then return 'the palette could not be read'
    when code = 29 then return 'the thumbnail cannot be created or written'
    when code = 30 then return 'the pixel data cannot be read'
    when code = 120 then return 'the format cannot store an image of this depth'
    when code = 384 then return 'the size is out of range'
    otherwise return 'result' code
  end

/* files.1 to files.n: the names of the directory's entries that are not directories, and
   subdirs.1 to subdirs.n those that are, each in the order of their bytes (as ls sorts them in
   the C locale). */
listFiles: procedure expose files. subdirs. regutil
  parse arg dir
  if regutil then do
    call namesIn dir, 'F', 'files.'
    call namesIn dir, 'D', 'subdirs.'
    return
  end
  /* The shell: ls marks the directories with a slash. */
  address system 'LC_ALL=C ls -1Ap --' quoted(dir) with output stem out.
  if rc \= 0 then call usage 'cannot list' dir
  files.0 = 0; subdirs.0 = 0
  do i = 1 to out.0
    if right(out.i, 1) == '/' then do
      n = subdirs.0 + 1
      subdirs.n = left(out.i, length(out.i) - 1)
      subdirs.0 = n
    end
    else do
      n = files.0 + 1
      files.n = out.i
      files.0 = n
    end
  end
  return

/* The names in a directory of its files (kind F) or of its subdirectories (D), sorted, into
   the stem: SysFileTree gives their full names, in the directory's own order. */
namesIn: procedure expose files. subdirs.
  parse arg dir, kind, stem
  if SysFileTree(dir'/*', 'found.', kind'O') \= 0 then call usage 'cannot list' dir
  do i = 1 to found.0
    call value stem || i, substr(found.i, lastpos('/', found.i) + 1)
  end
  call value stem'0', found.0
  call SysStemSort stem
  return

/* The real path of a directory (every link resolved), empty when there is none. */
realPath: procedure
  return stream(arg(1)'/.', 'c', 'query exists')

/* Makes a directory with the missing ones above it; answers its real path, empty when it could
   not be made. */
makeDirectory: procedure expose regutil
  parse arg dir
  if \regutil then address system 'mkdir -p --' quoted(dir) '2>/dev/null'
  else do
    path = ''
    rest = dir
    do while rest \== ''
      parse var rest part '/' rest
      path = path || part
      if path \== '' then call SysMkDir path  /* answers an error when it exists already */
      path = path'/'
    end
  end
  return realPath(dir)

/* 'kind source-real target-real' for a source and a target directory, which is made when
   missing: kind d for a directory, f for another file, - for no such name (and nothing else);
   source-real is the real path (every link resolved) of the directory, or of the file's
   directory; target-real that of the target directory, missing when it cannot be made. */
lookAt: procedure expose regutil
  parse arg source, target
  directory = realPath(source)
  if directory \== '' then return 'd' directory makeDirectory(target)
  file = stream(source, 'c', 'query exists')
  if file == '' then return '-'
  return 'f' left(file, max(1, lastpos('/', file) - 1)) makeDirectory(target)

/* A word for the shell that stands for the text exactly. */
quoted: procedure
  return "'"changestr("'", arg(1), "'\''")"'"

usage: procedure
  if arg(1) \= '' then call lineout 'stderr', 'thumbnails.rexx:' arg(1)
  call lineout 'stderr', 'Usage: thumbnails.rexx source target-dir [size [jpg|png [filter]]]' ,
    '[square] [quality=N] [recurse]'
  exit 2
