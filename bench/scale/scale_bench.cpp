// The scalers against libvips on the same decoded photo, in one process and one run.
//
//   scale_bench [--photo=FILE] [Google Benchmark flags]
//
// Each case runs our scaler on one thread, our scaler with its own choice of threads (every
// processor the process may use, for images this size),
// and libvips (vips_reduce, or vips_resize for enlargements) on one thread; the table at the end
// gives the times and the ratios. The photo defaults to Debian's mate-backgrounds elephants,
// decoded once with libjpeg.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/gbm/gbm.h"
#include "platform/gbmhelp/gbmscale.h"
#include "platform/gbmhelp/scale_testing.h"
#include "platform/gbmhelp/workers.h"

namespace {

// Measures one scaling job per entry of kCases in three ways and compares the fastest times.
// pictures() decodes the photo once and derives every source from it, each in both libraries'
// layouts, so the two sides start from the same pels. main registers the benchmarks under a prefix
// plus the case name; RatioReporter stores the times under those names, and PrintRatios looks them
// up again after the run. This path must have its final value before the first call of pictures(),
// which keeps its result for the whole process.
const char* photoPath = "/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg";

std::size_t strideOf(int w, int bpp) { return gbmRowStride(w, bpp); }

// One picture in both libraries' layouts: ours (bottom row first, BGR, rows padded to 4 bytes)
// and libvips' (top row first, RGB, packed).
struct Picture {
  int w = 0;
  int h = 0;
  int bpp = 0;  // 8 (gray), 24 or 48
  std::vector<std::uint8_t> ours;
  // Must stay in place while a VipsImage made from it is in use, because libvips reads these bytes
  // without copying them.
  std::vector<std::uint8_t> vips;
};

Picture decodeJpeg(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "scale_bench: cannot open %s (Debian package mate-backgrounds)\n", path);
    std::exit(2);
  }
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  // Set between reading the header, which picks a default, and starting the decoder. The buffer
  // below relies on three components a pel.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  Picture p;
  p.w = static_cast<int>(cinfo.output_width);
  p.h = static_cast<int>(cinfo.output_height);
  p.bpp = 24;
  p.vips.resize(static_cast<std::size_t>(p.w) * p.h * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = p.vips.data() + static_cast<std::size_t>(cinfo.output_scanline) * p.w * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  const std::size_t stride = strideOf(p.w, 24);
  // Rows are padded to a multiple of 4, so 5 pels take 16 bytes and not 15. The zero fill gives
  // the padding a fixed value.
  p.ours.assign(stride * p.h, 0);
  for (int y = 0; y < p.h; ++y) {
    // Row 0 of our layout is the bottom row, which is the last one decoded.
    const std::uint8_t* in = p.vips.data() + static_cast<std::size_t>(p.h - 1 - y) * p.w * 3;
    std::uint8_t* out = p.ours.data() + y * stride;
    for (int x = 0; x < p.w; ++x) {
      out[3 * x] = in[3 * x + 2];
      out[3 * x + 1] = in[3 * x + 1];
      out[3 * x + 2] = in[3 * x];
    }
  }
  return p;
}

// The libvips layout of a picture given in ours.
void fillVipsLayout(Picture& p) {
  const int samples = p.bpp == 8 ? 1 : 3;
  const int bytes = p.bpp == 48 ? 2 : 1;
  const std::size_t rowBytes = static_cast<std::size_t>(p.w) * samples * bytes;
  p.vips.assign(rowBytes * p.h, 0);
  for (int y = 0; y < p.h; ++y) {
    const std::uint8_t* in =
        p.ours.data() + static_cast<std::size_t>(p.h - 1 - y) * strideOf(p.w, p.bpp);
    std::uint8_t* out = p.vips.data() + y * rowBytes;
    for (int x = 0; x < p.w; ++x) {
      for (int c = 0; c < samples; ++c) {
        // Reverses B G R to R G B; a single gray sample stays where it is. At 48 bits, the red of
        // pel 1 is copied from byte (3 + 2) * 2 = 10 to byte 6.
        const int from = samples == 1 ? 0 : 2 - c;
        std::memcpy(out + (x * samples + c) * bytes, in + (x * samples + from) * bytes, bytes);
      }
    }
  }
}

Picture grayOf(const Picture& rgb) {
  Picture g{rgb.w, rgb.h, 8, std::vector<std::uint8_t>(strideOf(rgb.w, 8) * rgb.h), {}};
  for (int y = 0; y < rgb.h; ++y) {
    const std::uint8_t* in = rgb.ours.data() + y * strideOf(rgb.w, 24);
    std::uint8_t* out = g.ours.data() + y * strideOf(rgb.w, 8);
    for (int x = 0; x < rgb.w; ++x) {
      // The weights for blue, green and red add up to 256, so the shift by 8 divides by their sum
      // and white stays 255. Blue 10, green 100, red 200 gives 30690 >> 8 = 119.
      out[x] = static_cast<std::uint8_t>(
          (29 * in[3 * x] + 150 * in[3 * x + 1] + 77 * in[3 * x + 2]) >> 8);
    }
  }
  fillVipsLayout(g);
  return g;
}

Picture deepOf(const Picture& rgb) {
  Picture d{rgb.w, rgb.h, 48, std::vector<std::uint8_t>(strideOf(rgb.w, 48) * rgb.h), {}};
  for (int y = 0; y < rgb.h; ++y) {
    const std::uint8_t* in = rgb.ours.data() + y * strideOf(rgb.w, 24);
    auto* out = reinterpret_cast<std::uint16_t*>(d.ours.data() + y * strideOf(rgb.w, 48));
    // Multiplying by 257 repeats the byte in both halves and so covers the full 16-bit range: 0
    // stays 0, 128 becomes 32896 and 255 becomes 65535.
    for (int i = 0; i < 3 * rgb.w; ++i) out[i] = static_cast<std::uint16_t>(in[i] * 257);
  }
  fillVipsLayout(d);
  return d;
}

Picture reducedOf(const Picture& rgb, int w, int h) {
  Picture s{w, h, 24, std::vector<std::uint8_t>(strideOf(w, 24) * h), {}};
  // The small picture is made by our scaler, but both libraries then enlarge the same result, so
  // this step does not favour either in the timing.
  filteredScaleColour(rgb.ours.data(), rgb.w, rgb.h, s.ours.data(), w, h, 24,
                      static_cast<int>(ScaleFilter::Lanczos));
  fillVipsLayout(s);
  return s;
}

struct Pictures {
  Picture rgb;
  Picture gray;
  Picture deep;
  Picture small;  // the photo reduced by 4, the source of enlargements
};

const Pictures& pictures() {
  // Built on the first call and kept until the process ends, so references into it, and the vips
  // buffers, stay valid for all benchmarks. The order inside matters, since the other three are
  // made from rgb.
  static const Pictures all = [] {
    Pictures p;
    p.rgb = decodeJpeg(photoPath);
    p.gray = grayOf(p.rgb);
    p.deep = deepOf(p.rgb);
    p.small = reducedOf(p.rgb, p.rgb.w / 4, p.rgb.h / 4);
    return p;
  }();
  return all;
}

enum class Source { Rgb, Gray, Deep, Small };

struct Case {
  const char* name;
  int filter;  // 0: nearest neighbour
  VipsKernel vipsKernel;
  Source source;
  int divisor;  // output = source / divisor; 0 for the doubling of the small picture
  bool linear = false;  // in linear light: ours linearScale*, vips through scRGB and back
};

const Case kCases[] = {
    {"lanczos3_div4_rgb24", 6, VIPS_KERNEL_LANCZOS3, Source::Rgb, 4},
    {"lanczos3_div2_rgb24", 6, VIPS_KERNEL_LANCZOS3, Source::Rgb, 2},
    {"lanczos3_x2_rgb24", 6, VIPS_KERNEL_LANCZOS3, Source::Small, 0},
    {"triangle_div4_rgb24", 2, VIPS_KERNEL_LINEAR, Source::Rgb, 4},
    {"mitchell_div4_rgb24", 5, VIPS_KERNEL_MITCHELL, Source::Rgb, 4},
    {"catmullrom_div4_rgb24", 8, VIPS_KERNEL_CUBIC, Source::Rgb, 4},
    {"nearest_div4_rgb24", 0, VIPS_KERNEL_NEAREST, Source::Rgb, 4},
    {"lanczos3_div4_gray8", 6, VIPS_KERNEL_LANCZOS3, Source::Gray, 4},
    {"lanczos3_div4_rgb48", 6, VIPS_KERNEL_LANCZOS3, Source::Deep, 4},
    {"linear_div4_rgb24", 6, VIPS_KERNEL_LANCZOS3, Source::Rgb, 4, true},
    {"linear_div2_rgb24", 6, VIPS_KERNEL_LANCZOS3, Source::Rgb, 2, true},
    {"linear_div4_gray8", 6, VIPS_KERNEL_LANCZOS3, Source::Gray, 4, true},
    {"linear_div4_rgb48", 6, VIPS_KERNEL_LANCZOS3, Source::Deep, 4, true},
};

const Picture& sourceOf(const Case& c) {
  const Pictures& p = pictures();
  switch (c.source) {
    case Source::Gray:
      return p.gray;
    case Source::Deep:
      return p.deep;
    case Source::Small:
      return p.small;
    default:
      return p.rgb;
  }
}

void outputSize(const Case& c, int& w, int& h) {
  const Picture& src = sourceOf(c);
  // Division rounds down. A 5640 x 3172 photo divided by 4 gives 1410 x 793, and doubling that
  // small picture gives 2820 x 1586.
  w = c.divisor == 0 ? src.w * 2 : src.w / c.divisor;
  h = c.divisor == 0 ? src.h * 2 : src.h / c.divisor;
}

int runOurs(const Case& c, std::uint8_t* out, int w, int h) {
  const Picture& src = sourceOf(c);
  if (c.filter == 0) return simpleScale(src.ours.data(), src.w, src.h, out, w, h, src.bpp);
  if (src.bpp == 8) {
    static GBMRGB ramp[256];
    for (int i = 0; i < 256; ++i) ramp[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    return (c.linear ? linearScaleGray : filteredScaleGray)(src.ours.data(), src.w, src.h, 8, ramp,
                                                            out, w, h, ramp, c.filter);
  }
  return (c.linear ? linearScaleColour : filteredScaleColour)(src.ours.data(), src.w, src.h, out,
                                                              w, h, src.bpp, c.filter);
}

void benchOurs(benchmark::State& state, const Case& c, int workers) {
  int w, h;
  outputSize(c, w, h);
  std::vector<std::uint8_t> out(strideOf(w, sourceOf(c).bpp) * h);
  gbmhelp::testing::setScaleWorkers(workers);
  for (auto _ : state) {
    if (runOurs(c, out.data(), w, h) != ScaleOk) {
      state.SkipWithError("scaler failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  gbmhelp::testing::setScaleWorkers(0);
}

void benchVips(benchmark::State& state, const Case& c) {
  const Picture& src = sourceOf(c);
  const int bands = src.bpp == 8 ? 1 : 3;
  const VipsBandFormat format = src.bpp == 48 ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR;
  VipsImage* in =
      vips_image_new_from_memory(src.vips.data(), src.vips.size(), src.w, src.h, bands, format);
  vips_concurrency_set(1);
  const VipsInterpretation encoded = src.bpp == 8    ? VIPS_INTERPRETATION_B_W
                                     : src.bpp == 48 ? VIPS_INTERPRETATION_RGB16
                                                     : VIPS_INTERPRETATION_sRGB;
  for (auto _ : state) {
    VipsImage* out = nullptr;
    int rc;
    if (c.linear) {
      // vips --linear: to scRGB (float linear light), reduce, and back to the source's encoding.
      VipsImage* lin = nullptr;
      VipsImage* reduced = nullptr;
      rc = vips_colourspace(in, &lin, VIPS_INTERPRETATION_scRGB, "source_space", encoded, nullptr);
      if (rc == 0) {
        rc = vips_reduce(lin, &reduced, c.divisor, c.divisor, "kernel", c.vipsKernel, nullptr);
      }
      if (rc == 0) rc = vips_colourspace(reduced, &out, encoded, nullptr);
      if (lin != nullptr) g_object_unref(lin);
      if (reduced != nullptr) g_object_unref(reduced);
    } else if (c.divisor == 0) {
      rc = vips_resize(in, &out, 2.0, "kernel", c.vipsKernel, nullptr);
    } else {
      rc = vips_reduce(in, &out, c.divisor, c.divisor, "kernel", c.vipsKernel, nullptr);
    }
    std::size_t size = 0;
    void* pels = rc == 0 ? vips_image_write_to_memory(out, &size) : nullptr;
    benchmark::DoNotOptimize(pels);
    g_free(pels);
    if (out != nullptr) g_object_unref(out);
    if (pels == nullptr) {
      state.SkipWithError(vips_error_buffer());
      break;
    }
  }
  g_object_unref(in);
}

// How many processors' worth of arithmetic the machine gives this process at the moment: the
// same fixed loop on one thread and on every available processor at once. On a shared or
// virtual machine this is often well below the processor count, and it bounds what any
// multi-threaded run can gain.
double arithmeticLoop() {
  std::uint64_t x = 88172645463325252ull;
  for (int i = 0; i < 20'000'000; ++i) {
    // Each step needs the result of the one before and touches no memory, so the time depends on
    // the processor alone. The start value must not be 0, which these shifts would never leave.
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
  }
  return static_cast<double>(x);
}

double secondsFor(int threads) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  // Sized before any thread starts, so that each can write to its own element without the vector
  // moving. All threads are joined before it goes out of scope.
  std::vector<double> sink(threads);
  for (int i = 0; i < threads; ++i) pool.emplace_back([&sink, i] { sink[i] = arithmeticLoop(); });
  for (std::thread& t : pool) t.join();
  benchmark::DoNotOptimize(sink.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double machineCapacity() {
  const int n = gbmhelp::availableProcessors();
  double one = 1e9;
  double all = 1e9;
  for (int i = 0; i < 5; ++i) {
    one = std::min(one, secondsFor(1));
    all = std::min(all, secondsFor(n));
  }
  // All n threads run the full loop, so n loops get done in the time `all`. With 8 processors,
  // 0.05 s alone and 0.08 s together, that is 8 * 0.05 / 0.08 = 5 processors' worth; equal times
  // would give 8.
  return n * one / all;
}

// Collects each run's time for the table of ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        failures_.push_back(run.benchmark_name() + ": " + run.error_message);
      } else if (run.aggregate_name == "min") {
        milliseconds_[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The runs whose calls failed, each reported on standard error; true when there were none.
  bool AllSucceeded() const {
    for (const std::string& failure : failures_) std::fprintf(stderr, "scale_bench: FAILED: %s\n", failure.c_str());
    return failures_.empty();
  }

  // Call it after the benchmarks have run. It measures the machine's capacity itself, which would
  // disturb them.
  void PrintRatios() const {
    std::printf(
        "\n%d processors available to this process, giving %.1f processors' worth of "
        "arithmetic at the moment\n",
        gbmhelp::availableProcessors(), machineCapacity());
    std::printf("%-24s %10s %10s %10s %12s %12s\n", "case", "ours 1T", "ours all", "vips 1T",
                "vips/ours", "1T/all");
    for (const Case& c : kCases) {
      const double one = find("ours_1t/", c.name);
      const double all = find("ours_all/", c.name);
      const double vips = find("vips_1t/", c.name);
      // Above 1 in the first ratio means that we beat libvips on one thread; the second is our
      // gain from threads. Times of 20, 5 and 30 ms print 1.50x and 4.00x.
      std::printf("%-24s %8.2fms %8.2fms %8.2fms %11.2fx %11.2fx\n", c.name, one, all, vips,
                  vips / one, one / all);
    }
  }

 private:
  double find(const char* prefix, const char* name) const {
    const auto it = milliseconds_.find(std::string(prefix) + name);
    return it == milliseconds_.end() ? 0.0 : it->second;
  }
  std::map<std::string, double> milliseconds_;
  std::vector<std::string> failures_;
};

}  // namespace

// Other work on the machine only ever slows a run down, so the table takes each case's fastest
// repetition.
void fastest(benchmark::internal::Benchmark* b) {
  // Wall time is used because the work of other threads doesn't show in the CPU time of the main
  // thread. The name "min" must match the one that RatioReporter looks for.
  b->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Repetitions(5)
      ->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
      });
}

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--photo=", 8) == 0) {
      photoPath = argv[i] + 8;
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  if (VIPS_INIT(argv[0]) != 0) vips_error_exit(nullptr);
  vips_cache_set_max(0);
  benchmark::Initialize(&count, args.data());
  pictures();
  for (const Case& c : kCases) {
    benchmark::RegisterBenchmark((std::string("ours_1t/") + c.name).c_str(),
                                 [&c](benchmark::State& s) { benchOurs(s, c, 1); })
        ->Apply(fastest);
    benchmark::RegisterBenchmark((std::string("ours_all/") + c.name).c_str(),
                                 [&c](benchmark::State& s) { benchOurs(s, c, 0); })
        ->Apply(fastest);
    benchmark::RegisterBenchmark((std::string("vips_1t/") + c.name).c_str(),
                                 [&c](benchmark::State& s) { benchVips(s, c); })
        ->Apply(fastest);
  }
  // How the standard case scales with the number of worker threads.
  for (int workers = 2; workers <= gbmhelp::availableProcessors(); workers *= 2) {
    benchmark::RegisterBenchmark(
        (std::string("ours_threads/") + kCases[0].name + "/" + std::to_string(workers)).c_str(),
        [workers](benchmark::State& s) { benchOurs(s, kCases[0], workers); })
        ->Apply(fastest);
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A failed call ends its run at once; the table would hold no time for it.
  const bool succeeded = reporter.AllSucceeded();
  if (succeeded) reporter.PrintRatios();
  benchmark::Shutdown();
  vips_shutdown();
  return succeeded ? 0 : 1;
}
