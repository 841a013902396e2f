#pragma once
// Facts about the running system, read without starting a program.
#include <filesystem>
#include <string>

#include "base/error.hpp"

namespace platform {

struct KernelInfo {
    std::string name;     // "Linux"
    std::string release;  // "6.1.0-18-amd64"
    std::string machine;  // "x86_64"
};

// uname(2).
Result<KernelInfo> kernel_info();

// The distribution's PRETTY_NAME from os-release ("Debian GNU/Linux 12
// (bookworm)"); "" when there is none.
std::string os_pretty_name();

// True when the folder of DRM devices holds a render node ("renderD128"...),
// that is a GPU that programs can draw with; without one, GL drawing runs on
// a software rasterizer.
bool has_gpu_render_node(const std::filesystem::path& dri_folder = "/dev/dri");

}  // namespace platform
