#include "app/startup.hpp"

int main() {
    app::start_backend("WebKitGTK", "none");
    app::store_app_version();
    return 0;
}
