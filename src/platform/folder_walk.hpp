#pragma once
// The one walker of folder trees. It is iterative (deep trees cannot exhaust the
// stack) and remembers folders by (device, inode), so link cycles end. Entries
// come in listing order, depth first, each looked up while its folder is open.
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <sys/types.h>

#include "base/error.hpp"

namespace platform {

enum class FileKind { file, folder, link, other };

// How links met below the given path are treated; the given path itself is
// always followed.
enum class Links {
    follow,      // kind and size are the target's; links to folders are walked into
    dont_enter,  // kind and size are the target's; links to folders are not walked into
    own,         // the entry's own kind: a link is FileKind::link and never followed
};

// Which folders are walked into again.
enum class Revisits {
    never,           // each folder once for the walker's life, over all its walks
    outside_itself,  // a folder is not walked into from inside itself: only cycles end
};

enum class WalkFailure {
    lookup,  // a path or an entry whose kind cannot be looked up
    open,    // a folder that cannot be opened for listing
    read,    // a listing that broke off; the entries listed before it were walked
};

struct WalkError {
    WalkFailure what;
    std::string_view path;
    Error error;  // the system's text
};

struct WalkEntry {
    std::string_view path;  // the given path, or the folder's path + "/" + name
    std::string_view name;  // as listed; "" for the given path
    FileKind kind;
    bool is_link = false;  // the entry itself is a symbolic link
    uint64_t size = 0;     // bytes of a file; 0 unless WalkOptions::file_sizes
    unsigned depth = 0;    // 0 for the given path, 1 for its entries, ...
    unsigned worker = 0;   // which of WalkOptions::threads calls (0 when one)
};

enum class WalkNext { go_on, stop };

struct WalkOptions {
    Links links = Links::follow;
    Revisits revisits = Revisits::never;
    // Levels below the given path that are listed: 1 lists only its own entries.
    unsigned max_depth = std::numeric_limits<unsigned>::max();
    // Entries whose name this refuses are left out as if not listed (nullptr: all kept).
    std::function<bool(std::string_view name)> keep_name = nullptr;
    // Whether a failure ends the walk (nullptr: every failure does). A failure
    // that is let go skips what it concerns.
    std::function<WalkNext(const WalkError&)> on_error = nullptr;
    bool file_sizes = false;
    // Folders listed side by side. With more than one, the visitor runs on
    // several threads at once, in no fixed order, and which of several failures
    // is reported is not fixed either.
    unsigned threads = 1;
};

// The visitor sees every entry (the given path first); a folder is seen before
// its entries, and only when it will be walked (a folder met again under
// Revisits is not seen). Answering stop ends the walk without a failure.
using WalkVisitor = std::function<WalkNext(const WalkEntry&)>;

class FolderWalker {
public:
    explicit FolderWalker(WalkOptions options) : options_(std::move(options)) {}

    // Walks one path: a failure that ends the walk is returned.
    Status walk(const std::string& path, const WalkVisitor& visit);

private:
    WalkOptions options_;
    std::set<std::pair<dev_t, ino_t>> visited_;
};

}  // namespace platform
