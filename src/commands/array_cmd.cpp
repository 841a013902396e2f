/*
 * Looks up one array element for a command, taking 0 as the first and -1 as the last. A missing
 * parameter, a wrong type or an index outside the array is a failure, not a null answer.
 */
#include "commands/array_cmd.hpp"

#include <cstdint>
#include <limits>

namespace commands {
namespace {

Result<int64_t> read_index(const Json& value) {
    if (value.is_number_unsigned()) {
        uint64_t index = value.get<uint64_t>();
        // Without this test a huge index would turn negative in the cast and count from the end.
        if (index > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return base::fail("`index` must be an integer");
        return static_cast<int64_t>(index);
    }
    if (value.is_number_integer()) return value.get<int64_t>();
    return base::fail("`index` must be an integer");
}

}  // namespace

Result<CommandResult> array_get(const CommandParams& params) {
    const Json* array = find_param(params, "array");
    if (!array) return base::fail("`array` is required");
    if (!array->is_array()) return base::fail("`array` must be an array");
    const Json* given = find_param(params, "index");
    if (!given) return base::fail("`index` is required");
    int64_t index = TRY(read_index(*given));
    // Compared as unsigned distances: no sum here can overflow.
    uint64_t length = array->size();
    uint64_t position;
    if (index >= 0) {
        position = static_cast<uint64_t>(index);
    } else {
        // Adding 1 before negating keeps the lowest int64_t from overflowing. For index -2 and
        // length 5, back is 1 + 1 = 2 and position is 3.
        uint64_t back = static_cast<uint64_t>(-(index + 1)) + 1;
        if (back > length) return base::fail("Index out of range");
        position = length - back;
    }
    // An empty array has length 0, so it refuses every index.
    if (position >= length) return base::fail("Index out of range");
    return CommandResult::ok().with_content((*array)[position]);
}

void register_array_commands(Router& router) { router.add("array.get", array_get); }

}  // namespace commands
