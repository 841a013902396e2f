#pragma once
// The interface files compiled into the program, and how a request path of
// the page finds one of them.
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shell {

struct AssetEntry {
    std::string_view path;      // "/" + path relative to the interface folder
    const unsigned char* data;  // one Brotli stream
    std::size_t size;           // compressed size
    std::size_t raw_size;       // size once decompressed
};

// The generated table (sorted by path, byte order). Defined only in the
// program, by the build step that embeds the interface.
extern const std::span<const AssetEntry> FRONTEND_ASSETS;

// Decoded bytes, shared by every request that serves them.
using AssetBody = std::shared_ptr<const std::string>;

class AssetStore {
public:
    explicit AssetStore(std::span<const AssetEntry> table) : table_(table), decoded_(std::make_shared<Decoded>()) {}

    // The decompressed bytes stored under exactly `key`; null when there is no
    // such key or its stream does not decompress. A file is decoded by its
    // first request (two that meet may both decode it; one copy is kept) and
    // served from memory afterwards: the page asks for its entry files at
    // every start and reload, and Brotli decoding on the GTK thread would hold
    // up every request behind it.
    AssetBody get(std::string_view key) const;

    // Decodes the page stored under `page` and each file of the table that it
    // names in a src or href attribute ("/assets/app-1a2b.js"), so that their
    // first requests find them decoded. Meant for a thread of its own at start.
    void decode_page_files(std::string_view page) const;

    // Whether `key` has been decoded already.
    bool is_decoded(std::string_view key) const;

    std::span<const AssetEntry> entries() const { return table_; }

private:
    struct Decoded {
        mutable std::mutex mutex;
        std::map<std::string_view, AssetBody> bodies;  // keys point into the table
    };
    std::span<const AssetEntry> table_;
    std::shared_ptr<Decoded> decoded_;
};

struct ServedAsset {
    AssetBody body;
    std::string content_type;
};

// Serves a request path of the page (the path part of the address, query and
// fragment already removed): the file itself, then ".html", then
// "/index.html", then the entry page. Absent only when even the entry page is.
std::optional<ServedAsset> serve_asset(const AssetStore& store, std::string_view request_path);

}  // namespace shell
