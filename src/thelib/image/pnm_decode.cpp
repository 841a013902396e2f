// Netpbm pictures, our own reader: P1/P4 bitmaps, P2/P5 grey, P3/P6 RGB
// (text and binary) and P7 PAM with 1 to 4 channels. Samples with a maximum
// other than 255 or 65535 are scaled to the full 8- or 16-bit range.
#include <fmt/format.h>

#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "thelib/image/decoders.hpp"
#include "thelib/image/limits.hpp"

namespace thelib::image {
namespace {

// A cursor over the input that the header and sample parsers share, so samples start where the
// header parser stopped.
class Reader {
public:
    explicit Reader(Bytes data) : data_(data) {}

    bool at_end() const { return pos_ >= data_.size(); }
    size_t position() const { return pos_; }
    // Relies on pos_ never passing the end; otherwise the subtraction would wrap to a huge size.
    size_t remaining() const { return data_.size() - pos_; }
    const uint8_t* here() const { return data_.data() + pos_; }
    // Does no bounds check: callers first make sure that the bytes exist.
    void skip(size_t count) { pos_ += count; }

    // Skips white space and "#" comments (to the end of their line).
    void skip_space() {
        while (!at_end()) {
            uint8_t c = data_[pos_];
            if (c == '#') {
                while (!at_end() && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                ++pos_;
            } else {
                return;
            }
        }
    }

    // A decimal number of at most 32 bits after white space.
    std::optional<uint32_t> number() {
        skip_space();
        uint64_t value = 0;
        size_t digits = 0;
        while (!at_end() && data_[pos_] >= '0' && data_[pos_] <= '9') {
            // The limit is tested after each digit, so the 64-bit value cannot overflow however
            // long the number is. 4294967295 passes and 4294967296 is refused.
            value = value * 10 + (data_[pos_++] - '0');
            if (value > UINT32_MAX) return std::nullopt;
            ++digits;
        }
        // Both a missing number and one too large give no value; callers use at_end to choose
        // between a truncation and a format error.
        if (digits == 0) return std::nullopt;
        return static_cast<uint32_t>(value);
    }

    // One text line (for the PAM header), without its line end.
    std::string_view line() {
        size_t start = pos_;
        while (!at_end() && data_[pos_] != '\n') ++pos_;
        // The view points into the input and copies nothing.
        std::string_view text(reinterpret_cast<const char*>(data_.data()) + start, pos_ - start);
        // Steps over the line feed, so the next call starts on a new line and an empty line still
        // makes progress.
        if (!at_end()) ++pos_;
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        return text;
    }

private:
    Bytes data_;
    size_t pos_ = 0;
};

struct Header {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;        // channels
    uint32_t maxval = 0;       // 1 for bitmaps
    bool text = false;         // P1, P2, P3
    bool bitmap = false;       // P1, P4: 1 is black
    bool packed_bits = false;  // P4
};

std::unexpected<Error> truncated() { return fail("Missing data in the file; the file is truncated"); }

// Four channels take the default branch, as both header readers only let depths 1 to 4 through.
PixelLayout layout_for(uint32_t depth, bool wide) {
    switch (depth) {
        case 1: return wide ? PixelLayout::grey16 : PixelLayout::grey8;
        case 2: return wide ? PixelLayout::grey_alpha16 : PixelLayout::grey_alpha8;
        case 3: return wide ? PixelLayout::rgb16 : PixelLayout::rgb8;
        default: return wide ? PixelLayout::rgba16 : PixelLayout::rgba8;
    }
}

// Reads "KEY value" lines in any order until ENDHDR. A repeated field overwrites the earlier
// value.
Result<Header> read_pam_header(Reader& in) {
    Header header;
    std::optional<std::string> tuple;
    in.line();  // the rest of the "P7" line
    for (;;) {
        // Input that ends before ENDHDR counts as truncated, which also ends the loop.
        if (in.at_end()) return truncated();
        std::string_view line = in.line();
        size_t key_end = line.find_first_of(" \t");
        // Without a separator key_end is npos, and substr then takes the whole line, as ENDHDR
        // needs.
        std::string_view key = line.substr(0, key_end);
        std::string_view value = key_end == std::string_view::npos ? "" : line.substr(key_end + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        if (key.empty() || key.front() == '#') continue;
        if (key == "ENDHDR") break;
        if (key == "TUPLTYPE") {
            tuple = std::string(value);
            continue;
        }
        uint32_t* field = key == "WIDTH"    ? &header.width
                          : key == "HEIGHT" ? &header.height
                          : key == "DEPTH"  ? &header.depth
                          : key == "MAXVAL" ? &header.maxval
                                            : nullptr;
        if (!field) return fail(fmt::format("Unknown PAM header line: {}", key));
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), *field);
        // Catches values above 32 bits as well as text that does not start with a digit.
        if (error != std::errc() || end == value.data())
            return fail(fmt::format("Invalid PAM header value for {}", key));
    }
    // A missing DEPTH line leaves 0 and is refused here too.
    if (header.depth < 1 || header.depth > 4) return fail(fmt::format("Unsupported PAM depth {}", header.depth));
    // The prefix test also covers types with a suffix, such as BLACKANDWHITE_ALPHA. bitmap stays
    // false for PAM, where 1 is white, so its samples are not inverted.
    if (tuple && tuple->starts_with("BLACKANDWHITE") && header.maxval != 1)
        return fail("A black and white PAM picture needs MAXVAL 1");
    return header;
}

Result<Header> read_header(Reader& in) {
    if (in.remaining() < 2 || in.here()[0] != 'P') return fail("Invalid PNM header");
    char kind = static_cast<char>(in.here()[1]);
    in.skip(2);
    if (kind == '7') return read_pam_header(in);
    if (kind < '1' || kind > '6') return fail("Invalid PNM header");
    Header header;
    header.text = kind <= '3';
    header.bitmap = kind == '1' || kind == '4';
    header.packed_bits = kind == '4';
    header.depth = kind == '3' || kind == '6' ? 3 : 1;
    auto width = in.number();
    auto height = in.number();
    if (!width || !height) return in.at_end() ? truncated() : fail("Invalid PNM header");
    header.width = *width;
    header.height = *height;
    // Bitmaps have no maximum in their header; 1 lets them use the same scaling as other samples.
    header.maxval = 1;
    if (!header.bitmap) {
        auto maxval = in.number();
        if (!maxval) return in.at_end() ? truncated() : fail("Invalid PNM header");
        header.maxval = *maxval;
    }
    // One white-space byte ends the header of a binary picture.
    if (!header.text) {
        if (in.at_end()) return truncated();
        // Exactly one byte is skipped. Skipping all white space would swallow first samples that
        // happen to equal a space or "#".
        in.skip(1);
    }
    return header;
}

// Stores one sample, scaled from 0 ... maxval to the layout's full range.
struct SampleWriter {
    uint8_t* out;
    uint32_t maxval;
    bool wide;
    bool invert;  // bitmaps: 1 is black

    Status put(size_t index, uint32_t value) {
        // This limit also keeps the scaled result within the output type.
        if (value > maxval) return fail(fmt::format("Sample value {} exceeds the maximum {}", value, maxval));
        // With maxval 1, a bitmap's 1 becomes 0 (black) and its 0 becomes 1, scaled to 255.
        if (invert) value = maxval - value;
        if (wide) {
            auto v = static_cast<uint16_t>(maxval == 65535 ? value : (uint64_t{value} * 65535 + maxval / 2) / maxval);
            // Copies in machine byte order without needing `out` to be aligned for 16-bit access.
            std::memcpy(out + index * 2, &v, 2);
        } else {
            // Adding half the divisor rounds to nearest: 50 of 100 gives (12750 + 50) / 100 = 128.
            out[index] = static_cast<uint8_t>(maxval == 255 ? value : (value * 255 + maxval / 2) / maxval);
        }
        return {};
    }
};

// Handles packed bits, text and binary samples in turn. The two binary forms check the full length
// before reading, while text can only find a shortage on the way.
Status read_samples(Reader& in, const Header& header, size_t count, SampleWriter writer) {
    if (header.packed_bits) {
        // Each row starts on a new byte: a width of 10 takes 2 bytes, and the last 6 bits are
        // padding.
        size_t row_bytes = (size_t{header.width} + 7) / 8;
        if (in.remaining() < row_bytes * header.height) return truncated();
        for (size_t y = 0; y < header.height; ++y)
            for (size_t x = 0; x < header.width; ++x) {
                uint8_t byte = in.here()[y * row_bytes + x / 8];
                // The leftmost pixel is the highest bit, so x = 10 reads bit 5 of the row's second
                // byte.
                TRY_STATUS(writer.put(y * header.width + x, (byte >> (7 - x % 8)) & 1));
            }
        return {};
    }
    if (header.text) {
        for (size_t i = 0; i < count; ++i) {
            std::optional<uint32_t> value;
            if (header.bitmap) {  // bitmap digits need no separators
                in.skip_space();
                if (!in.at_end() && (in.here()[0] == '0' || in.here()[0] == '1')) {
                    // Takes a single digit, so "101" is three pixels; number() would read it as
                    // one hundred and one.
                    value = in.here()[0] - '0';
                    in.skip(1);
                }
            } else {
                value = in.number();
            }
            if (!value) return in.at_end() ? truncated() : fail("Invalid PNM sample");
            TRY_STATUS(writer.put(i, *value));
        }
        return {};
    }
    size_t width = header.maxval > 255 ? 2 : 1;
    // Dividing what is left avoids a product of count and width that could overflow.
    if (in.remaining() / width < count) return truncated();
    const uint8_t* bytes = in.here();
    for (size_t i = 0; i < count; ++i) {
        // Two-byte samples are stored with the high byte first.
        uint32_t value = width == 2 ? (uint32_t{bytes[i * 2]} << 8) | bytes[i * 2 + 1] : bytes[i];
        TRY_STATUS(writer.put(i, value));
    }
    return {};
}

}  // namespace

Result<DecodedImage> decode_pnm(Bytes data) {
    Reader in(data);
    Header header = TRY(read_header(in));
    // Refusing 0 prevents a division by zero in SampleWriter, and covers a PAM header without
    // MAXVAL. The upper limit keeps samples within two bytes.
    if (header.maxval < 1 || header.maxval > 65535) return fail(fmt::format("Invalid PNM maximum {}", header.maxval));
    // Chooses both the layout and the writer's sample size, which must agree for its indices to
    // fit the buffer.
    const bool wide = header.maxval > 255;
    DecodedImage image = TRY(allocate_image(header.width, header.height, layout_for(header.depth, wide)));
    const size_t count = size_t{header.width} * header.height * header.depth;
    TRY_STATUS(read_samples(in, header, count, SampleWriter{image.samples.data(), header.maxval, wide, header.bitmap}));
    return image;
}

}  // namespace thelib::image
