#pragma once
#include <functional>
#include <string>

namespace shell {

// Settles one call of the page. `ok`: resolve with `payload` (a JSON text);
// else reject with `payload` as the error's text. May be called from any
// thread; the answer is handed to the GTK main context.
using Responder = std::function<void(bool ok, std::string payload)>;

}  // namespace shell
