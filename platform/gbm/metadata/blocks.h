// The store of the blocks (ICC profiles, Exif and XMP) between the read of an image and its write.
// A block can be far larger than GBM::priv, so the library keeps it in a store and the facts record
// only its id, length and checksum. The store belongs to the Gbm_init/Gbm_deinit session of the
// thread that read the image: the last Gbm_deinit of that thread releases every block the session
// kept, so nothing outlives a caller's use of the library. Internal to platform/gbm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace gbm {

using Block = std::vector<std::uint8_t>;  // an ICC profile, an Exif block or an XMP packet
using MetadataBlock = Block;              // Exif (a TIFF structure) or an XMP packet

// What the facts record of a kept block; id 0 is none.
struct BlockRef {
  std::uint64_t id = 0;
  std::uint64_t bytes = 0;
  std::uint64_t check = 0;  // FNV-1a of the block's bytes
};

// Blocks longer than this are not kept: they are no profile or metadata a reader needs (the largest
// profile that JPEG can carry is under 16 MiB), and the store's memory stays bounded.
inline constexpr std::size_t kMaxBlockBytes = std::size_t{64} << 20;

// Gbm_init and Gbm_deinit: sessions nest per thread; the outermost one owns the blocks.
void openBlockSession();
void closeBlockSession();

// Keeps `block` for the calling thread's session. Keeps nothing and answers id 0 outside a
// session, or for an empty or too long block.
BlockRef keepBlock(Block block);

// The kept block that `ref` names, when it is still held with that length and checksum.
std::shared_ptr<const Block> findBlock(const BlockRef& ref);

// Blocks the store holds now, over all sessions: 0 whenever no caller is inside a session.
std::size_t heldBlockCount();

}  // namespace gbm
