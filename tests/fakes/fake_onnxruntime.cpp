// A stand-in for ONNX Runtime's library whose function table does not fit:
// the loader's self-test must refuse it before anything else is called.
// BW_FAKE_ORT_MODE picks the fault: "old" offers no API version above 18,
// "holes" leaves entries empty, anything else answers the status round trip wrongly.
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct ApiBase {
    const void* (*GetApi)(uint32_t version);
    const char* (*GetVersionString)();
};

bool mode_is(const char* name) {
    const char* mode = std::getenv("BW_FAKE_ORT_MODE");
    return mode && std::strcmp(mode, name) == 0;
}

// A status that remembers its code and text, told back truly only in "holes" mode.
struct Status {
    int code;
    char text[64];
};
Status the_status;
void* create_status(int code, const char* text) {
    the_status.code = code;
    std::strncpy(the_status.text, text, sizeof the_status.text - 1);
    return &the_status;
}
int get_error_code(const void* status) { return mode_is("holes") ? static_cast<const Status*>(status)->code : 5; }
const char* get_error_message(const void* status) {
    return mode_is("holes") ? static_cast<const Status*>(status)->text : "something else";
}
void nothing() {}

const void* table[400];

const void* get_api(uint32_t version) {
    if (mode_is("old") && version > 18) return nullptr;
    for (auto& entry : table) entry = reinterpret_cast<const void*>(&nothing);
    table[0] = reinterpret_cast<const void*>(&create_status);
    table[1] = reinterpret_cast<const void*>(&get_error_code);
    table[2] = reinterpret_cast<const void*>(&get_error_message);
    if (mode_is("holes")) table[194] = nullptr;
    return static_cast<const void*>(table);
}

const char* version_string() { return "0.0.1-fake"; }

const ApiBase base{get_api, version_string};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ApiBase* OrtGetApiBase() { return &base; }
