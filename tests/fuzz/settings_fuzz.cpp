// A settings document as found on disk at start, then read, changed and saved.
#include <fstream>
#include <string>

#include "config/user_config.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once, before the first UserConfig is made, so the environment already points to the
    // temporary folder.
    static const std::filesystem::path file = [] {
        auto path = bwfuzz::private_data_home() / "Brambleway" / "settings" / "user" / "ui.json";
        // An ofstream creates no folders, so the parents must exist before the write.
        std::filesystem::create_directories(path.parent_path());
        return path;
    }();
    // The unnamed stream closes at the end of this statement, so load() finds the whole input.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    config::UserConfig document("user", "ui");
    if (!document.load()) return 0;
    (void)document.get(thelib::Json::array({"theme", "language"}));
    (void)thelib::to_pretty_json_text(document.get_all());
    (void)document.set(thelib::Json{{"theme", "dark"}});
    return 0;
}
