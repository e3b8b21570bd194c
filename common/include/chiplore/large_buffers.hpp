// The program's answers to the page can be several megabytes of text (the
// dashboard of a long history is about 7 MB), built anew on every reload.
// By default the C library hands each such buffer straight back to the
// system when it is freed, so every reload pays again for fresh zeroed
// pages, and on a busy machine that costs more than writing the text.
#pragma once

#include <cstddef>

namespace chiplore {

// Keeps freed buffers in the process for the next answer instead of
// returning them to the system, whatever their size. Call once at program start,
// before other threads exist. Returns false when the C library refuses.
bool keep_large_buffers_for_reuse() noexcept;

// Makes the pages of a large buffer that is about to be written present in
// one call. A page touched for the first time costs a fault, and on a
// virtual machine whose host takes part in every fault each one can take
// tens of microseconds: several times more than asking for all of them at
// once. Pages that are there already are left as they are, and so is the
// content. Does nothing for small buffers or where the system cannot.
void prefault_for_writing(void* data, std::size_t bytes) noexcept;

}  // namespace chiplore
