#pragma once
// librsvg, loaded the first time an SVG is drawn: linked at build time it
// would be loaded (and its names bound) at every start, before the window
// opens, for a feature few runs use.
#include <librsvg/rsvg.h>

#include "base/error.hpp"

namespace thelib::image {

struct RsvgApi {
    RsvgHandle* (*handle_new_from_data)(const guint8* data, gsize size, GError** error);
    void (*handle_set_dpi)(RsvgHandle* handle, double dpi);
    void (*handle_get_intrinsic_dimensions)(RsvgHandle* handle, gboolean* has_width, RsvgLength* width,
                                            gboolean* has_height, RsvgLength* height, gboolean* has_view_box,
                                            RsvgRectangle* view_box);
    gboolean (*handle_render_document)(RsvgHandle* handle, cairo_t* cr, const RsvgRectangle* viewport, GError** error);
};

// The library's entry points, loaded once (thread safe); fails with
// "SVG rendering is not available: " and the reason when it cannot be loaded.
Result<const RsvgApi*> rsvg_api();

}  // namespace thelib::image
