#include "platform/pm/wayland_desktop.h"

#include <algorithm>
#include <cstring>

#include "platform/pm/pel_rows.h"

namespace pm {

namespace {

long long right(const ScreenRect& r) { return static_cast<long long>(r.x) + r.width; }
long long bottom(const ScreenRect& r) { return static_cast<long long>(r.y) + r.height; }

int bytesPerPel(Picture::Layout layout) { return layout == Picture::Layout::bgr ? 3 : 4; }

// Copies `count` pels of a row, from column `first` on, in 24-bit blue, green, red.
void copyRun(const std::uint8_t* in, Picture::Layout layout, int first, int count,
             std::uint8_t* out) {
  const int step = bytesPerPel(layout);
  in += static_cast<std::ptrdiff_t>(first) * step;
  if (layout == Picture::Layout::bgr) {
    std::memcpy(out, in, static_cast<std::size_t>(count) * 3);
  } else if (layout == Picture::Layout::bgrx) {
    copyBgrxToBgr(in, count, out);
  } else {
    for (int i = 0; i < count; ++i, in += 4, out += 3) out[0] = in[2], out[1] = in[1], out[2] = in[0];
  }
}

// The same for pels picked by column: `columns` gives for each target pel the picture's column.
void copyPicked(const std::uint8_t* in, Picture::Layout layout, const std::vector<int>& columns,
                std::uint8_t* out) {
  for (int column : columns) {
    copyRun(in, layout, column, 1, out);
    out += 3;
  }
}

// The picture's pel, along one axis, that shows screen position `position` of a placement that
// begins at `start` and is `placed` long, for a picture `size` long.
int sampleOf(long long position, long long start, long long placed, long long size) {
  return static_cast<int>(std::min(size - 1, (position - start) * size / placed));
}

struct PicturePel {
  int x;
  int y;
};

// The picture's pel that the screen shows at (u, v) of the turned picture, which is `turnedWidth`
// wide: the flip undone, then the turn.
PicturePel unturned(int u, int v, int turnedWidth, const Picture& picture) {
  const int turnedHeight = picture.width + picture.height - turnedWidth;
  if (picture.transform >= 4) u = turnedWidth - 1 - u;
  switch (picture.transform % 4) {
    case 1: return {v, turnedWidth - 1 - u};
    case 2: return {turnedWidth - 1 - u, turnedHeight - 1 - v};
    case 3: return {turnedHeight - 1 - v, u};
    default: return {u, v};
  }
}

// A turned or flipped picture, pel by pel.
void copyTurned(const PlacedPicture& placed, const ScreenRect& part, const ScreenRect& area,
                const PelTarget& target) {
  const Picture& picture = placed.picture;
  const ScreenRect& place = placed.place;
  const bool quarterTurn = picture.transform % 2 == 1;
  const int turnedWidth = quarterTurn ? picture.height : picture.width;
  const int turnedHeight = quarterTurn ? picture.width : picture.height;
  for (int row = 0; row < part.height; ++row) {
    const int v = sampleOf(part.y + row, place.y, place.height, turnedHeight);
    std::uint8_t* out = target.topLeft + (part.y - area.y + row) * target.rowStep +
                        static_cast<std::ptrdiff_t>(part.x - area.x) * 3;
    for (int column = 0; column < part.width; ++column, out += 3) {
      const int u = sampleOf(part.x + column, place.x, place.width, turnedWidth);
      const PicturePel pel = unturned(u, v, turnedWidth, picture);
      copyRun(picture.topLeft + pel.y * picture.rowStep, picture.layout, pel.x, 1, out);
    }
  }
}

void copyPlaced(const PlacedPicture& placed, const ScreenRect& area, const PelTarget& target) {
  const ScreenRect part = intersection(placed.place, area);
  if (part.width <= 0 || part.height <= 0) return;
  if (placed.picture.transform != 0) return copyTurned(placed, part, area, target);
  const Picture& picture = placed.picture;
  const ScreenRect& place = placed.place;
  // Unscaled rows are copied as runs; scaled ones pel by pel.
  const bool scaled = picture.width != place.width;
  std::vector<int> columns;
  if (scaled) {
    for (int i = 0; i < part.width; ++i)
      columns.push_back(sampleOf(part.x + i, place.x, place.width, picture.width));
  }
  for (int row = 0; row < part.height; ++row) {
    const int source = sampleOf(part.y + row, place.y, place.height, picture.height);
    const std::uint8_t* in = picture.topLeft + source * picture.rowStep;
    std::uint8_t* out = target.topLeft + (part.y - area.y + row) * target.rowStep +
                        static_cast<std::ptrdiff_t>(part.x - area.x) * 3;
    if (scaled)
      copyPicked(in, picture.layout, columns, out);
    else
      copyRun(in, picture.layout, part.x - place.x, part.width, out);
  }
}

}  // namespace

ScreenRect intersection(const ScreenRect& a, const ScreenRect& b) {
  const long long left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const long long width = std::max(0LL, std::min(right(a), right(b)) - left);
  const long long height = std::max(0LL, std::min(bottom(a), bottom(b)) - top);
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
          static_cast<int>(height)};
}

ScreenRect boundingBox(const std::vector<ScreenRect>& rects) {
  if (rects.empty()) return {0, 0, 0, 0};
  long long left = rects[0].x, top = rects[0].y, rightEdge = right(rects[0]),
            bottomEdge = bottom(rects[0]);
  for (const ScreenRect& r : rects) {
    left = std::min<long long>(left, r.x), top = std::min<long long>(top, r.y);
    rightEdge = std::max(rightEdge, right(r)), bottomEdge = std::max(bottomEdge, bottom(r));
  }
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(rightEdge - left),
          static_cast<int>(bottomEdge - top)};
}

bool composeArea(const std::vector<PlacedPicture>& pictures, const ScreenRect& area,
                 const PelTarget& target) {
  if (target.bitCount != 24) return false;
  const bool oneCovers = std::any_of(pictures.begin(), pictures.end(), [&](const PlacedPicture& p) {
    const ScreenRect part = intersection(p.place, area);
    return part.width == area.width && part.height == area.height;
  });
  if (!oneCovers) {
    for (int row = 0; row < area.height; ++row)
      std::memset(target.topLeft + row * target.rowStep, 0, static_cast<std::size_t>(area.width) * 3);
  }
  for (const PlacedPicture& placed : pictures) copyPlaced(placed, area, target);
  return true;
}

}  // namespace pm
