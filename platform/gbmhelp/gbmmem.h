// Pixel-buffer memory of the package: every pixel buffer that the resize and capture functions
// take comes from bufferAlloc and goes back through gbmmem_free.
//
// Buffers are aligned to 64 bytes (a cache line, and wide enough for every vector unit the
// scalers use) and their bytes are not initialised. They come from the C library's allocator, so
// sanitizers and leak checkers see them; on a system that overcommits memory (Linux by default)
// the pages are committed as they are first written, not when the buffer is taken.
#pragma once

#include <cstddef>
#include <cstdint>

// At least `size` readable and writable bytes, or null when they can't be had. A size of 0 gives
// a valid buffer of no usable bytes (never null), so that only a real lack of memory reads as
// failure.
std::uint8_t* bufferAlloc(std::size_t size);

// `rowBytes` × `rows` bytes, or null when they can't be had or when the product does not fit in
// std::size_t. Callers that compute an image size should use this form rather than multiplying
// themselves.
std::uint8_t* bufferAlloc(std::size_t rowBytes, std::size_t rows);

// Gives back a buffer from bufferAlloc; null is ignored.
void gbmmem_free(void* buffer);
