#include "app/startup.hpp"

int main() {
    app::start_backend();
    app::store_app_version();
    return 0;
}
