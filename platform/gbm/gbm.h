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

// Modes of Gbm_io_open and Gbm_io_create.
inline constexpr int GBM_O_RDONLY = 0x8004;  // read, binary
inline constexpr int GBM_O_WRONLY = 0x8001;  // write, binary

// The library keeps no state between calls: Gbm_init and Gbm_deinit only bracket a caller's use
// and always succeed. What Gbm_read_header learns about a file belongs to its handle until
// Gbm_io_close, so separate callers, on separate threads too, never see each other's images.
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
// value that is not a decimal number another). Unknown options are ignored. Images whose width or
// height is below 1, or whose pixel data would need more than 4 GiB, are refused.
int Gbm_read_header(const char* fn, int fd, int ft, GBM* gbm, const char* opt);
// Fills 2^bpp entries for images of up to 8 bpp; succeeds and fills nothing for deeper images.
// `gbm` must hold the width, height and depth that Gbm_read_header gave for the handle.
int Gbm_read_palette(int fd, int ft, GBM* gbm, GBMRGB* gbmrgb);
// Fills the pixel data of the image that Gbm_read_header described, in the layout above. `gbm` as
// for Gbm_read_palette.
int Gbm_read_data(int fd, int ft, GBM* gbm, std::uint8_t* data);

// Writes an image of gbm->w by gbm->h pels at gbm->bpp bits per pixel to the handle. A depth whose
// bit the file type's flags lack is refused before anything is written.
int Gbm_write(const char* fn, int fd, int ft, const GBM* gbm, const GBMRGB* gbmrgb,
              const std::uint8_t* data, const char* opt);
