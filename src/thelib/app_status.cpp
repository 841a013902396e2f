/*
 * Keeps one shared status string that stays usable during static destruction.
 */
#include "thelib/app_status.hpp"

namespace thelib {

PoisonMutex<std::string>& app_status() {
    static auto* status = new PoisonMutex<std::string>("unknown");
    return *status;
}

}  // namespace thelib
