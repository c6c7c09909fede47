#pragma once

#include <QLatin1String>

namespace lustrava {

// Keys of an encoder properties dictionary, spelled as the platform's image writer spells them.
inline constexpr QLatin1String
    kCGImageDestinationLossyCompressionQuality("kCGImageDestinationLossyCompressionQuality");
inline constexpr QLatin1String kCGImagePropertyTIFFDictionary("{TIFF}");
inline constexpr QLatin1String kCGImagePropertyTIFFCompression("Compression");
inline constexpr QLatin1String kCGImagePropertyPixelWidth("PixelWidth");
inline constexpr QLatin1String kCGImagePropertyPixelHeight("PixelHeight");
inline constexpr QLatin1String kCGImagePropertyDepth("Depth");
inline constexpr QLatin1String kCGImagePropertyHasAlpha("HasAlpha");
inline constexpr QLatin1String kCGImagePropertyColorModel("ColorModel");
inline constexpr QLatin1String kCGImagePropertyTIFFPhotometricInterpretation("PhotometricInterpretation");
inline constexpr QLatin1String kCGImagePropertyTIFFOrientation("Orientation");
// Ours: lossless coding, for the formats that offer it besides a quality.
inline constexpr QLatin1String kImageDestinationLossless("Lossless");
// Ours: the opaque colour ("#rrggbb") transparent parts become in a format without alpha.
inline constexpr QLatin1String kImageDestinationFlattenColor("FlattenColor");

// TIFF's codes for the compressions the writer offers.
namespace TiffCompressionCode {
inline constexpr int none = 1;
inline constexpr int lzw = 5;
inline constexpr int deflate = 8;
inline constexpr int packBits = 32773;
} // namespace TiffCompressionCode

} // namespace lustrava
