// Reads and writes an 18-megapixel photo in each library-backed format of the image-file library
// (PNG, JPEG, TIFF, GIF, WebP), timing the library beside the same codec called directly with the
// same settings, and `vips copy` as an outside reference. Prints a table; each figure is the best
// of several rounds, in milliseconds, the library and the codec alone taking turns.
//
//   gbm_codec_bench [photo.jpg [rounds]]
//
// The photo defaults to Debian's mate-backgrounds Elephants_5640x3172.jpg; without it a synthetic
// photo of the same size is used. GIF gets the photo reduced to a 6x6x6 colour cube.
#include <gif_lib.h>
#include <png.h>
#include <stdio.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/encode.h>

// jpeglib.h needs stdio.h first.
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "bench/gbm/timing.h"
#include "platform/gbm/gbm.h"
#include "platform/gbmhelp/gbmfile.h"

namespace {

// Times two routes to the same result, the Gbm calls and each codec's own API, on one picture held
// in memory in two layouts. toPlain derives the codecs' layout from the library's before any clock
// starts. For each entry of kFormats, main writes a file through gbmWrite, lets both readers
// decode that one file in turns, then lets both writers encode the same pels in turns. The vips
// figures come from separate processes started through the shell. Gbm_init must run before the
// first Gbm call, and the temporary directory must last until the final format is done.
const char* const kDefaultPhoto = "/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg";

// ---- Images in two layouts -------------------------------------------------------------------

// An image in the library's layout: bottom-up, padded rows, B G R or palette indices.
struct GbmImage {
  GBM gbm{};
  // Sized for 8-bit indices from the start, so palette calls can be handed data() whatever the
  // depth; entries that nobody sets stay zero.
  std::vector<GBMRGB> palette = std::vector<GBMRGB>(256);
  std::vector<std::uint8_t> data;
  // Bytes from one row to the next, padding included. Row offsets in data must use this and not w
  // * bpp / 8, which is smaller whenever a row is padded.
  std::size_t stride() const { return gbmRowStride(gbm.w, gbm.bpp); }
};

// The same pels as a codec takes them: top-down, unpadded, R G B or indices.
struct PlainImage {
  int w = 0, h = 0, channels = 3;
  std::vector<std::uint8_t> pels;
  std::vector<GifColorType> colours;  // for indices
  // The cast makes the whole product std::size_t, so offsets into a large picture are not computed
  // in int. Rows follow each other without gaps, which lets the codecs be given a plain w *
  // channels stride.
  std::uint8_t* row(int y) { return pels.data() + static_cast<std::size_t>(y) * w * channels; }
};

int gbmRead(const std::string& path, GbmImage& image) {
  gbmhelp::ImageFileReader reader(image.gbm, image.palette.data());
  int rc = reader.open(path.c_str());
  if (rc == 0) rc = reader.readHeader("");
  if (rc == 0) rc = reader.readPalette();
  if (rc == 0) {
    image.data.resize(image.stride() * image.gbm.h);
    rc = reader.readData(image.data.data());
  }
  return rc;
}

// The file type is derived from the path alone, so the extension the caller puts on it selects the
// codec. Returns 0 on success.
int gbmWrite(const std::string& path, const GbmImage& image) {
  int ft = 0;
  if (Gbm_guess_filetype(path.c_str(), &ft) != 0) return 1;
  int fd = Gbm_io_create(path.c_str(), GBM_O_WRONLY);
  if (fd < 0) return 1;
  int rc = Gbm_write(path.c_str(), fd, ft, &image.gbm, image.palette.data(), image.data.data(), "");
  Gbm_io_close(fd);
  return rc;
}

// Smooth waves with a little noise on top, so that the codecs meet both gradients and fine detail.
// The generator starts from a fixed seed, which gives the same picture in every run and keeps
// figures comparable.
GbmImage syntheticPhoto(int w, int h) {
  GbmImage image;
  image.gbm.w = w, image.gbm.h = h, image.gbm.bpp = 24;
  image.data.resize(image.stride() * h);
  std::uint32_t noise = 1;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = image.data.data() + image.stride() * y;
    for (int x = 0; x < w; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
      // The noise adds 0 to 7, taken from the upper bits of the generator. The sums stay within a
      // byte: this channel lies between 20 and 227, the next between 38 and 225, the last between
      // 30 and 197, so no cast wraps around.
      row[3 * x] = static_cast<std::uint8_t>(120 + 100 * std::sin(9 * u + 4 * v) + (noise >> 29));
      row[3 * x + 1] = static_cast<std::uint8_t>(128 + 90 * std::cos(7 * v - 3 * u) + (noise >> 28 & 7));
      row[3 * x + 2] = static_cast<std::uint8_t>(110 + 80 * std::sin(5 * u * v * 6) + (noise >> 27 & 7));
    }
  }
  return image;
}

// The photo reduced to indices of a 6x6x6 colour cube, for GIF.
GbmImage toColourCube(const GbmImage& photo) {
  // Reads three bytes a pel, so the photo must be 24-bit.
  GbmImage image;
  image.gbm = photo.gbm;
  image.gbm.bpp = 8;
  // The index is a three-digit number in base 6, each digit a level in steps of 51, so that 5
  // gives 255. Entry 52 has the digits 4, 2 and 1 from the lowest up, which makes 204, 102 and 51.
  // Entries 216 to 255 are not used by any pel.
  for (int i = 0; i < 216; ++i) {
    image.palette[i] = GBMRGB{static_cast<std::uint8_t>(i % 6 * 51),
                              static_cast<std::uint8_t>(i / 6 % 6 * 51),
                              static_cast<std::uint8_t>(i / 36 * 51)};
  }
  image.data.resize(image.stride() * image.gbm.h);
  for (int y = 0; y < image.gbm.h; ++y) {
    const std::uint8_t* in = photo.data.data() + photo.stride() * y;
    std::uint8_t* out = image.data.data() + image.stride() * y;
    for (int x = 0; x < image.gbm.w; ++x) {
      // Rounds to the nearest of the six levels: 25 gives 50 / 51 = 0, 26 gives 1, and 255 gives
      // 280 / 51 = 5, the highest digit the cube has.
      auto level = [](std::uint8_t v) { return (v + 25) / 51; };
      // The weights must match the palette loop above. A pel with the bytes 200, 100, 30 gets the
      // levels 4, 2, 1 and so the index 4 + 12 + 36 = 52.
      out[x] = static_cast<std::uint8_t>(level(in[3 * x]) + 6 * level(in[3 * x + 1]) +
                                         36 * level(in[3 * x + 2]));
    }
  }
  return image;
}

// Accepts 8-bit indices or 24-bit colour, which become 1 or 3 channels. It runs outside the timed
// work, so the codecs are not charged for the change of layout.
PlainImage toPlain(const GbmImage& image) {
  PlainImage plain;
  plain.w = image.gbm.w, plain.h = image.gbm.h, plain.channels = image.gbm.bpp / 8;
  plain.pels.resize(static_cast<std::size_t>(plain.w) * plain.h * plain.channels);
  for (int y = 0; y < plain.h; ++y) {
    // Turns the picture upside down: with 3172 rows, output row 0 comes from stored row 3171.
    const std::uint8_t* in = image.data.data() + image.stride() * (plain.h - 1 - y);
    std::uint8_t* out = plain.row(y);
    if (plain.channels == 1) {
      std::memcpy(out, in, static_cast<std::size_t>(plain.w));
      continue;
    }
    for (int x = 0; x < plain.w; ++x) {
      // Swaps the first and third byte, B G R to R G B.
      out[3 * x] = in[3 * x + 2], out[3 * x + 1] = in[3 * x + 1], out[3 * x + 2] = in[3 * x];
    }
  }
  for (const GBMRGB& c : image.palette) plain.colours.push_back(GifColorType{c.r, c.g, c.b});
  return plain;
}

// Takes the whole file into memory; one that can't be opened gives an empty vector.
std::vector<std::uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// ---- The codecs called directly, as an application of each library would ---------------------

// Each answers whether the codec did all it was asked. libjpeg's own error handler ends the
// process with the library's message, which is loud enough for a benchmark.

bool pngRead(const std::string& path, PlainImage& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool read = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_read_info(png, info);
    out.w = static_cast<int>(png_get_image_width(png, info));
    out.h = static_cast<int>(png_get_image_height(png, info));
    out.channels = png_get_channels(png, info);
    out.pels.resize(static_cast<std::size_t>(out.w) * out.h * out.channels);
    std::vector<png_bytep> rows(out.h);
    for (int y = 0; y < out.h; ++y) rows[y] = out.row(y);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    read = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return read;
}

bool pngWrite(const std::string& path, PlainImage& in) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool written = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, in.w, in.h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < in.h; ++y) png_write_row(png, in.row(y));
    png_write_end(png, info);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0 && written;
}

bool jpegRead(const std::string& path, PlainImage& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  out.w = static_cast<int>(cinfo.output_width), out.h = static_cast<int>(cinfo.output_height);
  out.channels = cinfo.output_components;
  out.pels.resize(static_cast<std::size_t>(out.w) * out.h * out.channels);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.row(static_cast<int>(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  return true;
}

bool jpegWrite(const std::string& path, PlainImage& in) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = static_cast<JDIMENSION>(in.w), cinfo.image_height = static_cast<JDIMENSION>(in.h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = in.row(static_cast<int>(cinfo.next_scanline));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(f) == 0;
}

bool tiffRead(const std::string& path, PlainImage& out) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return false;
  std::uint32_t w = 0, h = 0;
  std::uint16_t spp = 1;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  out.w = static_cast<int>(w), out.h = static_cast<int>(h), out.channels = spp;
  out.pels.resize(static_cast<std::size_t>(w) * h * spp);
  const tmsize_t stripSize = TIFFStripSize(tif);
  std::uint8_t* at = out.pels.data();
  const std::uint8_t* end = at + out.pels.size();
  bool read = true;
  for (tstrip_t s = 0; read && s < TIFFNumberOfStrips(tif); ++s) {
    const tmsize_t got = TIFFReadEncodedStrip(tif, s, at, std::min<tmsize_t>(stripSize, end - at));
    read = got >= 0;
    if (read) at += got;
  }
  TIFFClose(tif);
  return read && at == end;
}

bool tiffWrite(const std::string& path, PlainImage& in) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(in.w));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(in.h));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  // Horizontal differencing works in place: each row goes through a scratch copy.
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(in.w) * 3);
  bool written = true;
  for (int y = 0; written && y < in.h; ++y) {
    std::memcpy(scratch.data(), in.row(y), scratch.size());
    written = TIFFWriteScanline(tif, scratch.data(), static_cast<std::uint32_t>(y), 0) == 1;
  }
  written = written && TIFFFlush(tif) == 1;
  TIFFClose(tif);
  return written;
}

bool gifRead(const std::string& path, PlainImage& out) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return false;
  GifRecordType type;
  bool read = true;
  while ((read = DGifGetRecordType(gif, &type) == GIF_OK) && type != IMAGE_DESC_RECORD_TYPE) {
    if (type != EXTENSION_RECORD_TYPE) return DGifCloseFile(gif, &error), false;
    int code;
    GifByteType* block = nullptr;
    read = DGifGetExtension(gif, &code, &block) == GIF_OK;
    while (read && block != nullptr) read = DGifGetExtensionNext(gif, &block) == GIF_OK;
    if (!read) break;
  }
  read = read && DGifGetImageDesc(gif) == GIF_OK;
  if (read) {
    out.w = gif->Image.Width, out.h = gif->Image.Height, out.channels = 1;
    out.pels.resize(static_cast<std::size_t>(out.w) * out.h);
  }
  for (int y = 0; read && y < out.h; ++y) read = DGifGetLine(gif, out.row(y), out.w) == GIF_OK;
  DGifCloseFile(gif, &error);
  return read;
}

bool gifWrite(const std::string& path, PlainImage& in) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (gif == nullptr) return false;
  ColorMapObject* map = GifMakeMapObject(256, in.colours.data());
  bool written = EGifPutScreenDesc(gif, in.w, in.h, 8, 0, map) == GIF_OK &&
                 EGifPutImageDesc(gif, 0, 0, in.w, in.h, false, nullptr) == GIF_OK;
  for (int y = 0; written && y < in.h; ++y) written = EGifPutLine(gif, in.row(y), in.w) == GIF_OK;
  written = EGifCloseFile(gif, &error) == GIF_OK && written;
  GifFreeMapObject(map);
  return written;
}

bool webpRead(const std::string& path, PlainImage& out) {
  const std::vector<std::uint8_t> bytes = fileBytes(path);
  if (!WebPGetInfo(bytes.data(), bytes.size(), &out.w, &out.h)) return false;
  out.channels = 3;
  out.pels.resize(static_cast<std::size_t>(out.w) * out.h * 3);
  return WebPDecodeRGBInto(bytes.data(), bytes.size(), out.pels.data(), out.pels.size(), out.w * 3) !=
         nullptr;
}

bool webpWrite(const std::string& path, PlainImage& in) {
  std::uint8_t* encoded = nullptr;
  const std::size_t size = WebPEncodeRGB(in.pels.data(), in.w, in.h, in.w * 3, 90, &encoded);
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(encoded), static_cast<std::streamsize>(size));
  WebPFree(encoded);
  return size > 0 && file.flush().good();
}

// The shell returns a nonzero status when the command is missing, so an absent vips just leaves
// its column empty.
bool haveVips() { return std::system("vips --version >/dev/null 2>&1") == 0; }

struct Format {
  const char* name;
  const char* extension;
  const char* vipsSaveOptions;  // the writer settings of the library, in vips' words
  bool (*directRead)(const std::string&, PlainImage&);
  bool (*directWrite)(const std::string&, PlainImage&);
  bool indexed;
};

const Format kFormats[] = {
    {"PNG", "png", "", pngRead, pngWrite, false},
    {"JPEG", "jpg", "[Q=90]", jpegRead, jpegWrite, false},
    {"TIFF", "tif", "[compression=lzw,predictor=horizontal]", tiffRead, tiffWrite, false},
    {"GIF", "gif", "", gifRead, gifWrite, true},
    {"WebP", "webp", "[Q=90]", webpRead, webpWrite, false},
};

void printRow(const char* format, const char* operation, double ours, double direct, double vips) {
  // The added cost is relative to the codec alone: 120 ms against 100 ms prints +20.0%, and a
  // negative figure means that the library was faster.
  std::printf("| %-4s | %-5s | %9.1f | %9.1f | %+7.1f%% |", format, operation, ours, direct,
              100.0 * (ours / direct - 1.0));
  // Zero stands for a time that was not taken and prints as a dash.
  if (vips > 0) {
    std::printf(" %9.1f |\n", vips);
  } else {
    std::printf("         - |\n");
  }
}

}  // namespace

// A shell command for the outside reference: true when it succeeded.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// The table, one format after another; CallFailed when a timed call fails.
void benchFormats(const GbmImage& photo, int rounds, const std::filesystem::path& dir) {
  const GbmImage indexed = toColourCube(photo);
  PlainImage plainPhoto = toPlain(photo), plainIndexed = toPlain(indexed);
  const bool vips = haveVips();
  const std::string vipsPhoto = (dir / "photo.v").string();
  if (vips && (gbmWrite((dir / "photo.png").string(), photo) != 0 ||
               !run("vips copy " + (dir / "photo.png").string() + " " + vipsPhoto))) {
    throw bench::CallFailed("the photo for vips");
  }

  std::printf("%d x %d pels (%.1f megapixels), best of %d rounds, milliseconds\n\n", photo.gbm.w,
              photo.gbm.h, photo.gbm.w * static_cast<double>(photo.gbm.h) / 1e6, rounds);
  std::printf("| format | op | library | codec alone | added | vips copy |\n");
  std::printf("|---|---|---:|---:|---:|---:|\n");
  for (const Format& f : kFormats) {
    const GbmImage& source = f.indexed ? indexed : photo;
    PlainImage& plain = f.indexed ? plainIndexed : plainPhoto;
    const std::string name = f.name;
    const std::string ours = (dir / (std::string("ours.") + f.extension)).string();
    const std::string direct = (dir / (std::string("direct.") + f.extension)).string();
    const bench::Call write = [&] { return gbmWrite(ours, source) == 0; };
    if (!write()) throw bench::CallFailed(name + " written by the library");
    const auto [readOurs, readDirect] = bench::bestOfTurns(
        rounds, name + " read by the library",
        [&] {
          GbmImage back;
          return gbmRead(ours, back) == 0;
        },
        name + " read by the codec",
        [&] {
          PlainImage back;
          return f.directRead(ours, back);
        });
    const std::string vipsOut = (dir / "out.v").string();
    const double readVips =
        vips ? bench::bestMs(rounds, name + " read by vips", [&] { return run("vips copy " + ours + " " + vipsOut); })
             : 0;
    printRow(f.name, "read", readOurs, readDirect, readVips);

    const auto [writeOurs, writeDirect] =
        bench::bestOfTurns(rounds, name + " written by the library", write, name + " written by the codec",
                           [&] { return f.directWrite(direct, plain); });
    const std::string vipsTarget = (dir / (std::string("vips.") + f.extension)).string();
    // vips quantizes a colour photo for GIF itself, which is no comparison: not timed.
    const double writeVips = vips && !f.indexed ? bench::bestMs(rounds, name + " written by vips", [&] {
      return run("vips copy " + vipsPhoto + " '" + vipsTarget + f.vipsSaveOptions + "'");
    })
                                                : 0;
    printRow(f.name, "write", writeOurs, writeDirect, writeVips);
  }
}

int main(int argc, char** argv) {
  const std::string photoPath = argc > 1 ? argv[1] : kDefaultPhoto;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  Gbm_init();
  GbmImage photo;
  if (!std::filesystem::exists(photoPath) || gbmRead(photoPath, photo) != 0) {
    std::printf("(%s not readable: a synthetic photo instead)\n", photoPath.c_str());
    photo = syntheticPhoto(5640, 3172);
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("gbm_codec_bench." + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  int status = 0;
  try {
    benchFormats(photo, rounds, dir);
  } catch (const bench::CallFailed& failed) {
    std::fprintf(stderr, "gbm_codec_bench: FAILED: %s\n", failed.what());
    status = 1;
  }
  std::filesystem::remove_all(dir);
  Gbm_deinit();
  return status;
}
