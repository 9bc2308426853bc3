#!/usr/bin/env bash
# Small files whose headers claim huge images: the answer follows the data the file holds, not the
# claim. Image data that ends early answers "30" at once and in little memory; the information
# answer reads the header alone and gives the same answer under any memory limit; a decoder that
# would need more than its bound, or more than the process may have, answers "8".
# Arguments: the regina executable. VESMARIN_REXX_ENV may hold variables for the interpreter alone
# (the sanitizer runtime to preload); the memory figures and limits are checked only without it.
set -euo pipefail
regina=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAILED: $*"; exit 1; }
measured=$([ -z "${VESMARIN_REXX_ENV:-}" ] && echo yes || echo no)

/usr/bin/python3 - <<'PY'
import io, struct, zlib
from PIL import Image

def claiming(mode, progressive, w, h):
    """A 16 x 16 JPEG whose frame header claims w x h pels."""
    buf = io.BytesIO()
    Image.new(mode, (16, 16), 128).save(buf, 'JPEG', progressive=progressive, quality=50)
    data = bytearray(buf.getvalue())
    frame = data.find(b'\xff\xc2' if progressive else b'\xff\xc0')
    struct.pack_into('>HH', data, frame + 5, h, w)
    return bytes(data)

def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))

files = {
    'progressive.jpg': claiming('RGB', True, 40000, 26000),
    'gray.jpg': claiming('L', False, 65000, 65000),
    # 11 GB of coefficients for 4 GB of pels: beyond the decoder's bound.
    'cmyk.jpg': claiming('CMYK', True, 40000, 35000),
    # 2^31 - 1 pels of 8-bit gray in one row, and 4 bytes of image data.
    'wide.png': b'\x89PNG\r\n\x1a\n'
                + chunk(b'IHDR', struct.pack('>IIBBBBB', 2**31 - 1, 1, 8, 0, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(b'\0' * 4)) + chunk(b'IEND', b''),
}
# A whole 19 x 11 PNG but for its end: after its image data a chunk header claims 3 GiB more of it.
buf = io.BytesIO()
Image.new('RGB', (19, 11), (10, 20, 30)).save(buf, 'PNG')
whole = buf.getvalue()
files['lying.png'] = whole[:whole.rfind(b'IEND') - 4] + struct.pack('>I', 3 << 30) + b'IDAT'

def gif(screen, frame, table_bits):
    """A GIF of a w x h screen and one frame (left, top, w, h) whose image data ends at once."""
    table = b'\0' * (3 << table_bits)
    return (b'GIF89a' + struct.pack('<HHBBB', *screen, 0x80 | (table_bits - 1), 0, 0) + table
            + b',' + struct.pack('<HHHHB', *frame, 0) + b'\x02\x02\x04\x01\x00;')

# A frame with no pel on its screen, which would cost an image of 131070 x 131070 pels.
files['outside.gif'] = gif((65535, 65535), (65535, 65535, 65535, 65535), 1)
# 2 GiB of 4-bit pels around a frame whose data ends in its first row.
files['frame.gif'] = gif((65535, 65535), (1, 1, 65534, 65534), 4)
def png_rows(w, h, colour_type, pel_bytes, held):
    """A PNG claiming w x h pels of zeros, whose image data inflates to `held` rows."""
    z = zlib.compressobj(9)
    row = b'\0' * (1 + w * pel_bytes)
    data = b''.join(z.compress(row) for _ in range(held)) + z.flush()
    return (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, colour_type, 0, 0, 0))
            + chunk(b'IDAT', data) + chunk(b'IEND', b''))

# A real 16000 x 16000 RGBA image in under 1 MB: 1 GiB of pels.
files['zeros.png'] = png_rows(16000, 16000, 6, 4, 16000)
# 50000 x 40000 RGB claimed (6 GB of pels, more than one buffer holds) with the data of 2 rows.
files['claims-2g.png'] = png_rows(50000, 40000, 2, 3, 2)

def corner_gif(side):
    """An animated GIF of a side x side screen and two frames of one pel at opposite corners."""
    frame = lambda at: (b'\x2c' + struct.pack('<HHHH', at, at, 1, 1) + b'\x80' + b'\0\0\0\xff\xff\xff'
                        + b'\x02\x02\x44\x01\x00')
    return (b'GIF89a' + struct.pack('<HH', side, side) + b'\0\0\0' + frame(0) + frame(side - 1)
            + b'\x3b')

def riff(kind, body):
    return kind + struct.pack('<I', len(body)) + body + b'\0' * (len(body) & 1)

def corner_webp(side):
    """An animated WebP of a side x side canvas and two lossless 2 x 2 frames at opposite
    corners (their offsets even, as WebP stores them)."""
    still = io.BytesIO()
    Image.new('RGBA', (2, 2), (200, 10, 10, 255)).save(still, 'WEBP', lossless=True)
    u24 = lambda v: struct.pack('<I', v)[:3]
    body = riff(b'VP8X', b'\x12\0\0\0' + u24(side - 1) + u24(side - 1))
    body += riff(b'ANIM', struct.pack('<IH', 0, 0))
    for at in (0, (side - 2) & ~1):
        body += riff(b'ANMF', u24(at // 2) * 2 + u24(1) * 2 + u24(100) + b'\0' + still.getvalue()[12:])
    return b'RIFF' + struct.pack('<I', 4 + len(body)) + b'WEBP' + body

# Canvases that the frames leave all but empty: at the 16-Mpel bound of an animation, and beyond.
files['corner-4096.gif'] = corner_gif(4096)
files['corner-4097.gif'] = corner_gif(4097)
# Read as a still image: its first frame on a screen of 65535 x 65535 pels, filled around it.
files['corner-65535.gif'] = corner_gif(65535)
files['corner.webp'] = corner_webp(16383)
# A lossy WebP of 4000 x 6000 pels (72 MB of them) whose file is cut after three quarters of its
# rows' data.
buf = io.BytesIO()
Image.effect_noise((4000, 6000), 60).convert('RGB').save(buf, 'WEBP', quality=30, method=0)
files['cut.webp'] = buf.getvalue()[:len(buf.getvalue()) * 3 // 4]
buf = io.BytesIO()
Image.new('RGB', (64, 64), (10, 20, 30)).save(buf, 'BMP')
files['cut.bmp'] = buf.getvalue()[:2000]  # the header and a few of the 64 rows
for name, data in files.items():
    open(name, 'wb').write(data)
PY

# Grids of four 128 x 96 tiles (avifenc's, rewritten) whose canvas claims 20000 x 20000 and
# 8192 x 8192 pels, or whose cells all name one tile, and an image stating a far larger size than
# its stream codes: refused before anything is decoded, through libavif and, named as HEIF,
# through libheif.
fixtures="$here/../gbm/fixtures"
for n in 20000 8192; do
  /usr/bin/python3 "$fixtures/avif_patch.py" grid-canvas "$fixtures/avif-grid.avif" grid-$n.avif $n $n
  cp grid-$n.avif grid-$n.heic
done
cp "$fixtures/avif-grid-repeated-tile.avif" repeated.avif
cp repeated.avif repeated.heic
# A 19 x 11 picture whose 'ispe' states 16000 x 16000 pels, which libavif would stretch it to.
/usr/bin/python3 - "$fixtures/avif-rgb-8.avif" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
stated = b'ispe' + struct.pack('>III', 0, 19, 11)
assert data.count(stated) == 1
data = data.replace(stated, b'ispe' + struct.pack('>III', 0, 16000, 16000))
open('stretched.avif', 'wb').write(data)
open('stretched.heic', 'wb').write(data)
PY

# Runs a procedure of this folder under the time limit; its peak resident memory goes to ./peak.
rexx() {
  /usr/bin/time -f %M -o peak env ${VESMARIN_REXX_ENV:-} timeout 60 "$regina" "$here/$1" "${@:2}"
}
resize() { rexx resize_one.rexx "$@"; }
info() { rexx resize_info.rexx "$1"; }
# Fails when the last run's peak resident memory reached $1 MiB.
check_peak_under() {
  [ "$measured" = no ] || [ "$(cat peak)" -lt $(($1 * 1024)) ] ||
    fail "the last run took $(($(cat peak) / 1024)) MiB, $1 allowed"
}

for f in progressive.jpg gray.jpg; do
  got=$(resize "$f" out.png 100)
  [ "$got" = 30 ] || fail "$f answered '$got', expected 30"
  check_peak_under 512
done
# The claimed length is not taken as the size of a buffer: within 1 GiB of address space the
# answer stays "30".
if [ "$measured" = yes ]; then
  got=$( (ulimit -v $((1024 * 1024)); resize lying.png out.png 100) )
else
  got=$(resize lying.png out.png 100)
fi
[ "$got" = 30 ] || fail "lying.png answered '$got', expected 30"
got=$(resize cmyk.jpg out.png 100)
[ "$got" = 8 ] || fail "cmyk.jpg answered '$got', expected 8"
got=$(resize cut.bmp out.png 100)
[ "$got" = 30 ] || fail "cut.bmp answered '$got', expected 30"
got=$(info cut.bmp)
[ "$got" = "64 64 24" ] || fail "the information answer of cut.bmp was '$got'"

got=$(resize outside.gif out.png 100)
[ "$got" = 11 ] || fail "outside.gif answered '$got', expected 11"
check_peak_under 64
got=$(resize frame.gif out.png 100)
[ "$got" = 30 ] || fail "frame.gif answered '$got', expected 30"
check_peak_under 64

# An animation's canvas is refused beyond 16 Mpel before any frame is composed, however few pels its
# frames paint; at the bound it costs the canvas and the frame handed out. A WebP canvas that its
# frames leave empty but for 8 pels is no still image either (a GIF frame is read on its own).
for f in corner-4097.gif corner.webp; do
  got=$(resize "$f" out.webp 100 animated)
  [ "$got" = 11 ] || fail "$f animated answered '$got', expected 11"
  check_peak_under 64
done
got=$(resize corner.webp out.png 100)
[ "$got" = 11 ] || fail "corner.webp answered '$got', expected 11"
check_peak_under 64
got=$(resize corner-4096.gif out.webp 100 animated)
[ "$got" = 0 ] || fail "corner-4096.gif animated answered '$got', expected 0"
check_peak_under 256
rm out.webp

got=$(info wide.png)
[ "$got" = "2147483647 1 8" ] || fail "the information answer of wide.png was '$got'"
check_peak_under 64
got=$(resize wide.png out.png)
[ "$got" = 30 ] || fail "wide.png answered '$got', expected 30"
check_peak_under 64
[ ! -e out.png ] || fail "a target was written"

# Rows stream from the decoder through the scaler: the call holds the target and the scaler's
# window, not the image; a file that claims more pels than it holds fails where its data ends.
got=$(resize zeros.png out.png 100)
[ "$got" = 0 ] || fail "zeros.png answered '$got', expected 0"
check_peak_under 128
got=$(resize corner-65535.gif out.png 100)
[ "$got" = 0 ] || fail "corner-65535.gif answered '$got', expected 0"
check_peak_under 64
got=$(info claims-2g.png)
[ "$got" = "50000 40000 24" ] || fail "the information answer of claims-2g.png was '$got'"
got=$(resize claims-2g.png out.png 100)
[ "$got" = 30 ] || fail "claims-2g.png answered '$got', expected 30"
check_peak_under 128
got=$(resize cut.webp out.png 100)
[ "$got" = 30 ] || fail "cut.webp answered '$got', expected 30"
check_peak_under 48
rm -f out.png

for f in grid-20000.avif grid-20000.heic grid-8192.avif grid-8192.heic repeated.avif repeated.heic \
         stretched.avif stretched.heic; do
  got=$(resize "$f" out.png 100)
  [ "$got" = 11 ] || fail "$f answered '$got', expected 11"
  check_peak_under 256
  got=$(info "$f")
  [ "$got" = 11 ] || fail "the information answer of $f was '$got', expected 11"
done
[ ! -e out.png ] || fail "a target was written"

if [ "$measured" = yes ]; then
  got=$( (ulimit -v $((256 * 1024)); info wide.png) )
  [ "$got" = "2147483647 1 8" ] || fail "under a memory limit the information answer was '$got'"
  # 9 GB of coefficients and pels cannot be had in 4 GiB of address space: no memory, not a read
  # failure.
  got=$( (ulimit -v $((4 * 1024 * 1024)); resize progressive.jpg out.png 100) )
  [ "$got" = 8 ] || fail "under a memory limit progressive.jpg answered '$got', expected 8"
fi
echo "all checks passed"
