#include "platform/gbm/codecs/tiff/tiff_exif_fields.h"

#include <algorithm>
#include <iterator>

#include "platform/gbm/metadata/exif.h"

namespace gbm {

namespace {

// In tag order. Left out of the Exif IFD: what Exif records for compressed images only
// (ComponentsConfiguration, CompressedBitsPerPixel, PixelXDimension, PixelYDimension: a TIFF
// states its size in its own tags), the Interoperability IFD (whose index Exif does not record
// for uncompressed images, and whose pointer libtiff's reader does not know), and GainControl,
// which the standard gives as a SHORT and libtiff reads as a RATIONAL.
constexpr ExifField kExifFields[] = {
    {0x829A, kTypeRational, 1},  // ExposureTime
    {0x829D, kTypeRational, 1},  // FNumber
    {0x8822, kTypeShort, 1},  // ExposureProgram
    {0x8824, kTypeAscii, 0},  // SpectralSensitivity
    {0x8827, kTypeShort, 0},  // ISOSpeedRatings
    {0x8828, kTypeUndefined, 0},  // OptoelectricConversionFactor
    {0x8830, kTypeShort, 1},  // SensitivityType
    {0x8831, kTypeLong, 1},  // StandardOutputSensitivity
    {0x8832, kTypeLong, 1},  // RecommendedExposureIndex
    {0x8833, kTypeLong, 1},  // ISOSpeed
    {0x8834, kTypeLong, 1},  // ISOSpeedLatitudeyyy
    {0x8835, kTypeLong, 1},  // ISOSpeedLatitudezzz
    {0x9000, kTypeUndefined, 4},  // ExifVersion
    {0x9003, kTypeAscii, 20},  // DateTimeOriginal
    {0x9004, kTypeAscii, 20},  // DateTimeDigitized
    {0x9010, kTypeAscii, 7},  // OffsetTime
    {0x9011, kTypeAscii, 7},  // OffsetTimeOriginal
    {0x9012, kTypeAscii, 7},  // OffsetTimeDigitized
    {0x9201, kTypeSrational, 1},  // ShutterSpeedValue
    {0x9202, kTypeRational, 1},  // ApertureValue
    {0x9203, kTypeSrational, 1},  // BrightnessValue
    {0x9204, kTypeSrational, 1},  // ExposureBiasValue
    {0x9205, kTypeRational, 1},  // MaxApertureValue
    {0x9206, kTypeRational, 1},  // SubjectDistance
    {0x9207, kTypeShort, 1},  // MeteringMode
    {0x9208, kTypeShort, 1},  // LightSource
    {0x9209, kTypeShort, 1},  // Flash
    {0x920A, kTypeRational, 1},  // FocalLength
    {0x9214, kTypeShort, 0},  // SubjectArea
    {0x927C, kTypeUndefined, 0},  // MakerNote
    {0x9286, kTypeUndefined, 0},  // UserComment
    {0x9290, kTypeAscii, 0},  // SubSecTime
    {0x9291, kTypeAscii, 0},  // SubSecTimeOriginal
    {0x9292, kTypeAscii, 0},  // SubSecTimeDigitized
    {0x9400, kTypeSrational, 1},  // Temperature
    {0x9401, kTypeRational, 1},  // Humidity
    {0x9402, kTypeRational, 1},  // Pressure
    {0x9403, kTypeSrational, 1},  // WaterDepth
    {0x9404, kTypeRational, 1},  // Acceleration
    {0x9405, kTypeSrational, 1},  // CameraElevationAngle
    {0xA000, kTypeUndefined, 4},  // FlashpixVersion
    {0xA001, kTypeShort, 1},  // ColorSpace
    {0xA004, kTypeAscii, 13},  // RelatedSoundFile
    {0xA20B, kTypeRational, 1},  // FlashEnergy
    {0xA20C, kTypeUndefined, 0},  // SpatialFrequencyResponse
    {0xA20E, kTypeRational, 1},  // FocalPlaneXResolution
    {0xA20F, kTypeRational, 1},  // FocalPlaneYResolution
    {0xA210, kTypeShort, 1},  // FocalPlaneResolutionUnit
    {0xA214, kTypeShort, 2},  // SubjectLocation
    {0xA215, kTypeRational, 1},  // ExposureIndex
    {0xA217, kTypeShort, 1},  // SensingMethod
    {0xA300, kTypeUndefined, 1},  // FileSource
    {0xA301, kTypeUndefined, 1},  // SceneType
    {0xA302, kTypeUndefined, 0},  // CFAPattern
    {0xA401, kTypeShort, 1},  // CustomRendered
    {0xA402, kTypeShort, 1},  // ExposureMode
    {0xA403, kTypeShort, 1},  // WhiteBalance
    {0xA404, kTypeRational, 1},  // DigitalZoomRatio
    {0xA405, kTypeShort, 1},  // FocalLengthIn35mmFilm
    {0xA406, kTypeShort, 1},  // SceneCaptureType
    {0xA408, kTypeShort, 1},  // Contrast
    {0xA409, kTypeShort, 1},  // Saturation
    {0xA40A, kTypeShort, 1},  // Sharpness
    {0xA40B, kTypeUndefined, 0},  // DeviceSettingDescription
    {0xA40C, kTypeShort, 1},  // SubjectDistanceRange
    {0xA420, kTypeAscii, 33},  // ImageUniqueID
    {0xA430, kTypeAscii, 0},  // CameraOwnerName
    {0xA431, kTypeAscii, 0},  // BodySerialNumber
    {0xA432, kTypeRational, 4},  // LensSpecification
    {0xA433, kTypeAscii, 0},  // LensMake
    {0xA434, kTypeAscii, 0},  // LensModel
    {0xA435, kTypeAscii, 0},  // LensSerialNumber
    {0xA460, kTypeShort, 1},  // CompositeImage
    {0xA461, kTypeShort, 2},  // SourceImageNumberOfCompositeImage
    {0xA462, kTypeUndefined, 0},  // SourceExposureTimesOfCompositeImage
    {0xA500, kTypeRational, 1},  // Gamma
};

constexpr ExifField kGpsFields[] = {
    {0x0000, kTypeByte, 4},  // GPSVersionID
    {0x0001, kTypeAscii, 2},  // GPSLatitudeRef
    {0x0002, kTypeRational, 3},  // GPSLatitude
    {0x0003, kTypeAscii, 2},  // GPSLongitudeRef
    {0x0004, kTypeRational, 3},  // GPSLongitude
    {0x0005, kTypeByte, 1},  // GPSAltitudeRef
    {0x0006, kTypeRational, 1},  // GPSAltitude
    {0x0007, kTypeRational, 3},  // GPSTimeStamp
    {0x0008, kTypeAscii, 0},  // GPSSatellites
    {0x0009, kTypeAscii, 2},  // GPSStatus
    {0x000A, kTypeAscii, 2},  // GPSMeasureMode
    {0x000B, kTypeRational, 1},  // GPSDOP
    {0x000C, kTypeAscii, 2},  // GPSSpeedRef
    {0x000D, kTypeRational, 1},  // GPSSpeed
    {0x000E, kTypeAscii, 2},  // GPSTrackRef
    {0x000F, kTypeRational, 1},  // GPSTrack
    {0x0010, kTypeAscii, 2},  // GPSImgDirectionRef
    {0x0011, kTypeRational, 1},  // GPSImgDirection
    {0x0012, kTypeAscii, 0},  // GPSMapDatum
    {0x0013, kTypeAscii, 2},  // GPSDestLatitudeRef
    {0x0014, kTypeRational, 3},  // GPSDestLatitude
    {0x0015, kTypeAscii, 2},  // GPSDestLongitudeRef
    {0x0016, kTypeRational, 3},  // GPSDestLongitude
    {0x0017, kTypeAscii, 2},  // GPSDestBearingRef
    {0x0018, kTypeRational, 1},  // GPSDestBearing
    {0x0019, kTypeAscii, 2},  // GPSDestDistanceRef
    {0x001A, kTypeRational, 1},  // GPSDestDistance
    {0x001B, kTypeUndefined, 0},  // GPSProcessingMethod
    {0x001C, kTypeUndefined, 0},  // GPSAreaInformation
    {0x001D, kTypeAscii, 11},  // GPSDateStamp
    {0x001E, kTypeShort, 1},  // GPSDifferential
    {0x001F, kTypeRational, 1},  // GPSHorizontalPositioningError
};

template <std::size_t N>
constexpr bool inTagOrder(const ExifField (&fields)[N]) {
  for (std::size_t i = 1; i < N; ++i) {
    if (fields[i - 1].tag >= fields[i].tag) return false;
  }
  return true;
}
static_assert(inTagOrder(kExifFields) && inTagOrder(kGpsFields), "the lookup searches by halves");

template <std::size_t N>
const ExifField* find(const ExifField (&fields)[N], std::uint16_t tag) {
  const auto before = [](const ExifField& f, std::uint16_t t) { return f.tag < t; };
  const auto found = std::lower_bound(std::begin(fields), std::end(fields), tag, before);
  return found != std::end(fields) && found->tag == tag ? found : nullptr;
}

}  // namespace

const ExifField* tiffExifField(ExifIfdKind kind, std::uint16_t tag) {
  return kind == ExifIfdKind::exif ? find(kExifFields, tag) : find(kGpsFields, tag);
}

}  // namespace gbm
