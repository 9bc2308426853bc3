#include "resize/streamed.h"

#include "platform/gbmhelp/gbmscale.h"

namespace vesmarin {

namespace {

struct Receiver {
  gbmhelp::BandScaler scaler;
  const gbmhelp::BandScale& scale;
  std::uint8_t* output;
  GBMRGB* outputPalette;
  int begun = ScaleOk;
};

Receiver& receiverOf(void* context) { return *static_cast<Receiver*>(context); }

int beginRows(void* context, int topDown, std::int32_t bandRows) {
  Receiver& r = receiverOf(context);
  r.begun = r.scaler.begin(r.scale, r.output, r.outputPalette, topDown != 0, bandRows);
  if (r.begun == ScaleOk) return GBM_ERR_OK;
  return r.begun == ScaleNoMemory ? GBM_ERR_MEM : GBM_ERR_BAD_ARG;
}

std::uint8_t* rowStorage(void* context, std::int32_t y) {
  return receiverOf(context).scaler.row(y);
}

void rowsReady(void* context, std::int32_t first, std::int32_t count) {
  receiverOf(context).scaler.ready(first, count);
}

}  // namespace

StreamedScale scaleWhileReading(gbmhelp::ImageFileReader& source, SourceRows rows,
                                const gbmhelp::BandScale& scale, std::uint8_t* output,
                                GBMRGB* outputPalette) {
  Receiver receiver{{}, scale, output, outputPalette};
  const GbmRowSink sink{&receiver, beginRows, rowStorage, rowsReady};
  const int read = rows == SourceRows::Shown ? source.readRows(sink) : source.readStoredRows(sink);
  if (receiver.begun != ScaleOk) return {read, receiver.begun};
  return {read, read == GBM_ERR_OK ? receiver.scaler.finish() : ScaleOk};
}

}  // namespace vesmarin
