/*
 * Streams one HTTP answer into a file through libcurl, either into a replacement file or onto the
 * end of a partial one. download_file checks the address and headers, works out the resume offset,
 * then runs a blocking transfer. The callbacks share one Transfer: on_header collects the latest
 * answer's headers, and the first body chunk makes decide choose between appending, replacing and
 * an early outcome. Later chunks follow that choice. Afterwards a stored outcome or write error
 * takes precedence over libcurl's own code, and a replacement is committed last.
 */
#include "thelib/download.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "thelib/atomic_file.hpp"
#include "thelib/curl_api.hpp"
#include "thelib/file_path.hpp"
#include "thelib/json.hpp"
#include "thelib/log.hpp"

namespace thelib::download {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "project::thelib::download";

std::string system_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// The characters HTTP allows in a header name. Setting bit 0x20 folds capitals onto small letters:
// 'A' is 0x41 and becomes 0x61, 'a'.
bool is_token_char(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

Status check_header(const std::string& name, const std::string& value) {
    if (name.empty()) return fail("invalid HTTP header name");
    for (unsigned char c : name)
        if (!is_token_char(c)) return fail("invalid HTTP header name");
    // Control characters other than tab are refused. A line break among them would end the header
    // early and start another one; bytes from 0x80 up pass.
    for (unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7f) return fail("failed to parse header value");
    return {};
}

// Changes only A to Z, whatever the locale; other bytes stay as they are.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool has_scheme(std::string_view url, std::string_view scheme) {
    return url.size() > scheme.size() + 3 &&
           lower_ascii(url.substr(0, scheme.size() + 3)) == std::string(scheme) + "://";
}

// The start of a Content-Range "bytes START-END/TOTAL" value, if it has that form.
std::optional<uint64_t> content_range_start(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    if (lower_ascii(value.substr(0, 6)) != "bytes ") return std::nullopt;
    value.remove_prefix(6);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    uint64_t start = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), start);
    if (ec != std::errc() || end == value.data() || end == value.data() + value.size() || *end != '-')
        return std::nullopt;
    return start;
}

struct ResponseHead {
    std::vector<std::pair<std::string, std::string>> headers;  // of the latest answer
    // Only the stored names are folded, so the name asked for must be in lower case. The first
    // match wins.
    std::optional<std::string> header(std::string_view name) const {
        for (const auto& [n, v] : headers)
            if (lower_ascii(n) == name) return v;
        return std::nullopt;
    }
};

// One transfer's state, shared with libcurl's callbacks.
struct Transfer {
    // Borrowed from download_file, which owns and frees the handle.
    CURL* curl = nullptr;
    std::string url;
    std::string output_path;
    bool resume = false;
    // The size of the file being resumed, or 0 when starting afresh; a 206 has to begin here.
    uint64_t offset = 0;
    int resume_fd = -1;  // the output file itself, positioned at `offset` (resume only)
    ResponseHead head;

    // Set once the status has been judged: at the first body chunk, or after the transfer when no
    // body came.
    bool decided = false;
    std::optional<AtomicFile> pending;  // the body's replacement file (all but an appended 206)
    bool append = false;                // the body is appended to resume_fd
    std::optional<Status> outcome;      // set when the answer ends the download before the body
    // Kept here because libcurl itself would only report that the write callback failed.
    std::optional<std::string> write_error;

    void decide();
    bool take_chunk(const char* data, size_t size);
};

std::string debug_response(const std::string& url, long status, const ResponseHead& head) {
    std::string headers;
    for (const auto& [name, value] : head.headers) {
        if (!headers.empty()) headers += ", ";
        headers += debug_quote(lower_ascii(name)) + ": " + debug_quote(value);
    }
    return "Response { url: " + debug_quote(url) + ", status: " + std::to_string(status) + ", headers: {" + headers +
           "} }";
}

// Judges the final answer once and leaves one of three states: outcome set, append set, or pending
// holding an open replacement file. take_chunk relies on this.
void Transfer::decide() {
    decided = true;
    long status = 0;
    thelib::curl::easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char* effective = nullptr;
    thelib::curl::easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
    LOG_DEBUG(kTarget, "url {} Response: {}", url, debug_response(effective ? effective : url, status, head));

    // Nothing lies beyond the offset, so the existing file is left as it is and the download
    // succeeds. Without resume a 416 falls through to the error below.
    if (status == 416 && resume) {
        LOG_INFO(kTarget, "File already downloaded");
        outcome = Status{};
        return;
    }
    // libcurl follows redirects itself, so a 3xx status seen here is one it did not follow, such
    // as 304.
    if (status < 200 || status > 299) {
        const std::string text = status_text(status) + ". URL: " + url;
        LOG_ERROR(kTarget, "Error downloading file: {}", text);
        outcome = fail(text);
        return;
    }
    if (status == 206) {
        auto range = head.header("content-range");
        auto start = range ? content_range_start(*range) : std::nullopt;
        // With offset 500, a part labelled "bytes 0-999/1000" starts at 0 and is refused;
        // appending it would repeat the first 500 bytes. A missing or unreadable Content-Range is
        // refused too.
        if (!start || *start != offset) {
            outcome = fail("The server answered a part that does not start at byte " + std::to_string(offset) +
                           " (Content-Range: " + (range ? *range : std::string("none")) + "). URL: " + url);
            return;
        }
        // A 206 without resume, for instance after a Range header given by the caller, has passed
        // the check with offset 0 and is written to a replacement file like a 200.
        if (resume) {
            append = true;
            return;
        }
    }
    // Also reached when a resumed request is answered with 200: the whole body arrives again, and
    // the partial file keeps its place until the commit.
    auto file = AtomicFile::open(output_path);
    if (!file) {
        outcome = fail(file.error().message);
        return;
    }
    pending.emplace(std::move(*file));
    return;
}

// Returns false to stop the transfer; the reason is then in outcome or write_error.
bool Transfer::take_chunk(const char* data, size_t size) {
    if (!decided) decide();
    if (outcome) return false;  // stops the transfer: the answer is already known
    if (append) {
        while (size > 0) {
            // write may take fewer bytes than asked: if 300 of 1000 go through, the pointer moves
            // on by 300 and the remaining 700 are tried again.
            ssize_t n = ::write(resume_fd, data, size);
            if (n < 0) {
                if (errno == EINTR) continue;
                write_error = system_text(errno);
                return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    if (auto ok = pending->write(std::string_view(data, size)); !ok) {
        write_error = ok.error().message;
        return false;
    }
    return true;
}

// libcurl aborts the transfer when the returned count differs from the one it passed, so 0 signals
// a stop.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    const size_t len = size * count;
    return static_cast<Transfer*>(user)->take_chunk(data, len) ? len : 0;
}

// libcurl calls this once per header line, with the line end included and no terminating zero,
// hence the explicit length.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t len = size * count;
    std::string_view line(data, len);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // Without this reset, the headers of a redirect would mix with those of the final answer, and
    // decide could read the wrong Content-Range.
    if (line.starts_with("HTTP/")) {
        transfer->head.headers.clear();  // a new answer (after a redirect or a 100)
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        transfer->head.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return len;
}

struct CurlDeleter {
    void operator()(CURL* c) const { thelib::curl::easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { thelib::curl::slist_free_all(l); }
};
// Closes the descriptor on each way out of the function; -1 means there is none.
struct FdCloser {
    int fd = -1;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// A resumed download appends to the file at the output name itself, so a
// link there is refused rather than written through.
std::string resume_link_refusal(const std::string& output_path) {
    return "Cannot resume a download into a symbolic link: " + output_path;
}

// Step 2 of a download: the resume offset, or the parent folders of a new file.
Result<uint64_t> prepare_output(const std::string& output_path, bool resume) {
    // lstat looks at the name itself, whereas the stat further down follows links.
    struct stat own{};
    if (resume && ::lstat(output_path.c_str(), &own) == 0 && S_ISLNK(own.st_mode))
        return fail(resume_link_refusal(output_path));
    const auto kind = file_path::path_kind(output_path);
    if (kind.exists) {
        // An existing target is not touched here; its replacement is opened only after a good
        // answer.
        if (!resume) return uint64_t{0};
        struct stat st{};
        if (::stat(output_path.c_str(), &st) != 0) return fail(system_text(errno));
        // This size becomes the first byte asked for: a file of 1500 bytes holds bytes 0 to 1499,
        // so the request starts at 1500.
        return static_cast<uint64_t>(st.st_size);
    }
    const fs::path parent = fs::path(output_path).parent_path();
    // A bare file name has no parent part, and there is then no folder to create.
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) {
            LOG_ERROR(kTarget, "Failed to create parent directory: {}", ec.message());
            return fail("Failed to create parent directory: " + ec.message());
        }
    }
    return uint64_t{0};
}

}  // namespace

std::string status_text(long code) {
    // Searched from front to back, so the order of the entries does not matter.
    static const std::pair<long, const char*> kPhrases[] = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {102, "Processing"},
        {103, "Early Hints"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {207, "Multi-Status"},
        {208, "Already Reported"},
        {226, "IM Used"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
    };
    for (const auto& [c, phrase] : kPhrases)
        if (c == code) return std::to_string(code) + " " + phrase;
    return std::to_string(code) + " <unknown status code>";
}

// The order of the steps matters: address and headers are checked before the disk is touched, and
// the offset and folders are settled before the file is opened.
Status download_file(const std::string& url, const std::string& output_path, bool resume, const Headers& headers,
                     const DownloadOptions& options) {
    LOG_INFO(kTarget, "Downloading file from {} to {}", url, output_path);
    const bool https = has_scheme(url, "https");
    if (!https && (options.https_only || !has_scheme(url, "http")))
        return fail(std::string(options.https_only ? "Only https addresses can be downloaded: "
                                                   : "Only http and https addresses can be downloaded: ") +
                    url);
    // Checked before the file is touched: a refused header changes nothing.
    std::unique_ptr<curl_slist, ListDeleter> header_list;
    for (const auto& [name, value] : headers) {
        TRY_STATUS(check_header(name, value));
        // "Name;" is libcurl's form for a header sent with an empty value.
        std::string line = name;
        line += value.empty() ? ";" : ": ";
        line += value;
        // Appending returns the head of the same list. Ownership is released first, since reset
        // would otherwise free the list it is about to hold.
        header_list.reset(thelib::curl::slist_append(header_list.release(), line.c_str()));
    }

    Transfer transfer;
    transfer.url = url;
    transfer.output_path = output_path;
    transfer.resume = resume;
    // Must come before the open below, which creates a missing file and needs its parent folder to
    // exist.
    transfer.offset = TRY(prepare_output(output_path, resume));

    FdCloser resume_file;
    if (resume) {
        LOG_DEBUG(kTarget, "file open");
        // O_NOFOLLOW covers a link that appears after the check in prepare_output; the open then
        // fails with ELOOP and gives the same message.
        resume_file.fd = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (resume_file.fd < 0 && errno == ELOOP) return fail(resume_link_refusal(output_path));
        if (resume_file.fd < 0) return fail(system_text(errno));
        LOG_DEBUG(kTarget, "file seek to start: {}", transfer.offset);
        // The file is not opened in append mode, so this position decides where the first appended
        // byte lands.
        if (::lseek(resume_file.fd, static_cast<off_t>(transfer.offset), SEEK_SET) < 0) return fail(system_text(errno));
        transfer.resume_fd = resume_file.fd;
        // An empty or new file asks for "bytes=0-", the whole content. A 206 is then appended from
        // byte 0, while a 200 goes through a replacement.
        std::string range = "Range: bytes=" + std::to_string(transfer.offset) + "-";
        header_list.reset(thelib::curl::slist_append(header_list.release(), range.c_str()));
    }

    // Declared after transfer and header_list, so the handle is cleaned up before the data it
    // points to.
    std::unique_ptr<CURL, CurlDeleter> curl(thelib::curl::easy_init());
    if (!curl) return fail("Cannot start the HTTP client");
    transfer.curl = curl.get();
    // Used for the first address and for redirects alike, so an https-only download cannot be led
    // on to http.
    const char* protocols = options.https_only ? "https" : "http,https";
    char error_text[CURL_ERROR_SIZE] = {};
    thelib::curl::easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    thelib::curl::easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, protocols);
    thelib::curl::easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    thelib::curl::easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    thelib::curl::easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 10L);
    thelib::curl::easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 makes libcurl check that the certificate names the host being contacted.
    thelib::curl::easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.ca_file.empty()) thelib::curl::easy_setopt(curl.get(), CURLOPT_CAINFO, options.ca_file.c_str());
    thelib::curl::easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, options.connect_timeout_seconds);
    thelib::curl::easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, options.low_speed_bytes);
    thelib::curl::easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, options.low_speed_seconds);
    // Keeps libcurl from using signals for its timeouts, which matters in a program with several
    // threads.
    thelib::curl::easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    thelib::curl::easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error_text);
    // libcurl keeps only the pointer, so the list has to live until the transfer is over.
    thelib::curl::easy_setopt(curl.get(), CURLOPT_HTTPHEADER, header_list.get());
    thelib::curl::easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, on_header);
    thelib::curl::easy_setopt(curl.get(), CURLOPT_HEADERDATA, &transfer);
    thelib::curl::easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, on_body);
    thelib::curl::easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);

    LOG_DEBUG(kTarget, "request send");
    const CURLcode rc = thelib::curl::easy_perform(curl.get());
    // An empty 200 still opens a replacement here, so the commit below leaves an empty file at the
    // target.
    if (rc == CURLE_OK && !transfer.decided) transfer.decide();  // an answer without a body
    // Comes before the check of rc: stopping in take_chunk makes libcurl report a write error,
    // even when the outcome is the success of a 416.
    if (transfer.outcome) return *transfer.outcome;
    if (transfer.write_error) return fail(*transfer.write_error);
    // A timeout counts as unreachable only if no body chunk had arrived; a stall halfway through
    // the body does not. The flag is left alone when one of the two returns above is taken.
    if (options.unreachable)
        *options.unreachable = rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY ||
                               rc == CURLE_COULDNT_CONNECT || (rc == CURLE_OPERATION_TIMEDOUT && !transfer.decided);
    // The buffer stays empty when libcurl has no details, and the general text for the code is
    // used instead.
    if (rc != CURLE_OK)
        return fail(*error_text ? std::string(error_text) : std::string(thelib::curl::easy_strerror(rc)));
    // Reached only after a complete transfer, so a body cut short never replaces the target.
    // Appended bytes, by contrast, are already in the file and remain there after a failure, where
    // a later resume can continue.
    if (transfer.pending) {
        if (auto ok = transfer.pending->commit(); !ok) return ok;
    }
    LOG_DEBUG(kTarget, "Downloaded file: {}", output_path);
    return {};
}

}  // namespace thelib::download
