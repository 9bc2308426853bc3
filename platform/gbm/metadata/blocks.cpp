#include "platform/gbm/metadata/blocks.h"

#include <map>
#include <mutex>
#include <utility>

namespace gbm {

namespace {

struct Entry {
  std::uint64_t session;
  std::shared_ptr<const Block> block;
};

class BlockStore {
 public:
  std::uint64_t newSession() {
    std::lock_guard lock(mutex_);
    return ++lastSession_;
  }
  std::uint64_t put(std::uint64_t session, std::shared_ptr<const Block> block) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = ++lastId_;
    entries_.emplace(id, Entry{session, std::move(block)});
    return id;
  }
  std::shared_ptr<const Block> find(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : it->second.block;
  }
  void releaseSession(std::uint64_t session) {
    std::vector<std::shared_ptr<const Block>> released;  // freed outside the lock
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->second.session == session) {
        released.push_back(std::move(it->second.block));
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  std::mutex mutex_;
  std::uint64_t lastSession_ = 0;
  std::uint64_t lastId_ = 0;
  std::map<std::uint64_t, Entry> entries_;
};

BlockStore& store() {
  static BlockStore blocks;
  return blocks;
}

// The calling thread's session: its id and how deeply Gbm_init calls nest on it.
struct ThreadSession {
  std::uint64_t id = 0;
  int depth = 0;
};
thread_local ThreadSession threadSession;

std::uint64_t checksum(const Block& block) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (std::uint8_t byte : block) hash = (hash ^ byte) * 0x100000001b3u;
  return hash;
}

}  // namespace

void openBlockSession() {
  if (threadSession.depth++ == 0) threadSession.id = store().newSession();
}

void closeBlockSession() {
  if (threadSession.depth == 0 || --threadSession.depth > 0) return;
  store().releaseSession(threadSession.id);
  threadSession.id = 0;
}

BlockRef keepBlock(Block block) {
  if (threadSession.depth == 0 || block.empty() || block.size() > kMaxBlockBytes) return {};
  BlockRef ref;
  ref.bytes = block.size();
  ref.check = checksum(block);
  ref.id = store().put(threadSession.id, std::make_shared<const Block>(std::move(block)));
  return ref;
}

std::shared_ptr<const Block> findBlock(const BlockRef& ref) {
  if (ref.id == 0) return nullptr;
  std::shared_ptr<const Block> block = store().find(ref.id);
  if (block == nullptr || block->size() != ref.bytes || checksum(*block) != ref.check) {
    return nullptr;
  }
  return block;
}

std::size_t heldBlockCount() { return store().size(); }

}  // namespace gbm
