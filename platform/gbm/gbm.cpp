// The public operations of the image-file library: file types, handles, and the dispatch of reads
// and writes to the codec of a file type.
//
// Its state is three tables keyed by the file handle, each entry living at most until
// Gbm_io_close: the reader that Gbm_read_header opens, the frames that Gbm_read_frames opens and
// the animation that Gbm_write_frames_begin starts, so separate callers, on separate threads too,
// never see each other's images. Beside them is the store of ICC, Exif and XMP blocks
// (metadata/blocks.h), which the session of Gbm_init and Gbm_deinit owns.
//
// The core turns images upright: a codec reports the stored size and orientation, the header
// gives the displayed size, and Gbm_read_data transforms the pels after the codec has read them.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gbm/colour/colour_management.h"
#include "platform/gbm/formats.h"
#include "platform/gbm/gbm.h"
#include "platform/gbm/io/file_io.h"
#include "platform/gbm/metadata/blocks.h"
#include "platform/gbm/metadata/facts.h"
#include "platform/gbm/metadata/write_metadata.h"
#include "platform/gbm/pels/orientation.h"
#include "platform/gbm/pels/rows.h"
#include "platform/gbm/signatures.h"
#include "platform/os/failure.h"

namespace gbm {

namespace {

// The reader opened on a handle, with the header it reported: later calls must present the same
// header, since the reader fills buffers of that size.
struct OpenImage {
  int fileType = 0;  // as the caller named it
  int readType = 0;  // whose codec reads it: another one where the first bytes said so
  std::int32_t w = 0, h = 0, bpp = 0;  // as displayed
  Orientation orientation = Orientation::Normal;  // what turns the stored pels into the displayed ones
  bool fullDecode = false;
  std::shared_ptr<Reader> reader;
};

// What the library holds for open handles: entries keyed by the file handle, each found as a copy
// so that what it points to stays alive while it works even if its handle is closed meanwhile.
template <typename Entry>
class HandleTable {
 public:
  void put(int fd, Entry entry) {
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(fd, std::move(entry));
  }
  bool find(int fd, Entry& entry) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(fd);
    if (it == entries_.end()) return false;
    entry = it->second;
    return true;
  }
  // Changes the entry of `fd`, unless its handle was closed.
  template <typename Change>
  void update(int fd, Change change) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(fd);
    if (it != entries_.end()) change(it->second);
  }
  void erase(int fd) {
    Entry last;  // destroyed outside the lock
    std::lock_guard lock(mutex_);
    auto it = entries_.find(fd);
    if (it == entries_.end()) return;
    last = std::move(it->second);
    entries_.erase(it);
  }

 private:
  std::mutex mutex_;
  std::map<int, Entry> entries_;
};

HandleTable<OpenImage>& readers() {
  static HandleTable<OpenImage> table;
  return table;
}

// The frames opened on a handle, and the canvas they fill.
struct OpenFrames {
  int fileType = 0;
  std::int32_t w = 0, h = 0;
  std::shared_ptr<FrameReader> reader;
};

HandleTable<OpenFrames>& frameReaders() {
  static HandleTable<OpenFrames> table;
  return table;
}

// An animation being written on a handle.
struct OpenAnimation {
  std::shared_ptr<FrameWriter> writer;
};

HandleTable<OpenAnimation>& frameWriters() {
  static HandleTable<OpenAnimation> table;
  return table;
}

// Forgets everything held for a handle number, which may come again once closed.
void forgetHandle(int fd) {
  readers().erase(fd);
  frameReaders().erase(fd);
  frameWriters().erase(fd);
}

const Codec* codecFor(int ft) {
  auto all = codecs();
  if (ft < 0 || static_cast<std::size_t>(ft) >= all.size()) return nullptr;
  return all[static_cast<std::size_t>(ft)];
}

bool libraryOpened(const Codec& codec) {
  return codec.libraryLoaded == nullptr || codec.libraryLoaded();
}

// GBM_ERR_OK when an image of this size and depth may be read or written: its pels within 4 GiB,
// or, for an image read band by band (`inBands`), each of its rows.
int checkImageSize(const GBM& gbm, bool inBands = false) {
  if (gbmWriteFlag(gbm.bpp) == 0) return GBM_ERR_NOT_SUPP;
  if (gbm.w < 1 || gbm.h < 1) return GBM_ERR_BAD_SIZE;
  const std::uint64_t held =
      inBands ? gbmRowStride(gbm.w, gbm.bpp) : gbmImageBytes(gbm.w, gbm.h, gbm.bpp);
  return held > GBM_MAX_IMAGE_BYTES ? GBM_ERR_BAD_SIZE : GBM_ERR_OK;
}

// GBM_ERR_OK when an animation of `frames` may be composed on the canvas of `gbm`.
int checkCanvas(const Codec& codec, const GBM& gbm, std::int32_t frames) {
  const std::uint64_t pels = std::uint64_t(gbm.w) * std::uint64_t(gbm.h);
  if (frames < 2 || pels <= kMaxCanvasPels) return GBM_ERR_OK;
  os::noteFailure("%s: a canvas of %d x %d pels, beyond the 16 Mpel that an animation may have",
                  codec.shortName, gbm.w, gbm.h);
  return GBM_ERR_BAD_SIZE;
}

// Notes the size or depth that checkImageSize refused, and answers its code.
int noteSizeRefused(const Codec& codec, const GBM& gbm, int rc) {
  os::noteFailure("%s: %d x %d pels of %d bpp: a depth not supported, or a size beyond 1 to 4 GiB "
                  "of pels", codec.shortName, gbm.w, gbm.h, gbm.bpp);
  return rc;
}

// Runs a codec operation, turning exceptions into result codes: none may cross the C interface.
template <typename Operation>
int guarded(Operation&& operation) {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    return GBM_ERR_MEM;
  } catch (const std::exception& e) {
    os::noteFailure("unexpected error: %s", e.what());
    return GBM_ERR_BAD_DATA;
  } catch (...) {
    os::noteFailure("unexpected error");
    return GBM_ERR_BAD_DATA;
  }
}

// A result code in words.
const char* meaningOf(int rc) {
  switch (rc) {
    case GBM_ERR_MEM: return "no memory, or more than the library's memory bound";
    case GBM_ERR_NOT_SUPP: return "not supported";
    case GBM_ERR_BAD_OPTION: return "an option value that cannot be used";
    case GBM_ERR_NOT_FOUND: return "no such image in the file";
    case GBM_ERR_BAD_MAGIC: return "not a file of this format";
    case GBM_ERR_BAD_SIZE: return "a width or height below 1, or beyond the size limits";
    case GBM_ERR_READ: return "the file cannot be read, or it ends early";
    case GBM_ERR_WRITE: return "writing failed";
    case GBM_ERR_BAD_ARG: return "a bad argument";
    case GBM_ERR_BAD_DATA: return "malformed content";
    case GBM_ERR_BAD_DEPTH: return "the writer does not store this depth";
    default: return "failed";
  }
}

// Notes that `step` of the codec's format failed and why, and answers the code.
int noted(const Codec& codec, const char* step, int rc) {
  if (rc != GBM_ERR_OK) os::noteFailure("%s: %s: %s", codec.shortName, step, meaningOf(rc));
  return rc;
}

int libraryMissing(const Codec& codec) {
  os::noteFailure("%s: its library could not be opened", codec.shortName);
  return GBM_ERR_NOT_SUPP;
}

// The codec of an open image, for notes.
const Codec& codecOf(const OpenImage& image) { return *codecFor(image.readType); }

// Reads the reader options; words other than `index=N`, `keeporientation` and `fulldecode` are
// ignored.
int parseReadOptions(const OptionText& text, ReadOptions& options) {
  constexpr int kMaxIndex = 999'999'999;
  options.keepOrientation = text.flag("keeporientation");
  options.fullDecode = text.flag("fulldecode");
  return text.integer("index", 0, kMaxIndex, options.index);
}

// The header as the image is shown: the stored width and height swap for a quarter turn.
void applyOrientation(GBM& gbm, Orientation orientation) {
  if (swapsAxes(orientation)) std::swap(gbm.w, gbm.h);
}

// Records the reader's profile, Exif and XMP in the facts, kept in the session's store; `upright`:
// the pels are delivered turned as the Exif orientation says. A damaged profile is dropped as if
// the file had none, so that no target carries it.
void keepReaderMetadata(GBM& gbm, Reader& reader, bool upright) {
  HeaderExtras& extras = reader.extras;
  IccProfile profile = std::exchange(extras.iccProfile, IccProfile{});
  if (!profile.empty() && !trimToSoundProfile(profile)) profile.clear();
  if (profile.empty() && extras.exif.empty() && extras.xmp.empty()) return;
  ImageFacts facts = readFacts(gbm);
  facts.profile = keepBlock(std::move(profile));
  facts.exif = keepBlock(std::exchange(extras.exif, {}));
  facts.xmp = keepBlock(std::exchange(extras.xmp, {}));
  facts.exifUpright = upright;
  writeFacts(gbm, facts);
}

// The write of the codec, with the metadata and colour that the options' words ask for.
int writeWithWords(const Codec& codec, const char* fn, int fd, const GBM& gbm,
                   const GBMRGB* palette, const std::uint8_t* data, const OptionText& options) {
  const MetadataWords words = metadataWords(options);
  GBM target = gbm;
  SrgbCopy copy;
  // Before `strip` drops the profile that the conversion starts from.
  if (words.srgb) convertToSrgb(target, palette, data, copy);
  selectMetadata(target, words);
  return codec.write(fn, fd, target, palette, data, options);
}

// The codec's read of the pels, turned as the image is shown. Orientations that keep the axes
// turn in place; a quarter turn reads into a second buffer of the stored image's size, which the
// decoder's budget is lowered by.
int readOriented(const OpenImage& image, std::uint8_t* data) {
  Reader& reader = *image.reader;
  if (!swapsAxes(image.orientation)) {
    const int rc = reader.readData(data);
    if (rc == GBM_ERR_OK) orientInPlace(data, image.w, image.h, image.bpp, image.orientation);
    return rc;
  }
  const std::int32_t storedW = image.h;
  const std::int32_t storedH = image.w;
  const std::uint64_t bytes = gbmImageBytes(storedW, storedH, image.bpp);
  reader.decoderBudget = kMaxDecoderBytes - bytes;
  std::unique_ptr<std::uint8_t[]> stored(new (std::nothrow) std::uint8_t[bytes]);
  if (stored == nullptr) return GBM_ERR_MEM;
  const int rc = reader.readData(stored.get());
  if (rc == GBM_ERR_OK) {
    orientInto(stored.get(), storedW, storedH, image.bpp, image.orientation, data);
  }
  return rc;
}

// The rows of an image stored mirrored or turned half a turn, handed over upright as they come:
// a mirror top to bottom reverses their order, one left to right mirrors each row once its band
// is complete. The pels are those that readOriented turns.
class UprightRows final : public RowTarget {
 public:
  UprightRows(RowTarget& to, const OpenImage& image)
      : to_(to),
        h_(image.h),
        w_(image.w),
        bpp_(image.bpp),
        flips_(image.orientation == Orientation::MirrorTopBottom ||
               image.orientation == Orientation::HalfTurn),
        mirrors_(image.orientation == Orientation::MirrorLeftRight ||
                 image.orientation == Orientation::HalfTurn),
        copy_(mirrors_ ? packedRowBytes(image.w, image.bpp) : 0) {}

  int begin(bool topDown, std::int32_t bandRows) override {
    band_.reserve(static_cast<std::size_t>(bandRows));
    return to_.begin(flips_ ? !topDown : topDown, bandRows);
  }
  std::uint8_t* row(std::int32_t y) override {
    std::uint8_t* row = to_.row(flips_ ? h_ - 1 - y : y);
    if (mirrors_) band_.push_back(row);
    return row;
  }
  void ready(std::int32_t first, std::int32_t count) override {
    for (std::uint8_t* row : band_) mirrorPels(row, w_, bpp_, copy_);
    band_.clear();
    to_.ready(flips_ ? h_ - first - count : first, count);
  }

 private:
  RowTarget& to_;
  std::int32_t h_;
  std::int32_t w_;
  int bpp_;
  bool flips_;
  bool mirrors_;
  std::vector<std::uint8_t> copy_;
  std::vector<std::uint8_t*> band_;  // the rows of the band being filled
};

// The extension of a file name: the text after the last '.' of its last path component.
std::string_view extensionOf(std::string_view name) {
  std::size_t slash = name.find_last_of('/');
  std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  std::size_t dot = base.find_last_of('.');
  return dot == std::string_view::npos ? std::string_view{} : base.substr(dot + 1);
}

bool listsExtension(std::string_view list, std::string_view ext) {
  while (!list.empty()) {
    std::size_t end = list.find(' ');
    std::string_view word = list.substr(0, end);
    if (word.size() == ext.size() && ::strncasecmp(word.data(), ext.data(), ext.size()) == 0) {
      return true;
    }
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return false;
}

// The codec's reader of the header of `fd`, with the stored size checked; notes why it failed.
int openReader(const Codec& codec, int fd, const ReadOptions& options, GBM& gbm,
               std::unique_ptr<Reader>& reader) {
  if (codec.images == ImagesPerFile::One && options.index != 0) {
    os::noteFailure("%s: a file of this format holds one image only", codec.shortName);
    return GBM_ERR_NOT_FOUND;
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) return noted(codec, "header", GBM_ERR_READ);
  gbm.w = gbm.h = gbm.bpp = 0;
  writeFacts(gbm, ImageFacts{});
  if (!libraryOpened(codec)) return libraryMissing(codec);
  int rc = guarded([&] { return codec.readHeader(fd, options, gbm, reader); });
  if (rc == GBM_ERR_OK && reader == nullptr) rc = GBM_ERR_BAD_DATA;
  if (rc != GBM_ERR_OK) return noted(codec, "header refused", rc);
  if (rc = checkImageSize(gbm, reader->givesRows()); rc != GBM_ERR_OK) {
    return noteSizeRefused(codec, gbm, rc);
  }
  return GBM_ERR_OK;
}

// True when a reader refused the file as none of its format: it may be of another one. A frame
// the file lacks, a missing library, lack of memory and an option value are answers of their own.
bool refusesTheFile(int rc) {
  return rc == GBM_ERR_BAD_MAGIC || rc == GBM_ERR_BAD_DATA || rc == GBM_ERR_READ ||
         rc == GBM_ERR_BAD_SIZE;
}

// The file type that the first bytes of `fd` identify, when it is another one than `named`: the
// file's name lies about its format. -1 when they identify none, or the named one.
int otherTypeOfContent(int fd, int named) {
  std::vector<std::uint8_t> start;
  if (readFileStart(fd, kSignatureBytes, start) != GBM_ERR_OK || start.empty()) return -1;
  const int found = fileTypeOfSignature(start);
  if (found < 0 || found == named) return -1;
  os::noteFailure("%s: the file begins with the signature of %s", codecFor(named)->shortName,
                  codecFor(found)->shortName);
  return found;
}

// The codec's reader of the frames of `fd`, with the image and canvas sizes checked.
int openFrameReader(const Codec& codec, int fd, GBM& gbm, std::int32_t& frames,
                    std::int32_t& loops, std::unique_ptr<FrameReader>& reader) {
  if (codec.openFrames == nullptr) return GBM_ERR_NOT_SUPP;
  if (::lseek(fd, 0, SEEK_SET) != 0) return GBM_ERR_READ;
  gbm.w = gbm.h = gbm.bpp = 0;
  writeFacts(gbm, ImageFacts{});
  if (!libraryOpened(codec)) return GBM_ERR_NOT_SUPP;
  int rc = guarded([&] { return codec.openFrames(fd, gbm, frames, loops, reader); });
  if (rc == GBM_ERR_OK && reader == nullptr) rc = GBM_ERR_BAD_DATA;
  if (rc == GBM_ERR_OK) rc = checkImageSize(gbm);
  return rc == GBM_ERR_OK ? checkCanvas(codec, gbm, frames) : rc;
}

// The open image on `fd`, when it was read as type `ft` with the header `gbm`.
int findOpenImage(int fd, int ft, const GBM* gbm, OpenImage& image) {
  if (gbm == nullptr || !readers().find(fd, image) || image.fileType != ft) return GBM_ERR_BAD_ARG;
  bool sameHeader = image.w == gbm->w && image.h == gbm->h && image.bpp == gbm->bpp;
  return sameHeader ? GBM_ERR_OK : GBM_ERR_BAD_ARG;
}

// The open image on `fd` for a read of its rows into `sink`, which must have all its functions.
int findRowsImage(int fd, int ft, const GBM* gbm, const GbmRowSink* sink, OpenImage& image) {
  if (int rc = findOpenImage(fd, ft, gbm, image); rc != GBM_ERR_OK) return rc;
  if (sink == nullptr || sink->begin == nullptr || sink->row == nullptr || sink->ready == nullptr) {
    return GBM_ERR_BAD_ARG;
  }
  return GBM_ERR_OK;
}

// The reader's rows band by band into `target`; GBM_ERR_NOT_SUPP where it makes the image whole.
int readRowsInto(const OpenImage& image, RowTarget& target) {
  const int rc = guarded([&] { return image.reader->readRows(target); });
  return rc == GBM_ERR_NOT_SUPP ? rc : noted(codecOf(image), "image data", rc);
}

}  // namespace

}  // namespace gbm

using namespace gbm;

int Gbm_init() {
  openBlockSession();
  return GBM_ERR_OK;
}

int Gbm_deinit() {
  closeBlockSession();
  return GBM_ERR_OK;
}

int Gbm_guess_filetype(const char* fn, int* ft) {
  if (fn == nullptr || ft == nullptr) return GBM_ERR_BAD_ARG;
  std::string_view ext = extensionOf(fn);
  auto all = codecs();
  for (std::size_t i = 0; i < all.size() && !ext.empty(); ++i) {
    if (listsExtension(all[i]->extensions, ext)) {
      *ft = static_cast<int>(i);
      return GBM_ERR_OK;
    }
  }
  os::noteFailure("%s: no image format has this extension", fn);
  return GBM_ERR_NOT_FOUND;
}

int Gbm_query_filetype(int ft, GBMFT* gbmft) {
  const Codec* codec = codecFor(ft);
  if (codec == nullptr || gbmft == nullptr) return GBM_ERR_BAD_ARG;
  *gbmft = GBMFT{codec->shortName, codec->longName, codec->extensions, codec->writeFlags};
  return GBM_ERR_OK;
}

int Gbm_io_open(const char* fn, int mode) {
  if (fn == nullptr || mode != GBM_O_RDONLY) return -1;
  int fd = ::open(fn, O_RDONLY | O_CLOEXEC);
  if (fd < 0) os::noteFailure("%s: %s", fn, std::strerror(errno));
  // A handle number closed behind the library's back may come again: forget what it held.
  if (fd >= 0) forgetHandle(fd);
  return fd;
}

int Gbm_io_create(const char* fn, int mode) {
  if (fn == nullptr || mode != GBM_O_WRONLY) return -1;
  int fd = ::open(fn, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd >= 0) forgetHandle(fd);
  return fd;
}

int Gbm_io_close(int fd) {
  if (fd < 0) return GBM_ERR_BAD_ARG;
  forgetHandle(fd);
  return ::close(fd) == 0 ? GBM_ERR_OK : GBM_ERR_WRITE;
}

int Gbm_read_header(const char* fn, int fd, int ft, GBM* gbm, const char* opt) {
  (void)fn;  // every format is recognised by its content
  const Codec* codec = codecFor(ft);
  if (codec == nullptr || gbm == nullptr || fd < 0) return GBM_ERR_BAD_ARG;
  readers().erase(fd);
  ReadOptions options;
  if (int rc = parseReadOptions(OptionText(opt), options); rc != GBM_ERR_OK) {
    return noted(*codec, "reader options", rc);
  }
  std::unique_ptr<Reader> reader;
  int readType = ft;
  int rc = openReader(*codec, fd, options, *gbm, reader);
  if (refusesTheFile(rc)) {
    if (const int actual = otherTypeOfContent(fd, ft); actual >= 0) {
      readType = actual;
      rc = openReader(*codecFor(actual), fd, options, *gbm, reader);
    }
  }
  if (rc != GBM_ERR_OK) return rc;
  const Orientation orientation =
      options.keepOrientation ? Orientation::Normal : reader->extras.orientation;
  applyOrientation(*gbm, orientation);
  if (rc = checkImageSize(*gbm, reader->givesRows()); rc != GBM_ERR_OK) {
    return noteSizeRefused(*codecFor(readType), *gbm, rc);
  }
  keepReaderMetadata(*gbm, *reader, !options.keepOrientation);
  readers().put(fd, OpenImage{ft, readType, gbm->w, gbm->h, gbm->bpp, orientation,
                              options.fullDecode, std::move(reader)});
  return GBM_ERR_OK;
}

int Gbm_read_reduced(int fd, int ft, GBM* gbm, std::int32_t minW, std::int32_t minH) {
  OpenImage image;
  if (int rc = findOpenImage(fd, ft, gbm, image); rc != GBM_ERR_OK) return rc;
  if (minW < 1 || minH < 1) return GBM_ERR_BAD_ARG;
  if (image.fullDecode) return GBM_ERR_OK;
  // The reader works on the stored image, which a quarter turn shows with its axes swapped.
  const bool swapped = swapsAxes(image.orientation);
  if (swapped) std::swap(minW, minH);
  std::int32_t w = swapped ? image.h : image.w;
  std::int32_t h = swapped ? image.w : image.h;
  const std::int32_t needW = std::min(minW, w);
  const std::int32_t needH = std::min(minH, h);
  int rc = guarded([&] { return image.reader->reduce(needW, needH, w, h); });
  if (rc != GBM_ERR_OK) return noted(codecOf(image), "reduced decode", rc);
  if (swapped) std::swap(w, h);
  readers().update(fd, [&](OpenImage& open) {
    open.w = w;
    open.h = h;
  });
  gbm->w = w;
  gbm->h = h;
  return GBM_ERR_OK;
}

int Gbm_read_palette(int fd, int ft, GBM* gbm, GBMRGB* gbmrgb) {
  OpenImage image;
  if (int rc = findOpenImage(fd, ft, gbm, image); rc != GBM_ERR_OK) return rc;
  if (gbmrgb == nullptr) return GBM_ERR_BAD_ARG;
  return noted(codecOf(image), "palette",
               guarded([&] { return image.reader->readPalette(gbmrgb); }));
}

int Gbm_read_data(int fd, int ft, GBM* gbm, std::uint8_t* data) {
  OpenImage image;
  if (int rc = findOpenImage(fd, ft, gbm, image); rc != GBM_ERR_OK) return rc;
  if (data == nullptr) return GBM_ERR_BAD_ARG;
  if (gbmImageBytes(image.w, image.h, image.bpp) > GBM_MAX_IMAGE_BYTES) {
    os::noteFailure("%s: %d x %d pels of %d bpp: more than the 4 GiB of pels read whole",
                    codecOf(image).shortName, image.w, image.h, image.bpp);
    return GBM_ERR_BAD_SIZE;
  }
  return noted(codecOf(image), "image data", guarded([&] { return readOriented(image, data); }));
}

int Gbm_read_rows(int fd, int ft, GBM* gbm, const GbmRowSink* sink) {
  OpenImage image;
  if (int rc = findRowsImage(fd, ft, gbm, sink, image); rc != GBM_ERR_OK) return rc;
  // An image shown a quarter turn away is read whole and turned as Gbm_read_data turns it.
  if (swapsAxes(image.orientation)) return GBM_ERR_NOT_SUPP;
  SinkRows sinkRows(*sink);
  UprightRows upright(sinkRows, image);
  RowTarget& target =
      image.orientation == Orientation::Normal ? static_cast<RowTarget&>(sinkRows) : upright;
  return readRowsInto(image, target);
}

int Gbm_read_stored_rows(int fd, int ft, GBM* gbm, const GbmRowSink* sink) {
  OpenImage image;
  if (int rc = findRowsImage(fd, ft, gbm, sink, image); rc != GBM_ERR_OK) return rc;
  if (!swapsAxes(image.orientation)) return GBM_ERR_NOT_SUPP;
  SinkRows sinkRows(*sink);
  return readRowsInto(image, sinkRows);
}

int Gbm_turn_stored(int fd, int ft, const GBM* gbm, const std::uint8_t* stored, std::int32_t w,
                    std::int32_t h, std::int32_t bpp, std::uint8_t* displayed) {
  OpenImage image;
  if (int rc = findOpenImage(fd, ft, gbm, image); rc != GBM_ERR_OK) return rc;
  if (stored == nullptr || displayed == nullptr || w < 1 || h < 1 || gbmWriteFlag(bpp) == 0) {
    return GBM_ERR_BAD_ARG;
  }
  if (gbmImageBytes(w, h, bpp) > GBM_MAX_IMAGE_BYTES ||
      gbmImageBytes(h, w, bpp) > GBM_MAX_IMAGE_BYTES) {
    return GBM_ERR_BAD_SIZE;
  }
  orientInto(stored, w, h, bpp, image.orientation, displayed);
  return GBM_ERR_OK;
}

int Gbm_flatten_transparent_index(GBM* gbm, GBMRGB* palette, GBMRGB colour) {
  if (gbm == nullptr) return 0;
  const std::int32_t index = applicableTransparentIndex(*gbm, palette);
  if (index < 0) return 0;
  palette[index] = colour;
  ImageFacts facts = readFacts(*gbm);
  facts.transparentIndex = -1;
  writeFacts(*gbm, facts);
  return 1;
}

int Gbm_write(const char* fn, int fd, int ft, const GBM* gbm, const GBMRGB* gbmrgb,
              const std::uint8_t* data, const char* opt) {
  const Codec* codec = codecFor(ft);
  if (codec == nullptr || gbm == nullptr || data == nullptr || fd < 0) return GBM_ERR_BAD_ARG;
  if ((codec->writeFlags & gbmWriteFlag(gbm->bpp)) == 0) {
    os::noteFailure("%s: stores no images of %d bpp", codec->shortName, gbm->bpp);
    return GBM_ERR_BAD_DEPTH;
  }
  if (int rc = checkImageSize(*gbm); rc != GBM_ERR_OK) return noteSizeRefused(*codec, *gbm, rc);
  if (gbm->bpp <= 8 && gbmrgb == nullptr) return GBM_ERR_BAD_ARG;
  if (!libraryOpened(*codec)) return libraryMissing(*codec);
  return noted(*codec, "not written", guarded([&] {
    return writeWithWords(*codec, fn, fd, *gbm, gbmrgb, data, OptionText(opt));
  }));
}

int Gbm_read_frames(const char* fn, int fd, int ft, GBM* gbm, std::int32_t* frames,
                    std::int32_t* loops, const char* opt) {
  (void)fn;
  (void)opt;  // no reader word applies to the frames yet
  const Codec* codec = codecFor(ft);
  if (codec == nullptr || gbm == nullptr || frames == nullptr || loops == nullptr || fd < 0) {
    return GBM_ERR_BAD_ARG;
  }
  forgetHandle(fd);
  std::unique_ptr<FrameReader> reader;
  int rc = openFrameReader(*codec, fd, *gbm, *frames, *loops, reader);
  if (refusesTheFile(rc)) {
    if (const int actual = otherTypeOfContent(fd, ft); actual >= 0) {
      rc = openFrameReader(*codecFor(actual), fd, *gbm, *frames, *loops, reader);
    }
  }
  if (rc != GBM_ERR_OK) return rc;
  frameReaders().put(fd, OpenFrames{ft, gbm->w, gbm->h, std::move(reader)});
  return GBM_ERR_OK;
}

int Gbm_read_next_frame(int fd, int ft, const GBM* gbm, std::uint8_t* data,
                        std::int32_t* delayMs) {
  OpenFrames open;
  if (gbm == nullptr || data == nullptr || delayMs == nullptr || !frameReaders().find(fd, open) ||
      open.fileType != ft || open.w != gbm->w || open.h != gbm->h || gbm->bpp != 32) {
    return GBM_ERR_BAD_ARG;
  }
  return guarded([&] { return open.reader->next(data, *delayMs); });
}

int Gbm_write_frames_begin(const char* fn, int fd, int ft, const GBM* gbm, std::int32_t loops,
                           const char* opt) {
  (void)fn;
  const Codec* codec = codecFor(ft);
  if (codec == nullptr || gbm == nullptr || fd < 0 || loops < 0) return GBM_ERR_BAD_ARG;
  if (codec->createFrames == nullptr || gbm->bpp != 32) return GBM_ERR_BAD_DEPTH;
  if (int rc = checkImageSize(*gbm); rc != GBM_ERR_OK) return rc;
  if (!libraryOpened(*codec)) return GBM_ERR_NOT_SUPP;
  std::unique_ptr<FrameWriter> writer;
  const int rc = guarded([&] { return codec->createFrames(fd, *gbm, loops, OptionText(opt), writer); });
  if (rc != GBM_ERR_OK) return rc;
  if (writer == nullptr) return GBM_ERR_BAD_DATA;
  frameWriters().put(fd, OpenAnimation{std::move(writer)});
  return GBM_ERR_OK;
}

int Gbm_write_next_frame(int fd, const std::uint8_t* data, std::int32_t delayMs) {
  OpenAnimation open;
  if (data == nullptr || delayMs < 0 || !frameWriters().find(fd, open)) return GBM_ERR_BAD_ARG;
  return guarded([&] { return open.writer->add(data, delayMs); });
}

int Gbm_write_frames_end(int fd) {
  OpenAnimation open;
  if (!frameWriters().find(fd, open)) return GBM_ERR_BAD_ARG;
  frameWriters().erase(fd);
  return guarded([&] { return open.writer->finish(); });
}

