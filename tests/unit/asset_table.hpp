#pragma once
// A table of embedded files for tests, compressed as the build step does.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "shell/asset_store.hpp"

namespace bwtest {

// Compressed streams must outlive the table that points into them.
struct Table {
    std::deque<std::string> streams;
    std::vector<shell::AssetEntry> entries;

    void add(std::string_view path, const std::string& raw) {
        std::string out(BrotliEncoderMaxCompressedSize(raw.size()) + 16, '\0');
        size_t size = out.size();
        EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, raw.size(),
                                          reinterpret_cast<const uint8_t*>(raw.data()), &size,
                                          reinterpret_cast<uint8_t*>(out.data())));
        out.resize(size);
        streams.push_back(std::move(out));
        const auto& s = streams.back();
        entries.push_back({path, reinterpret_cast<const unsigned char*>(s.data()), s.size(), raw.size()});
    }
};

}  // namespace bwtest
