#include "thelib/image/svg_prepare.hpp"

#include <fmt/format.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <optional>

#include "thelib/base64.hpp"
#include "thelib/percent_decode.hpp"

namespace thelib::image {
namespace {

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
// Entities may refer to entities; a document may not grow past this by
// replacing them.
constexpr size_t kMaxOutputBytes = size_t{256} << 20;
constexpr int kMaxEntityDepth = 16;
// Pictures embedded as data: URLs are documents of their own; deeper nesting
// than this is not drawn.
constexpr int kMaxNestedImages = 4;

std::string_view text_of(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

std::unexpected<Error> parse_failure(std::string_view reason) {
    return fail(fmt::format("SVG data parsing failed cause {}", reason));
}

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct CtxtFree {
    void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

void append_escaped(std::string& out, std::string_view text, bool attribute) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"':
                if (attribute) out += "&quot;";
                else out += c;
                break;
            case '\n':
                if (attribute) out += "&#10;";
                else out += c;
                break;
            case '\t':
                if (attribute) out += "&#9;";
                else out += c;
                break;
            case '\r': out += "&#13;"; break;
            default: out += c;
        }
    }
}

std::string qualified_name(const xmlNs* ns, const xmlChar* name) {
    if (ns && ns->prefix) return fmt::format("{}:{}", text_of(ns->prefix), text_of(name));
    return std::string(text_of(name));
}

std::string_view without_leading_space(std::string_view value) {
    const size_t start = value.find_first_not_of(" \t\r\n");
    return start == std::string_view::npos ? std::string_view() : value.substr(start);
}

// A data: URL, its scheme in any case; `value` starts without white space.
bool is_data_url(std::string_view value) {
    // NOLINTNEXTLINE(bugprone-suspicious-stringview-data-usage): the size is checked, 5 bytes are read
    return value.size() >= 5 && strncasecmp(value.data(), "data:", 5) == 0;
}

// True for references that stay inside the document: "#id" and data: URLs.
bool is_local_reference(std::string_view value) {
    value = without_leading_space(value);
    return value.empty() || value.starts_with("#") || is_data_url(value);
}

Result<std::string> prepare(std::string_view svg, int nesting);

bool is_href(const xmlAttr* attr) {
    std::string_view ns = attr->ns ? text_of(attr->ns->href) : std::string_view();
    return text_of(attr->name) == "href" && (ns.empty() || ns == kXlinkNamespace);
}

// A picture embedded as a data: URL is drawn by the renderer as a document of
// its own, so an SVG inside one is cleaned the same way (its text would
// otherwise be drawn with the system's fonts). Answers the value to write,
// or nothing when the reference is to be left out.
std::optional<std::string> embedded_image(std::string_view value, int nesting) {
    value = without_leading_space(value);
    const size_t comma = value.find(',');
    if (comma == std::string_view::npos || !is_data_url(value)) return std::string(value);
    std::string header(value.substr(5, comma - 5));
    for (char& c : header) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string payload;
    if (header.ends_with(";base64")) {
        std::string compact;
        for (char c : value.substr(comma + 1))
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact += c;
        auto decoded = base64_decode(compact);
        if (!decoded) return std::nullopt;
        payload = std::move(*decoded);
    } else {
        payload = percent_decode(value.substr(comma + 1));
    }
    // Compressed SVG is not opened here, so it is not drawn at all.
    if (payload.size() >= 2 && static_cast<unsigned char>(payload[0]) == 0x1f &&
        static_cast<unsigned char>(payload[1]) == 0x8b)
        return std::nullopt;
    const size_t first = payload.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    const bool markup = first != std::string::npos && payload[first] == '<';
    if (!markup && !header.starts_with("image/svg+xml")) return std::string(value);
    if (nesting >= kMaxNestedImages) return std::nullopt;
    auto cleaned = prepare(payload, nesting + 1);
    if (!cleaned) return std::nullopt;
    return "data:image/svg+xml;base64," + base64_encode(*cleaned);
}

bool is_outside_reference(const xmlAttr* attr, std::string_view value) {
    std::string_view ns = attr->ns ? text_of(attr->ns->href) : std::string_view();
    if (text_of(attr->name) == "base" && ns == kXmlNamespace) return true;
    return is_href(attr) && !is_local_reference(value);
}

class Writer {
public:
    explicit Writer(int nesting) : nesting_(nesting) {}

    Status element(const xmlNode* node) {
        if (++elements_ > kMaxSvgElements) return fail("the maximum number of SVG elements has been reached");
        std::string name = qualified_name(node->ns, node->name);
        out_ += '<';
        out_ += name;
        for (const xmlNs* ns = node->nsDef; ns; ns = ns->next) {
            out_ += ns->prefix ? fmt::format(" xmlns:{}=\"", text_of(ns->prefix)) : std::string(" xmlns=\"");
            append_escaped(out_, text_of(ns->href), true);
            out_ += '"';
        }
        for (const xmlAttr* attr = node->properties; attr; attr = attr->next) {
            std::string value;
            TRY_STATUS(attribute_text(attr->children, 0, value));
            if (is_outside_reference(attr, value)) continue;
            if (is_href(attr)) {
                auto embedded = embedded_image(value, nesting_);
                if (!embedded) continue;
                value = std::move(*embedded);
            }
            out_ += ' ';
            out_ += qualified_name(attr->ns, attr->name);
            out_ += "=\"";
            append_escaped(out_, value, true);
            out_ += '"';
            TRY_STATUS(check_size());
        }
        out_ += '>';
        TRY_STATUS(children(node->children, 0));
        out_ += "</";
        out_ += name;
        out_ += '>';
        return check_size();
    }

    std::string take() { return std::move(out_); }

private:
    // An attribute's value with its entity references replaced.
    Status attribute_text(const xmlNode* node, int entity_depth, std::string& value) const {
        for (; node; node = node->next) {
            if (node->type == XML_TEXT_NODE) {
                value += text_of(node->content);
            } else if (node->type == XML_ENTITY_REF_NODE) {
                if (entity_depth >= kMaxEntityDepth) return parse_failure("entities are nested too deeply");
                const auto* entity = reinterpret_cast<const xmlEntity*>(node->children);
                if (entity) TRY_STATUS(attribute_text(entity->children, entity_depth + 1, value));
            }
            if (out_.size() + value.size() > kMaxOutputBytes)
                return parse_failure("entity replacement makes the document too large");
        }
        return {};
    }

    Status children(const xmlNode* node, int entity_depth) {
        for (; node; node = node->next) TRY_STATUS(child(node, entity_depth));
        return {};
    }

    Status child(const xmlNode* node, int entity_depth) {
        switch (node->type) {
            case XML_ELEMENT_NODE:
                if (is_text_element(node)) return {};
                return element(node);
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE: append_escaped(out_, text_of(node->content), false); return check_size();
            case XML_ENTITY_REF_NODE: {
                if (entity_depth >= kMaxEntityDepth) return parse_failure("entities are nested too deeply");
                const auto* entity = reinterpret_cast<const xmlEntity*>(node->children);
                if (!entity) return parse_failure(fmt::format("unknown entity {}", text_of(node->name)));
                return children(entity->children, entity_depth + 1);
            }
            default:  // comments, processing instructions, XInclude markers
                return {};
        }
    }

    // Text is drawn with fonts, and no fonts are loaded.
    static bool is_text_element(const xmlNode* node) {
        return node->ns && text_of(node->ns->href) == kSvgNamespace && text_of(node->name) == "text";
    }

    Status check_size() const {
        if (out_.size() > kMaxOutputBytes) return parse_failure("entity replacement makes the document too large");
        return {};
    }

    std::string out_;
    size_t elements_ = 0;
    int nesting_;
};

std::string reason_of(const xmlError* error) {
    if (!error || !error->message) return "the document is not well-formed XML";
    std::string message = error->message;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    return fmt::format("{} at {}:{}", message, error->line, error->int2);
}

// Entities whose text lives outside the document are never loaded, and
// a document that declares one is refused.
Status refuse_external_entities(const xmlDoc* doc) {
    for (const xmlDtd* dtd : {doc->intSubset, doc->extSubset}) {
        if (!dtd) continue;
        for (const xmlNode* node = dtd->children; node; node = node->next) {
            if (node->type != XML_ENTITY_DECL) continue;
            const auto* entity = reinterpret_cast<const xmlEntity*>(node);
            if (entity->etype != XML_INTERNAL_GENERAL_ENTITY && entity->etype != XML_INTERNAL_PARAMETER_ENTITY &&
                entity->etype != XML_INTERNAL_PREDEFINED_ENTITY)
                return parse_failure(fmt::format("external entity {} is not allowed", text_of(entity->name)));
        }
    }
    return {};
}

Result<std::unique_ptr<xmlDoc, DocFree>> parse(std::string_view svg, int options) {
    std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt) return parse_failure("out of memory");
    std::unique_ptr<xmlDoc, DocFree> doc(
        xmlCtxtReadMemory(ctxt.get(), svg.data(), static_cast<int>(svg.size()), nullptr, nullptr, options));
    if (!doc || !ctxt->wellFormed) return parse_failure(reason_of(xmlCtxtGetLastError(ctxt.get())));
    return doc;
}

Result<std::string> prepare(std::string_view svg, int nesting) {
    if (svg.size() > INT32_MAX) return parse_failure("the document is too large");
    // First without replacing entities: nothing is loaded (no DTD, no
    // network), and libxml2 keeps its own size limits (no XML_PARSE_HUGE).
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    auto doc = TRY(parse(svg, options));
    // A document with a DTD of internal entities only is read once more with
    // them replaced (libxml2 bounds the growth); there is nothing outside
    // the document it could then load.
    if (doc->intSubset) {
        TRY_STATUS(refuse_external_entities(doc.get()));
        doc = TRY(parse(svg, options | XML_PARSE_NOENT));
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root) return parse_failure("the document has no root element");
    if (text_of(root->name) != "svg") return parse_failure("the root element is not an SVG element");
    Writer writer(nesting);
    TRY_STATUS(writer.element(root));
    return writer.take();
}

}  // namespace

Result<std::string> prepare_svg(std::string_view svg) { return prepare(svg, 0); }

}  // namespace thelib::image
