#include "thelib/image/rsvg_api.hpp"

#include <string>

#include "platform/shared_library.hpp"

namespace thelib::image {
namespace {

// The soname of the librsvg the program is built with.
constexpr const char* kLibrary = "librsvg-2.so.2";

Result<const RsvgApi*> load() {
    auto library = platform::SharedLibrary::open(kLibrary);
    if (!library) return fail("SVG rendering is not available: " + library.error().message);
    static RsvgApi api{};
    const bool found = library->find("rsvg_handle_new_from_data", api.handle_new_from_data) &&
                       library->find("rsvg_handle_set_dpi", api.handle_set_dpi) &&
                       library->find("rsvg_handle_get_intrinsic_dimensions", api.handle_get_intrinsic_dimensions) &&
                       library->find("rsvg_handle_render_document", api.handle_render_document);
    if (!found) return fail(std::string("SVG rendering is not available: ") + kLibrary + " lacks an entry point");
    return &api;
}

}  // namespace

Result<const RsvgApi*> rsvg_api() {
    // Loaded by the first caller; a static's initialisation is thread safe.
    static const Result<const RsvgApi*> loaded = load();
    return loaded;
}

}  // namespace thelib::image
