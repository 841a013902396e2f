#pragma once
// The content of a command's answer as JSON, whether the command built it as
// nodes or wrote it as text.
#include "commands/command_result.hpp"

namespace bwtest {

inline thelib::Json content_of(const commands::CommandResult& answer) {
    return answer.content_json ? thelib::parse_json(*answer.content_json).value() : answer.content;
}

}  // namespace bwtest
