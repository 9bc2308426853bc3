// The image-file library: reads and writes image files of many formats, the format following from
// the file name's extension.
//
// Pixel data layout, shared by every reader, writer and scaler of the package: `h` rows, the bottom
// row first, each row padded to a multiple of 4 bytes ((w * bpp + 31) / 32 * 4 bytes). 1, 4 and 8 bpp
// rows hold palette indices (bit-packed, most significant bits first). 24 bpp pels are blue, green,
// red; 32 bpp are blue, green, red, alpha; 48 and 64 bpp hold the same components as 16-bit samples in
// host byte order.
//
// Every operation returns 0 on success and a non-zero code on failure, unless stated otherwise.
#pragma once

#include <cstdint>

// Result codes of the operations.
enum GbmError : int {
  GBM_ERR_OK = 0,
  GBM_ERR_MEM = 1,           // no memory, or more than the library's memory bound
  GBM_ERR_NOT_SUPP = 2,      // the format or this variant of it is not supported
  GBM_ERR_BAD_OPTION = 3,    // an option value that cannot be used
  GBM_ERR_NOT_FOUND = 4,     // no file type for the name, or no such frame or page
  GBM_ERR_BAD_MAGIC = 5,     // the file is not of the expected format
  GBM_ERR_BAD_SIZE = 6,      // width or height below 1, or data beyond the size limit
  GBM_ERR_READ = 7,          // reading failed, or the file or its image data ends early
  GBM_ERR_WRITE = 8,         // writing failed
  GBM_ERR_BAD_ARG = 9,       // a null pointer, unknown file type or handle
  GBM_ERR_BAD_DATA = 10,     // malformed content (bad palette index, run past the row, ...)
  GBM_ERR_BAD_DEPTH = 11,    // the writer does not store this depth
};

// Header of an image: its size and depth, then an area private to the library that carries facts
// about the image from a reader to a writer (for example the transparent palette index and the
// resolution). Callers pass it from Gbm_read_header to Gbm_write untouched.
struct GBM {
  std::int32_t w;
  std::int32_t h;
  std::int32_t bpp;
  std::uint8_t priv[2000];
};

// A palette entry. Palettes are arrays of 256 entries.
struct GBMRGB {
  std::uint8_t b;
  std::uint8_t g;
  std::uint8_t r;
};

// Description of a file type. `flags` has one bit per depth that the type's writer stores.
struct GBMFT {
  const char* short_name;
  const char* long_name;
  const char* extensions;  // blank-separated, upper case
  std::int32_t flags;
};

inline constexpr std::int32_t GBM_FT_W1 = 0x10;
inline constexpr std::int32_t GBM_FT_W4 = 0x20;
inline constexpr std::int32_t GBM_FT_W8 = 0x40;
inline constexpr std::int32_t GBM_FT_W24 = 0x80;
inline constexpr std::int32_t GBM_FT_W32 = 0x8000;
inline constexpr std::int32_t GBM_FT_W48 = 0x10000;
inline constexpr std::int32_t GBM_FT_W64 = 0x20000;
// The type's writer stores animations (Gbm_write_frames_begin).
inline constexpr std::int32_t GBM_FT_WFRAMES = 0x40000;

// The flags bit of images of `bpp` bits per pixel; 0 for a depth that no writer stores.
constexpr std::int32_t gbmWriteFlag(std::int32_t bpp) {
  switch (bpp) {
    case 1: return GBM_FT_W1;
    case 4: return GBM_FT_W4;
    case 8: return GBM_FT_W8;
    case 24: return GBM_FT_W24;
    case 32: return GBM_FT_W32;
    case 48: return GBM_FT_W48;
    case 64: return GBM_FT_W64;
    default: return 0;
  }
}

// ---- The pixel-data layout described at the top, for every reader, writer, scaler and caller ----

// Bytes of one row: w * bpp bits padded to a multiple of 4 bytes, computed in 64 bits.
constexpr std::uint64_t gbmRowStride(std::int64_t w, std::int64_t bpp) {
  return static_cast<std::uint64_t>((w * bpp + 31) / 32 * 4);
}

// The most pixel data one image may take: 4 GiB. Gbm_read_header refuses larger images.
inline constexpr std::uint64_t GBM_MAX_IMAGE_BYTES = std::uint64_t{1} << 32;

// Bytes of the pixel data of a whole image, computed in 64 bits.
constexpr std::uint64_t gbmImageBytes(std::int64_t w, std::int64_t h, std::int64_t bpp) {
  return gbmRowStride(w, bpp) * static_cast<std::uint64_t>(h);
}

// The palette index of pel `x` of a row of 1, 2, 4 or 8 bpp (most significant bits first).
constexpr std::uint8_t gbmPackedIndex(const std::uint8_t* row, std::int64_t x, std::int32_t bpp) {
  if (bpp == 8) return row[x];
  const std::int64_t bit = x * bpp;
  const int shift = 8 - bpp - static_cast<int>(bit & 7);
  return static_cast<std::uint8_t>(row[bit >> 3] >> shift & ((1 << bpp) - 1));
}

// True when each of the first `n` palette entries has three equal components.
constexpr bool gbmIsGrayPalette(const GBMRGB* palette, int n) {
  for (int i = 0; i < n; ++i) {
    if (palette[i].r != palette[i].g || palette[i].g != palette[i].b) return false;
  }
  return true;
}

// Modes of Gbm_io_open and Gbm_io_create.
inline constexpr int GBM_O_RDONLY = 0x8004;  // read, binary
inline constexpr int GBM_O_WRONLY = 0x8001;  // write, binary

// Gbm_init and Gbm_deinit bracket a caller's use on one thread and always succeed; they nest. The
// ICC profile that Gbm_read_header finds is kept for Gbm_write until the outermost Gbm_deinit of
// the thread that read it (outside such a session none is kept, and the writers store none). What
// else Gbm_read_header learns about a file belongs to its handle until Gbm_io_close, so separate
// callers, on separate threads too, never see each other's images.
int Gbm_init();
int Gbm_deinit();
// This library's version times 100.
int Gbm_version();

// The file type whose extensions include the extension of `fn` (any letter case): the text after
// the last '.' of the last path component. Opens no file. File types number the formats in a
// fixed order: BMP 0, PNG 1, JPEG 2, TIFF 3, GIF 4, PBM/PGM/PPM 5, Targa 6, WebP 7, HEIF 8, AVIF 9,
// JPEG XL 10.
int Gbm_guess_filetype(const char* fn, int* ft);
int Gbm_query_filetype(int ft, GBMFT* gbmft);

// A file handle, or -1. `mode` must be GBM_O_RDONLY.
int Gbm_io_open(const char* fn, int mode);
// A file handle, or -1. `mode` must be GBM_O_WRONLY. An existing file is replaced.
int Gbm_io_create(const char* fn, int mode);
int Gbm_io_close(int fd);

// Reads the header. `opt` may be null or hold blank-separated options; `index=N` selects the frame
// or page of a multi-image file (0 first; an index the file lacks gives a non-zero code, and a
// value that is not a decimal number another). The image is delivered as it is meant to be shown:
// a stored orientation (Exif, TIFF) is applied and the header gives the displayed size, unless the
// word `keeporientation` keeps the stored pels; `fulldecode` turns Gbm_read_reduced off. Unknown
// options are ignored. Images whose width or height is below 1, or whose pixel data would need
// more than 4 GiB, are refused. A file that the reader of `ft` refuses and whose first bytes are
// another format's signature (signatures.h: a name that lies) is read by that format's reader;
// the handle's later calls still name `ft`. Gbm_read_frames does the same.
int Gbm_read_header(const char* fn, int fd, int ft, GBM* gbm, const char* opt);
// Lets the reader of `fd` decode the image at a reduced size that is still at least minW x minH
// pels (capped at the full size), for a caller that will scale the image down anyway. Formats that
// can decode at a lower resolution straight from their compressed data (JPEG: at M/8 of the size,
// M from 1 to 7) do so and set gbm->w and gbm->h to the size that Gbm_read_data will fill; the
// others, and every reader opened with the option `fulldecode`, leave `gbm` as it is. Must come
// after Gbm_read_header and before Gbm_read_palette and Gbm_read_data of the handle; `gbm` as for
// those, and afterwards it holds the header that they expect.
int Gbm_read_reduced(int fd, int ft, GBM* gbm, std::int32_t minW, std::int32_t minH);
// Fills 2^bpp entries for images of up to 8 bpp; succeeds and fills nothing for deeper images.
// `gbm` must hold the width, height and depth that Gbm_read_header gave for the handle.
int Gbm_read_palette(int fd, int ft, GBM* gbm, GBMRGB* gbmrgb);
// Fills the pixel data of the image that Gbm_read_header described, in the layout above. `gbm` as
// for Gbm_read_palette. GBM_ERR_READ when the image data ends before the last pel, which the
// reader sees before it decodes any further; GBM_ERR_MEM when the decoder finds no memory or would
// need more than its bound of 8 GiB beside `data` (a quarter turn's buffer of the stored image's
// size counts within it).
int Gbm_read_data(int fd, int ft, GBM* gbm, std::uint8_t* data);

// ---- Rows in bands: the pels of an image without holding it whole ----------------------------
//
// In place of Gbm_read_data, for a caller that takes the rows as the decoder makes them (a scaler
// that keeps only the rows its window reads): the reader asks for the storage of each row and
// tells when a band of rows is complete.

// The receiver of the rows. Its functions get `context`.
struct GbmRowSink {
  void* context;
  // Called once before any row: whether the rows come from the top (topDown 1, the order of most
  // files) or from the bottom (0), and the most rows that one band holds. A non-zero answer stops
  // the read, and Gbm_read_rows answers it.
  int (*begin)(void* context, int topDown, std::int32_t bandRows);
  // Where row y (0 the bottom row) goes: gbmRowStride(w, bpp) bytes in the layout above. Asked
  // for the rows of one band at a time, each row once; the storage need not stay valid after
  // the band is ready.
  std::uint8_t* (*row)(void* context, std::int32_t y);
  // Rows first to first + count - 1 are complete: the band asked for since the last call.
  void (*ready)(void* context, std::int32_t first, std::int32_t count);
};

// Reads the pels of the image that Gbm_read_header described band by band into `sink`, each band
// following the one before it, every row once. `gbm` as for Gbm_read_data, and the same answers;
// GBM_ERR_NOT_SUPP, before anything is read, where this image is given whole (its format's decoder
// makes it at once, or a step of the reader needs all of it): Gbm_read_data on the same handle
// then reads it.
int Gbm_read_rows(int fd, int ft, GBM* gbm, const GbmRowSink* sink);

// An image shown a quarter turn away (a stored orientation of 5 to 8) has the stored columns for
// its rows, so Gbm_read_rows gives it whole. A caller whose work does not depend on the turn (a
// scaler towards the swapped size) may take the stored rows instead and turn only its own result.

// Reads the rows of such an image as they are stored, band by band into `sink` as Gbm_read_rows
// does: gbm->w rows of gbm->h pels, the header's size swapped. `gbm` as for Gbm_read_data, and the
// same answers; GBM_ERR_NOT_SUPP, before anything is read, for an image that is not shown a quarter
// turn away, or that its reader gives whole.
int Gbm_read_stored_rows(int fd, int ft, GBM* gbm, const GbmRowSink* sink);
// Turns `stored`, `w` by `h` pels of `bpp` bits made of the stored rows that Gbm_read_stored_rows
// gave (its rows along theirs), upright as Gbm_read_data turns the image of the handle, into
// `displayed` of `h` by `w` pels. `gbm` as for Gbm_read_data.
int Gbm_turn_stored(int fd, int ft, const GBM* gbm, const std::uint8_t* stored, std::int32_t w,
                    std::int32_t h, std::int32_t bpp, std::uint8_t* displayed);

// Flattens the transparent palette index that the reader recorded in `gbm` (a GIF's transparent
// colour, a PNG's tRNS entry or gray level, a Targa map's transparent entry) while its entry of
// `palette` still holds the colour it was read with: the entry takes `colour`, and the header
// records no transparent index any more, so that no writer marks one. Answers 1 when it flattened
// one, 0 when there was none.
int Gbm_flatten_transparent_index(GBM* gbm, GBMRGB* palette, GBMRGB colour);

// Writes an image of gbm->w by gbm->h pels at gbm->bpp bits per pixel to the handle. A depth whose
// bit the file type's flags lack is refused before anything is written.
int Gbm_write(const char* fn, int fd, int ft, const GBM* gbm, const GBMRGB* gbmrgb,
              const std::uint8_t* data, const char* opt);

// ---- Animations: frames one at a time -------------------------------------------------------
//
// Frames are 32 bpp (blue, green, red, alpha) images of the animation's canvas size, each composed
// as the file shows it: the frames before it with their disposal, transparency and blending.

// Instead of Gbm_read_header on an open handle: opens the frames of an animated file (GIF, WebP).
// The header gives the canvas (of a GIF its logical screen, enlarged to hold every frame) at
// 32 bpp; `frames` the number of frames; `loops` how many times the animation plays, 0 for ever.
// GBM_ERR_NOT_SUPP for a format whose reader has no frames, and for a still WebP file;
// GBM_ERR_BAD_SIZE, before any frame is composed, for a canvas of more than 16 Mpel when the file
// holds two frames or more (composing holds a few canvases of 4 bytes a pel, however few pels the
// frames paint). `opt` as for Gbm_read_header (no word of it is read yet).
int Gbm_read_frames(const char* fn, int fd, int ft, GBM* gbm, std::int32_t* frames,
                    std::int32_t* loops, const char* opt);
// The next frame, composed, into `data` (the header's size at 32 bpp), with how long it shows in
// milliseconds. GBM_ERR_NOT_FOUND after the last frame.
int Gbm_read_next_frame(int fd, int ft, const GBM* gbm, std::uint8_t* data,
                        std::int32_t* delayMs);

// Starts writing an animation of frames of gbm->w by gbm->h pels at 32 bpp to the handle, for a
// file type whose flags have GBM_FT_WFRAMES; `loops` as Gbm_read_frames gives it. `opt` as for
// Gbm_write.
int Gbm_write_frames_begin(const char* fn, int fd, int ft, const GBM* gbm, std::int32_t loops,
                           const char* opt);
// Adds a frame, shown for `delayMs` milliseconds.
int Gbm_write_next_frame(int fd, const std::uint8_t* data, std::int32_t delayMs);
// Writes what is left of the file and ends the animation of the handle.
int Gbm_write_frames_end(int fd);

