#include "commands/structures.hpp"

namespace commands {

Json CommandResult::to_json() const {
    return Json{{"content", content}, {"message", message}, {"output_paths", output_paths}, {"status", status}};
}

}  // namespace commands
