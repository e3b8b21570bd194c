// Cutting a hand-history file into hand blocks, and what the import reads
// from a block's text itself: its currency, its hash and its time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chiplore::ingest {

// The hand blocks of a file: a line beginning "PokerStars Hand #" starts a
// block once the text gathered before it is not blank. Lines are joined with
// "\n" (a "\r" before a line feed dropped) and each block loses its trailing
// white space. Text before the first hand line stays a block of its own when
// it is not blank; a text without any hand line gives no block. The blocks
// are pieces of `text`, from which the "\r" of each "\r\n" is removed, so a
// file's blocks cost no copy of it.
std::vector<std::string_view> split_hand_blocks(std::string& text);

// "EUR", "GBP", "CAD" or "USD", decided by the block's first line.
std::string block_currency(std::string_view block);

// 64-bit FNV-1a of the block's bytes as 16 lower-case hexadecimal digits.
std::string hand_source_hash(std::string_view block);

// The hand's header time as UTC RFC 3339 ("2024-01-05T14:15:07+00:00"): the
// bracketed Eastern time when there is one, else the first 19 bytes (or, for
// a one-digit hour, the date and the time up to the next space), read as
// "%Y/%m/%d %H:%M:%S" in America/New_York. None when it does not read or
// names no single instant (the spring gap, the autumn repeated hour).
std::optional<std::string> played_at_from_text(const std::optional<std::string>& date_time_text);

}  // namespace chiplore::ingest
