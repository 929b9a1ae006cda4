// Run proofs (kettle verify, a ranking server's input): whatever the bytes, the reader answers
// within them; what it accepts lies within the limits, and written out again is the same bytes
// (one proof, one encoding). The base64 line form reads back to what it was made from.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Services/RunProof.h"

namespace {

[[noreturn]] void broken() {
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    RunProof proof;
    std::string error;
    if (RunProof::decode(bytes, proof, error)) {
        if (proof.endFrame > RunProof::kMaxFrames || proof.events.size() > RunProof::kMaxEvents) broken();
        uint32_t previous = 0;
        for (const RunProof::Event& e : proof.events) {
            if (e.frame < previous || e.frame > proof.endFrame) broken();
            if (!std::isfinite(e.x) || !std::isfinite(e.y)) broken();
            previous = e.frame;
        }
        if (proof.encode() != bytes) broken();
    } else if (error.empty()) {
        broken();
    }
    std::string back;
    if (!RunProof::fromBase64(RunProof::toBase64(bytes), back) || back != bytes) {
        if (bytes.size() <= RunProof::kMaxBytes) broken();
    }
    // The text itself as a line of base64: refused or read, never past its end.
    RunProof::fromBase64(bytes, back);
    return 0;
}
