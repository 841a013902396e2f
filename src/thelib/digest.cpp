/*
 * Computes message digests with OpenSSL, either in one call over bytes in memory or block by block
 * over an open file. Both ways look up the algorithm through evp_of and turn the raw result into
 * text with to_hex. The file path keeps an OpenSSL context between reads, so memory use is bounded
 * by the block and not by the file.
 */
#include "thelib/digest.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "thelib/regular_file.hpp"

namespace thelib {
namespace {

// Large enough that the system call per block is noise beside the digest.
constexpr size_t kBlockSize = 1 << 20;

const EVP_MD* evp_of(DigestKind kind) {
    switch (kind) {
        case DigestKind::md5: return EVP_md5();
        case DigestKind::sha1: return EVP_sha1();
        case DigestKind::sha256: return EVP_sha256();
        case DigestKind::sha512: return EVP_sha512();
    }
    // The cases above return for the four enumerators, so only a value outside them gets here.
    return EVP_sha256();
}

struct EvpContextFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using EvpContext = std::unique_ptr<EVP_MD_CTX, EvpContextFree>;

// The high half of a byte comes first: 0xa7 gives 0xa7 >> 4 = 10, "a", then 0xa7 & 15 = 7, "7".
std::string to_hex(const unsigned char* bytes, unsigned length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Widened before doubling, so the multiplication is done in size_t.
    std::string out(size_t{length} * 2, '0');
    for (unsigned i = 0; i < length; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    return out;
}

std::string errno_text(int error) { return ::strerror(error); }

}  // namespace

std::optional<DigestKind> digest_kind_from_name(std::string_view name) {
    if (name == "md5") return DigestKind::md5;
    if (name == "sha1") return DigestKind::sha1;
    if (name == "sha256") return DigestKind::sha256;
    if (name == "sha512") return DigestKind::sha512;
    return std::nullopt;
}

std::string digest_hex(DigestKind kind, std::string_view bytes) {
    // Sized for the longest digest OpenSSL can produce; length then says how many bytes were
    // filled in.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, evp_of(kind), nullptr);
    return to_hex(digest, length);
}

std::string md5_hex(std::string_view bytes) { return digest_hex(DigestKind::md5, bytes); }
std::string sha1_hex(std::string_view bytes) { return digest_hex(DigestKind::sha1, bytes); }
std::string sha256_hex(std::string_view bytes) { return digest_hex(DigestKind::sha256, bytes); }
std::string sha512_hex(std::string_view bytes) { return digest_hex(DigestKind::sha512, bytes); }

Result<std::string> digest_file_hex(const std::filesystem::path& path, DigestKind kind) {
    UniqueFd file = TRY(open_regular_file(path));
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    EvpContext ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), evp_of(kind), nullptr) != 1) return fail("Failed to start the digest");
    // A small file needs no large block: one more byte than its size reads it
    // whole and sees its end.
    struct stat info{};
    // A file of 10,000 bytes gets a block of 10,001, and one of 100 bytes gets the 4096 minimum.
    // The size is only a hint: the loop below reads until the end, even if the file has grown
    // since.
    size_t block_size = kBlockSize;
    if (::fstat(file.get(), &info) == 0 && info.st_size >= 0 && static_cast<uint64_t>(info.st_size) < kBlockSize)
        block_size = std::max<size_t>(static_cast<size_t>(info.st_size) + 1, 4096);
    std::unique_ptr<char[]> block(new char[block_size]);
    for (;;) {
        ssize_t got = ::read(file.get(), block.get(), block_size);
        if (got < 0) {
            // A signal interrupted the call before anything was read, so the same read is tried
            // again.
            if (errno == EINTR) continue;
            return fail(errno_text(errno));
        }
        if (got == 0) break;
        EVP_DigestUpdate(ctx.get(), block.get(), static_cast<size_t>(got));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    return to_hex(digest, length);
}

}  // namespace thelib
