#pragma once
// Cutting a file into numbered part files (S.E.001, S.E.002, ...) and putting
// such parts back together. Bytes move inside the kernel where the file system
// allows it; no part is ever held in memory.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace thelib::file_binary {

// "<base>.<number>", the number with at least three digits: 001 ... 999, 1000.
std::string part_name(std::string_view base, uint64_t number);

// Splits the regular file into parts of chunk_size bytes (the last holds the
// rest) inside output_dir, which is created when missing. Each part is written
// under a temporary name and renamed into place when complete, replacing a
// file of that name. A chunk size of 0 or an empty file gives no part.
// Fails "Not a file" when the path is not a regular file (links followed).
Result<std::vector<std::string>> split_file(const std::string& path, uint64_t chunk_size,
                                            const std::string& output_dir);

// Appends the parts, in order, into a file without a name beside the output
// and then puts it in the output's place (atomic_file.hpp): a failure leaves an
// existing output whole and no half-joined file. The output is not flushed to
// storage; the parts remain to join again after a crash. An output that is one of the parts is
// refused. Answers the output path.
Result<std::string> join_in_bytes(const std::vector<std::string>& parts, const std::string& output);

}  // namespace thelib::file_binary
