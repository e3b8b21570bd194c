// The program's answers to the page can be several megabytes of text (the
// dashboard of a long history is about 7 MB), built anew on every reload.
// By default the C library hands each such buffer straight back to the
// system when it is freed, so every reload pays again for fresh zeroed
// pages, and on a busy machine that costs more than writing the text.
#pragma once

namespace chiplore {

// Keeps freed buffers of up to 32 MiB in the process for the next answer
// instead of returning them to the system. Call once at program start,
// before other threads exist. Returns false when the C library refuses.
bool keep_large_buffers_for_reuse() noexcept;

}  // namespace chiplore
