#pragma once
// The one HTTP download: a GET of one address streamed chunk by chunk into one
// file, with optional extra request headers and an optional resume (Range) of a
// partial file.
#include <string>
#include <unordered_map>

#include "base/error.hpp"

namespace thelib::download {

using Headers = std::unordered_map<std::string, std::string>;

struct DownloadOptions {
    bool https_only = false;  // refuse http:// (also on redirects)
    std::string ca_file;      // extra trusted certificates (PEM); empty: the system's
    long connect_timeout_seconds = 30;
    // The transfer is aborted when fewer than low_speed_bytes arrive per second
    // for low_speed_seconds: no call waits for ever on a server that stalls.
    long low_speed_seconds = 60;
    long low_speed_bytes = 1;
    // When given, set to whether a failure came from reaching the server at
    // all (name not resolved, no connection), as against what it answered.
    bool* unreachable = nullptr;
};

// Downloads `url` into `output_path`.
// - Only http and https addresses, redirects included.
// - Without resume the body goes into a temporary file beside the target,
//   which replaces the target only once the body is complete; a link at the
//   target is replaced, and the file it points to stays as it was.
// - With resume the request asks for "bytes=<size of the file>-": a 206 must
//   start exactly there (Content-Range) and is appended; a 200 replaces the file
//   once complete; a 416 means the file is already complete. A link at the
//   target is refused before anything is sent.
// Any other status fails with "<code> <reason>. URL: <url>".
Status download_file(const std::string& url, const std::string& output_path, bool resume, const Headers& headers,
                     const DownloadOptions& options = {});

// "404 Not Found"; "599 <unknown status code>" for codes without a standard phrase.
std::string status_text(long code);

}  // namespace thelib::download
