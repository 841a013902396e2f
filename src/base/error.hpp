#pragma once
// Errors as values, the vocabulary below every other folder: every fallible
// operation answers Result<T>; the error carries the exact text the system shows.
#include <cstring>
#include <expected>
#include <string>
#include <utility>

namespace base {

struct Error {
    std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

// Void results read better as Status.
using Status = Result<void>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected(Error{std::move(message)});
}

// A failure carrying the system's text for an errno value.
inline std::unexpected<Error> fail_errno(int error) { return fail(::strerror(error)); }

}  // namespace base

// Used everywhere, so named without their namespace, as a base library's
// vocabulary types are.
using base::Error;
using base::fail;
using base::fail_errno;
using base::Result;
using base::Status;

// Unwraps a Result or returns its error from the enclosing function.
#define TRY(expr)                                                   \
    ({                                                              \
        auto _try_result = (expr);                                  \
        if (!_try_result)                                           \
            return std::unexpected(std::move(_try_result.error())); \
        std::move(*_try_result);                                    \
    })

// The same for Status (Result<void>), which has no value to unwrap.
#define TRY_STATUS(expr)                                            \
    do {                                                            \
        auto _try_status = (expr);                                  \
        if (!_try_status)                                           \
            return std::unexpected(std::move(_try_status.error())); \
    } while (0)
