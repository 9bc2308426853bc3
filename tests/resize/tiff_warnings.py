#!/usr/bin/env python3
"""Prints every warning and error that readers of a TIFF file raise, one a line, nothing for a sound
file: libtiff's own (IFD0, then the Exif and GPS IFDs read as libtiff reads them, through
TIFFReadEXIFDirectory and TIFFReadGPSDirectory) and those of exiftool -validate. exiftool's
"Missing required" warnings are left out: they name tags that the source did not hold, which no
writer can make up. Usage: tiff_warnings.py FILE
"""
import ctypes
import subprocess
import sys

libtiff = ctypes.CDLL('libtiff.so.6')
libc = ctypes.CDLL(None)
HANDLER = ctypes.CFUNCTYPE(None, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_void_p)
TIFFTAG_EXIFIFD, TIFFTAG_GPSIFD = 34665, 34853
messages = []


def noted(kind):
    def handler(module, fmt, args):
        text = ctypes.create_string_buffer(1024)
        libc.vsnprintf(text, ctypes.c_size_t(len(text)), fmt, ctypes.c_void_p(args))
        messages.append('libtiff %s: %s: %s' % (kind, (module or b'').decode(), text.value.decode()))
    return HANDLER(handler)


warning, error = noted('warning'), noted('error')
libtiff.TIFFSetWarningHandler(warning)
libtiff.TIFFSetErrorHandler(error)
libtiff.TIFFOpen.restype = ctypes.c_void_p
libtiff.TIFFOpen.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
for name in ('TIFFReadEXIFDirectory', 'TIFFReadGPSDirectory'):
    getattr(libtiff, name).argtypes = [ctypes.c_void_p, ctypes.c_uint64]
tif = libtiff.TIFFOpen(sys.argv[1].encode(), b'r')
if tif:
    offsets = {}
    for tag in (TIFFTAG_EXIFIFD, TIFFTAG_GPSIFD):
        offset = ctypes.c_uint64(0)
        if libtiff.TIFFGetField(ctypes.c_void_p(tif), ctypes.c_uint32(tag), ctypes.byref(offset)):
            offsets[tag] = offset.value
    if TIFFTAG_EXIFIFD in offsets:
        libtiff.TIFFReadEXIFDirectory(tif, offsets[TIFFTAG_EXIFIFD])
    if TIFFTAG_GPSIFD in offsets:
        libtiff.TIFFReadGPSDirectory(tif, offsets[TIFFTAG_GPSIFD])
    libtiff.TIFFClose.argtypes = [ctypes.c_void_p]
    libtiff.TIFFClose(tif)
validation = subprocess.run(['exiftool', '-q', '-validate', '-warning', '-a', '-s3', sys.argv[1]],
                            capture_output=True, text=True, check=False).stdout.splitlines()
messages += ['exiftool: ' + line for line in validation[1:] if 'Missing required' not in line]
for message in messages:
    print(message)
