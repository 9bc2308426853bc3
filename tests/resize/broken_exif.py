#!/usr/bin/env python3
"""Writes 32 x 24 JPEG photos whose Exif blocks are broken as cameras and editors break them, into
the current folder, and prints their names: exif-*.jpg for the Exif that a TIFF target rebuilds,
gps-*.jpg for GPS IFDs that cannot be walked. Every GPS latitude is three RATIONALs whose
numerators read "Lat1", "Lat2" and "Lat3" in the block's byte order, so that a test finds its bytes
wherever they went.
"""
import io
import struct

from PIL import Image

BYTE, ASCII, SHORT, LONG, RATIONAL, UNDEFINED, SRATIONAL = 1, 2, 3, 4, 5, 7, 10
SIZES = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8, UNDEFINED: 1, SRATIONAL: 8}
LATITUDE = [(0x4C617431, 1), (0x4C617432, 1), (0x4C617433, 1)]  # "Lat1" "Lat2" "Lat3"


class Exif:
    """A TIFF structure laid out in order: the header, then each IFD as its table followed by its
    values. An entry is (tag, type, values) with the count following from the values, or
    (tag, type, values, count) to state another count; a pointer's value names an IFD ('ifd0',
    'exif', 'gps', 'interop') or is a number, the offset it claims."""

    def __init__(self, big=False):
        self.order = '>' if big else '<'
        self.ifds = {}

    def ifd(self, name, entries):
        self.ifds[name] = entries
        return self

    def encode(self, kind, values):
        if kind in (ASCII, UNDEFINED, BYTE):
            return values if isinstance(values, bytes) else bytes(values)
        if kind in (RATIONAL, SRATIONAL):
            code = 'I' if kind == RATIONAL else 'i'
            return b''.join(struct.pack(self.order + code * 2, *pair) for pair in values)
        return b''.join(struct.pack(self.order + ('H' if kind == SHORT else 'I'), v) for v in values)

    def bytes(self):
        offsets, at = {}, 8
        for name, entries in self.ifds.items():
            offsets[name] = at
            at += 2 + 12 * len(entries) + 4
            for entry in entries:
                size = len(self.value(entry, {}))
                if size > 4:
                    at += size + (size & 1)
        out = bytearray(struct.pack(self.order + '2sHI', b'MM' if self.order == '>' else b'II', 42, 8))
        for name, entries in self.ifds.items():
            table = bytearray(struct.pack(self.order + 'H', len(entries)))
            values = bytearray()
            after = offsets[name] + len(table) + 12 * len(entries) + 4
            for entry in entries:
                tag, kind = entry[0], entry[1]
                data = self.value(entry, offsets)
                count = entry[3] if len(entry) > 3 else len(data) // SIZES[kind]
                if len(data) <= 4:
                    field = data.ljust(4, b'\0')
                else:
                    field = struct.pack(self.order + 'I', after + len(values))
                    values += data + b'\0' * (len(data) & 1)
                table += struct.pack(self.order + 'HHI', tag, kind, count) + field
            out += table + b'\0\0\0\0' + values
        return bytes(out)

    def value(self, entry, offsets):
        tag, kind, values = entry[0], entry[1], entry[2]
        if isinstance(values, str):  # a pointer
            return struct.pack(self.order + 'I', offsets.get(values, 0))
        return self.encode(kind, values)


def ifd0(exif_pointer='exif', gps_pointer='gps'):
    entries = [(0x010F, ASCII, b'Canon\0'), (0x0110, ASCII, b'EOS 5D\0'), (0x0112, SHORT, [1])]
    if exif_pointer is not None:
        entries.append((0x8769, LONG, exif_pointer) if isinstance(exif_pointer, str)
                       else (0x8769, LONG, [exif_pointer]))
    if gps_pointer is not None:
        entries.append((0x8825, LONG, gps_pointer) if isinstance(gps_pointer, str)
                       else (0x8825, LONG, [gps_pointer]))
    return entries


EXIF_IFD = [
    (0x829A, RATIONAL, [(1, 250)]),  # ExposureTime
    (0x829D, RATIONAL, [(28, 10)]),  # FNumber
    (0x8827, SHORT, [200]),  # ISOSpeedRatings
    (0x9000, UNDEFINED, b'0232'),  # ExifVersion
    (0x9003, ASCII, b'2024:05:06 07:08:09\0'),  # DateTimeOriginal
    (0x9209, SHORT, [16]),  # Flash
    (0xA000, UNDEFINED, b'0100'),  # FlashpixVersion
    (0xA001, SHORT, [1]),  # ColorSpace
    (0xA002, SHORT, [32]),  # PixelXDimension
    (0xA003, SHORT, [24]),  # PixelYDimension
]
GPS_IFD = [
    (0x0000, BYTE, [2, 3, 0, 0]),  # GPSVersionID
    (0x0001, ASCII, b'N\0'),  # GPSLatitudeRef
    (0x0002, RATIONAL, LATITUDE),  # GPSLatitude
    (0x001B, UNDEFINED, b'ASCII\0\0\0GPS'),  # GPSProcessingMethod
]
INTEROP_IFD = [(0x0001, ASCII, b'R98\0'), (0x0002, UNDEFINED, b'0100')]


def replaced(entries, tag, entry):
    return [entry if e[0] == tag else e for e in entries]


def sources():
    exif_with_interop = EXIF_IFD + [(0xA005, LONG, 'interop')]
    yield 'exif-sound.jpg', Exif().ifd('ifd0', ifd0()).ifd('exif', exif_with_interop).ifd(
        'gps', GPS_IFD).ifd('interop', INTEROP_IFD)
    yield 'exif-unsorted.jpg', Exif(big=True).ifd('ifd0', ifd0()[::-1]).ifd(
        'exif', exif_with_interop[::-1]).ifd('gps', GPS_IFD[::-1]).ifd('interop', INTEROP_IFD[::-1])
    yield 'exif-pixel-short-2.jpg', Exif().ifd('ifd0', ifd0()).ifd(
        'exif', replaced(EXIF_IFD, 0xA002, (0xA002, SHORT, [32, 0]))).ifd('gps', GPS_IFD)
    # IFD0's tags would land in the Exif IFD, its pointers lead back to it.
    yield 'exif-names-ifd0.jpg', Exif().ifd('ifd0', ifd0(exif_pointer='ifd0')).ifd('gps', GPS_IFD)
    yield 'exif-interop-loop.jpg', Exif().ifd('ifd0', ifd0()).ifd(
        'exif', EXIF_IFD + [(0xA005, LONG, 'exif')]).ifd('gps', GPS_IFD)
    # A GPS pointer at the Exif IFD, which holds a GPS tag besides its own: no GPS IFD of it.
    yield 'exif-gps-is-exif.jpg', Exif().ifd('ifd0', ifd0(gps_pointer='exif')).ifd(
        'exif', [(0x0001, ASCII, b'N\0')] + EXIF_IFD)
    yield 'exif-duplicates.jpg', Exif().ifd('ifd0', ifd0()).ifd(
        'exif', EXIF_IFD[:3] + [(0x8827, SHORT, [400])] + EXIF_IFD[3:]).ifd(
        'gps', GPS_IFD + [(0x0001, ASCII, b'S\0')])
    # Types and counts that the standard does not give: some can be made right, some cannot.
    wrong = replaced(EXIF_IFD, 0x829A, (0x829A, SHORT, [250]))
    wrong = replaced(wrong, 0x829D, (0x829D, SRATIONAL, [(28, 10)]))
    wrong = replaced(wrong, 0x8827, (0x8827, LONG, [200]))
    wrong = replaced(wrong, 0x9000, (0x9000, ASCII, b'0232'))
    wrong = replaced(wrong, 0x9003, (0x9003, ASCII, b'2024:05:06 07:08:09'))
    wrong = replaced(wrong, 0x9209, (0x9209, SHORT, [16, 16]))
    wrong = replaced(wrong, 0xA001, (0xA001, LONG, [70000]))
    gps_wrong = replaced(GPS_IFD, 0x0000, (0x0000, BYTE, [2, 3, 0]))
    gps_wrong = replaced(gps_wrong, 0x0001, (0x0001, ASCII, b'N'))
    gps_wrong = replaced(gps_wrong, 0x0002, (0x0002, RATIONAL, LATITUDE[:2]))
    yield 'exif-wrong-types.jpg', Exif().ifd('ifd0', ifd0()).ifd('exif', wrong).ifd('gps', gps_wrong)
    # Tags the Exif IFD does not hold: one of IFD0, a private one, one no standard names.
    foreign = EXIF_IFD + [(0xA005, LONG, [0x7FFFFFF0]), (0xC4A5, UNDEFINED, b'PrintIM0300'),
                          (0xEA1C, UNDEFINED, b'\x1c\xea' + b'\0' * 30), (0xFDE8, ASCII, b'x\0')]
    foreign.insert(0, (0x010F, ASCII, b'Nikon\0'))
    yield 'exif-foreign-tags.jpg', Exif().ifd('ifd0', ifd0()).ifd('exif', foreign).ifd('gps', GPS_IFD)
    yield 'exif-huge-count.jpg', Exif().ifd('ifd0', ifd0()).ifd(
        'exif', replaced(EXIF_IFD, 0x9003, (0x9003, ASCII, b'2024:05:06 07:08:09\0', 0x40000000))).ifd(
        'gps', GPS_IFD)
    # GPS IFDs that nogps cannot walk: the position stays in the block, orphaned or out of reach.
    yield 'gps-names-ifd0.jpg', Exif().ifd('ifd0', ifd0(gps_pointer='ifd0')).ifd(
        'exif', EXIF_IFD).ifd('orphan', GPS_IFD)
    yield 'gps-names-exif.jpg', Exif(big=True).ifd('ifd0', ifd0(gps_pointer='exif')).ifd(
        'exif', EXIF_IFD).ifd('orphan', GPS_IFD)
    yield 'gps-past-end.jpg', Exif().ifd('ifd0', ifd0(gps_pointer=0xFFFFFF00)).ifd(
        'exif', EXIF_IFD).ifd('orphan', GPS_IFD)
    yield 'gps-huge-count.jpg', Exif().ifd('ifd0', ifd0()).ifd('exif', EXIF_IFD).ifd(
        'gps', replaced(GPS_IFD, 0x0002, (0x0002, RATIONAL, LATITUDE, 0x40000000)))


for name, exif in sources():
    picture = Image.new('RGB', (32, 24), (200, 120, 40))
    buffer = io.BytesIO()
    picture.save(buffer, 'JPEG', quality=80, exif=b'Exif\0\0' + exif.bytes())
    open(name, 'wb').write(buffer.getvalue())
    print(name)
