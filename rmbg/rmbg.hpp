#pragma once
// The background-removal model handle: one ONNX Runtime session of a
// segmentation model, with the model's inputs and outputs as read at load.
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "rmbg/ort_api.hpp"
#include "thelib/image/image.hpp"

namespace rmbg {

// One input or output of the model: its name and type.
struct ValueInfo {
    std::string name;
    int onnx_type = 0;          // 1: tensor
    int element_type = 0;       // of a tensor; 1: float32
    std::vector<int64_t> dims;  // of a tensor; -1 for a free dimension
};

// The threads a session runs the model on: every core this process may run
// on. One session serves the whole program and its removals take turns (see
// image_rmbg.hpp), so a run has all the cores and removals at once never add
// threads. Within a removal the compute pool (thelib/parallel.hpp) does the
// steps before and after the run, so the two pools take turns too.
unsigned run_threads();

class Rmbg {
public:
    // A session of the model file at `model_path`, on ONNX Runtime's default CPU
    // provider with run_threads() threads for the work inside each step of the
    // model and default options otherwise. Fails "File at `{}` does not exist" when
    // nothing is at the path, else with the runtime's own message.
    static Result<Rmbg> load(const std::string& model_path);

    // The picture with the model's mask as its alpha (see pipeline.hpp for the
    // steps). The session is only used; it stays usable after any failure.
    Result<thelib::image::Rgba8Image> remove_background(const thelib::image::DecodedImage& source) const;

    const std::vector<ValueInfo>& inputs() const { return inputs_; }
    const std::vector<ValueInfo>& outputs() const { return outputs_; }

    Rmbg(Rmbg&& other) noexcept;
    Rmbg& operator=(Rmbg&& other) noexcept;
    Rmbg(const Rmbg&) = delete;
    Rmbg& operator=(const Rmbg&) = delete;
    ~Rmbg();

private:
    Rmbg() = default;
    Result<thelib::image::Rgba8Image> remove_background_steps(const thelib::image::DecodedImage& source) const;
    // The model run: the mask bytes of the output plane, 1024 x 1024. Its
    // time is logged at debug level.
    Result<std::vector<uint8_t>> run_model(std::vector<float>& input) const;

    const ort::Api* api_ = nullptr;
    ort::OrtSession* session_ = nullptr;
    unsigned threads_ = 1;
    std::vector<ValueInfo> inputs_;
    std::vector<ValueInfo> outputs_;
};

}  // namespace rmbg
