/*
 * Forwards each call to an AtomicFile opened with durability off, and hands its failures on
 * unchanged.
 */
#include "thelib/pending_file.hpp"

#include <string_view>

namespace thelib {
namespace {

constexpr AtomicFileOptions kPending{.durable = false};

}  // namespace

Result<PendingFile> PendingFile::create_in(int dir_fd, const std::string& name) {
    return PendingFile(TRY(AtomicFile::open_in(dir_fd, name, kPending)));
}

Status PendingFile::write(const void* data, size_t size) {
    // The view carries the length, so NUL bytes are passed on like others.
    return file_.write(std::string_view(static_cast<const char*>(data), size));
}

Status PendingFile::commit() { return file_.commit(); }

void PendingFile::discard() { file_.discard(); }

}  // namespace thelib
