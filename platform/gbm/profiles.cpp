#include "platform/gbm/profiles.h"

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace gbm {

namespace {

struct Entry {
  std::uint64_t session;
  std::shared_ptr<const IccProfile> profile;
};

class ProfileStore {
 public:
  std::uint64_t newSession() {
    std::lock_guard lock(mutex_);
    return ++lastSession_;
  }
  std::uint64_t put(std::uint64_t session, std::shared_ptr<const IccProfile> profile) {
    std::lock_guard lock(mutex_);
    // Ids start at 1, leaving 0 to mean no profile, and are not reused, so a stale reference
    // cannot reach a later profile.
    const std::uint64_t id = ++lastId_;
    entries_.emplace(id, Entry{session, std::move(profile)});
    return id;
  }
  std::shared_ptr<const IccProfile> find(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    // The caller shares ownership, so the bytes outlive a release of the session.
    return it == entries_.end() ? nullptr : it->second.profile;
  }
  void releaseSession(std::uint64_t session) {
    // Must be declared before the lock: locals are destroyed in reverse order, so the mutex is
    // unlocked first.
    std::vector<std::shared_ptr<const IccProfile>> released;  // freed outside the lock
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->second.session == session) {
        released.push_back(std::move(it->second.profile));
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

ProfileStore& store() {
  static ProfileStore profiles;
  return profiles;
}

// The calling thread's session: its id and how deeply Gbm_init calls nest on it.
struct ThreadSession {
  std::uint64_t id = 0;
  int depth = 0;
};
thread_local ThreadSession threadSession;

std::uint64_t checksum(const IccProfile& profile) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (std::uint8_t byte : profile) hash = (hash ^ byte) * 0x100000001b3u;
  return hash;
}

}  // namespace

void openProfileSession() {
  if (threadSession.depth++ == 0) threadSession.id = store().newSession();
}

void closeProfileSession() {
  // An unmatched close leaves the depth at 0. After two opens, the first close goes from 2 to 1
  // and returns; the second reaches 0 and releases.
  if (threadSession.depth == 0 || --threadSession.depth > 0) return;
  store().releaseSession(threadSession.id);
  threadSession.id = 0;
}

BlockRef keepBlock(std::vector<std::uint8_t> block) {
  if (threadSession.depth == 0 || block.empty() || block.size() > kMaxProfileBytes) return {};
  BlockRef ref;
  ref.bytes = block.size();
  ref.check = checksum(block);
  ref.id = store().put(threadSession.id, std::make_shared<const IccProfile>(std::move(block)));
  return ref;
}

std::shared_ptr<const IccProfile> findBlock(const BlockRef& ref) {
  if (ref.id == 0) return nullptr;
  std::shared_ptr<const IccProfile> profile = store().find(ref.id);
  if (profile == nullptr || profile->size() != ref.bytes || checksum(*profile) != ref.check) {
    return nullptr;
  }
  return profile;
}

ProfileSpace profileSpace(const IccProfile& profile) {
  constexpr std::size_t kSpaceOffset = 16;  // the data colour space signature
  // The signature fills bytes 16 to 19, so anything under 20 bytes is too short to compare.
  if (profile.size() < kSpaceOffset + 4) return ProfileSpace::Other;
  const char* space = reinterpret_cast<const char*>(profile.data() + kSpaceOffset);
  if (std::memcmp(space, "RGB ", 4) == 0) return ProfileSpace::Rgb;
  if (std::memcmp(space, "GRAY", 4) == 0) return ProfileSpace::Gray;
  if (std::memcmp(space, "CMYK", 4) == 0) return ProfileSpace::Cmyk;
  return ProfileSpace::Other;
}

std::size_t heldProfileCount() { return store().size(); }

}  // namespace gbm
