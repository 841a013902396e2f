/*
 * Turns SVG text into a PNG by way of a bitmap held in memory. svg_to_png cleans the text, has
 * librsvg parse the result, works out the document's own size and from it the canvas, then checks
 * limits and reserves memory before allocating. Cairo draws straight into the canvas's pixels,
 * tile by tile, as premultiplied BGRA; after the last tile the same buffer is converted in place
 * to straight RGBA and moved into the encoder.
 */
#include "thelib/image/svg_render.hpp"

#include <cairo.h>
#include <fmt/format.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "thelib/image/memory_budget.hpp"
#include "thelib/image/png_encode.hpp"
#include "thelib/image/rsvg_api.hpp"
#include "thelib/image/svg_prepare.hpp"

namespace thelib::image {
namespace {

constexpr double kDpi = 96.0;
constexpr double kDefaultFontSize = 12.0;
constexpr double kDefaultSide = 100.0;
// cairo's image surfaces stop at this many pixels a side; larger canvases
// are drawn in tiles.
constexpr uint32_t kMaxCairoSide = 32767;

struct HandleUnref {
    void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};
struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDestroy {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

// Owns the GError that librsvg fills in through `&error`; text() copies the message, so its answer
// outlives the holder.
struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error) g_error_free(error);
    }
    std::string text(std::string_view fallback) const {
        return error && error->message ? error->message : std::string(fallback);
    }
};

// One side of the own size: an absolute length in pixels, or a percentage
// of the view box's side (of 100 without a view box).
double own_side(const RsvgLength& length, bool has_view_box, double view_box_side) {
    switch (length.unit) {
        // librsvg gives percentages as fractions: 50% arrives as 0.5, so a view box side of 200
        // gives 100 pixels.
        case RSVG_UNIT_PERCENT: return length.length * (has_view_box ? view_box_side : kDefaultSide);
        case RSVG_UNIT_PX: return length.length;
        case RSVG_UNIT_EM: return length.length * kDefaultFontSize;
        case RSVG_UNIT_EX: return length.length * kDefaultFontSize / 2.0;
        case RSVG_UNIT_IN: return length.length * kDpi;
        case RSVG_UNIT_CM: return length.length * kDpi / 2.54;
        case RSVG_UNIT_MM: return length.length * kDpi / 25.4;
        case RSVG_UNIT_PT: return length.length * kDpi / 72.0;
        case RSVG_UNIT_PC: return length.length * kDpi / 6.0;
        default: return length.length;
    }
}

struct OwnSize {
    double width;
    double height;
};

Result<OwnSize> own_size(const RsvgApi& rsvg, RsvgHandle* handle) {
    gboolean has_width = FALSE, has_height = FALSE, has_view_box = FALSE;
    RsvgLength width{}, height{};
    RsvgRectangle view_box{};
    rsvg.handle_get_intrinsic_dimensions(handle, &has_width, &width, &has_height, &height, &has_view_box, &view_box);
    // A view box with an empty side is no base for percentages; both axes then use 100 instead.
    bool usable_box = has_view_box && view_box.width > 0 && view_box.height > 0;
    // A missing side counts as 100%: a document with only a 300 x 150 view box is 300 x 150
    // pixels.
    if (!has_width) width = {1.0, RSVG_UNIT_PERCENT};
    if (!has_height) height = {1.0, RSVG_UNIT_PERCENT};
    OwnSize size{own_side(width, usable_box, view_box.width), own_side(height, usable_box, view_box.height)};
    // draw_tile divides by these sides, so zero, infinite and NaN values have to stop here.
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width <= 0 || size.height <= 0)
        return fail("SVG has an invalid size");
    return size;
}

uint32_t truncated_side(double side) {
    // Written as a negation so that NaN gives 0 too. Casting a double outside the target's range
    // is undefined, hence both tests. 99.9 becomes 99, and 0.7 becomes 0, which svg_to_png
    // refuses.
    if (!(side > 0)) return 0;
    if (side >= 4294967295.0) return UINT32_MAX;
    return static_cast<uint32_t>(side);
}

// Premultiplied BGRA words (cairo's ARGB32 in memory on this machine) to
// straight RGBA bytes, in place.
void unpremultiply_to_rgba(std::vector<uint8_t>& pixels) {
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        uint8_t* px = &pixels[i];
        uint8_t b = px[0], g = px[1], r = px[2], a = px[3];
        // Alpha 0 would divide by zero, and at 255 the stored colours are already straight.
        if (a != 255 && a != 0) {
            float scale = static_cast<float>(a) / 255.0f;
            auto straight = [scale](uint8_t c) {
                // With alpha 100 a stored 40 gives 40 / (100 / 255) + 0.5 = 102.5, cut to 102. The
                // cap keeps a colour larger than its alpha from overflowing the byte.
                float v = static_cast<float>(c) / scale + 0.5f;
                return static_cast<uint8_t>(v >= 255.0f ? 255.0f : v);
            };
            r = straight(r);
            g = straight(g);
            b = straight(b);
        }
        px[0] = r;
        px[1] = g;
        px[2] = b;
        px[3] = a;
    }
}

// Draws the part of the canvas whose top left corner is (x0, y0), at most
// cairo's largest surface; the document is drawn whole and clipped to it.
Status draw_tile(const RsvgApi& rsvg, RsvgHandle* handle, OwnSize own, Rgba8Image& canvas, uint32_t x0, uint32_t y0) {
    const uint32_t width = std::min(canvas.width - x0, kMaxCairoSide);
    const uint32_t height = std::min(canvas.height - y0, kMaxCairoSide);
    const size_t stride = size_t{canvas.width} * 4;
    // The surface borrows the canvas's memory, so `canvas.pixels` must not be resized while it
    // exists. The stride is that of a whole canvas row, which places each tile row correctly
    // beside its neighbours.
    std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(cairo_image_surface_create_for_data(
        canvas.pixels.data() + y0 * stride + size_t{x0} * 4, CAIRO_FORMAT_ARGB32, static_cast<int>(width),
        static_cast<int>(height), static_cast<int>(stride)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return fail("Failed to create PixmapMut");
    std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
    // The translation is set before the scale, so x0 and y0 count in canvas pixels.
    cairo_translate(cr.get(), -static_cast<double>(x0), -static_cast<double>(y0));
    // An own size of 100 x 50 on a 200 x 200 canvas is stretched by 2 across and 4 down.
    cairo_scale(cr.get(), static_cast<float>(canvas.width / own.width), static_cast<float>(canvas.height / own.height));
    RsvgRectangle viewport{0, 0, own.width, own.height};
    ErrorHolder error;
    if (!rsvg.handle_render_document(handle, cr.get(), &viewport, &error.error))
        return fail(error.text("Failed to render the SVG"));
    cairo_surface_flush(surface.get());
    return {};
}

Status draw(const RsvgApi& rsvg, RsvgHandle* handle, OwnSize own, Rgba8Image& canvas) {
    for (uint32_t y0 = 0; y0 < canvas.height; y0 += kMaxCairoSide)
        for (uint32_t x0 = 0; x0 < canvas.width; x0 += kMaxCairoSide)
            TRY_STATUS(draw_tile(rsvg, handle, own, canvas, x0, y0));
    return {};
}

}  // namespace

Result<SvgRenderOutput> svg_to_png(std::string_view svg, uint32_t width, uint32_t height) {
    std::string prepared = TRY(prepare_svg(svg));
    const RsvgApi& rsvg = *TRY(rsvg_api());
    ErrorHolder error;
    std::unique_ptr<RsvgHandle, HandleUnref> handle(
        rsvg.handle_new_from_data(reinterpret_cast<const guint8*>(prepared.data()), prepared.size(), &error.error));
    if (!handle) return fail(fmt::format("SVG data parsing failed cause {}", error.text("unknown error")));
    rsvg.handle_set_dpi(handle.get(), kDpi);
    OwnSize own = TRY(own_size(rsvg, handle.get()));

    Rgba8Image canvas;
    // Each side falls back separately and no aspect ratio is kept: an own size of 300 x 150 with a
    // requested 600 x 0 gives 600 x 150.
    canvas.width = width ? width : truncated_side(own.width);
    canvas.height = height ? height : truncated_side(own.height);
    // The byte count in 32-bit arithmetic, as the canvas is described.
    uint64_t bytes = uint64_t{canvas.width} * canvas.height * 4;
    if (canvas.width == 0 || canvas.height == 0 || bytes > UINT32_MAX) return fail("Failed to create PixmapMut");
    if (bytes > kMaxSvgCanvasBytes)
        return fail(fmt::format("The SVG canvas is too large: {} x {} pixels", canvas.width, canvas.height));
    // The canvas with a byte a row for the PNG encoder's filters, and at most
    // as much again for the compressed rows.
    const uint64_t need = 2 * (bytes + canvas.height) + (uint64_t{1} << 20);
    // Reserved ahead of the allocation, so a canvas the budget cannot hold is refused without
    // being allocated. A 1000 x 1000 canvas asks for 2 * 4001000 + 1048576 = 9050576 bytes.
    auto memory = image_memory_budget().reserve(need);
    if (!memory) return fail(fmt::format("The SVG canvas is too large: {} x {} pixels", canvas.width, canvas.height));
    try {
        // With room for the PNG encoder's filter bytes, one a row.
        canvas.pixels.reserve(static_cast<size_t>(bytes) + canvas.height);
        // Zero bytes are transparent pixels. The capacity reserved above already suffices, so
        // nothing is reallocated here.
        canvas.pixels.assign(static_cast<size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
        return fail(fmt::format("Not enough memory for a {} x {} canvas", canvas.width, canvas.height));
    }
    TRY_STATUS(draw(rsvg, handle.get(), own, canvas));
    // Runs once, after the last tile, because cairo needs premultiplied pixels for as long as it
    // draws.
    unpremultiply_to_rgba(canvas.pixels);
    // Copied out first, since the canvas is moved into the encoder.
    const uint32_t width_drawn = canvas.width, height_drawn = canvas.height;
    auto png = encode_png(std::move(canvas));
    if (!png) return fail("Failed to encode png data");
    return SvgRenderOutput{width_drawn, height_drawn, std::move(*png)};
}

}  // namespace thelib::image
