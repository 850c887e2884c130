#pragma once
// The default volume of the sample a module plays for an instrument and a
// note, read straight from the file's sample headers (the module library
// does not report it). MOD, S3M, XM and IT; every read is bounds-checked.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dp::audio {

class ModuleSampleVolumes {
public:
    // `type` is the module library's short format name ("mod", "s3m", "xm",
    // "it"); other types, and anything the reader can't find, give 64.
    ModuleSampleVolumes(const std::string& type, const unsigned char* data, size_t size);

    // Volume 0..64 for instrument (1 = first; sample number in sample-only
    // formats) and note (0 = C-0).
    int32_t volume(int32_t instrument, int32_t note) const;

private:
    struct Instrument {
        std::vector<uint8_t> keymap;  // note -> sample (index into `samples` + 1, 0 = none)
        std::vector<uint8_t> volumes; // XM: the instrument's own samples
    };
    void readMod(const unsigned char* data, size_t size);
    void readS3m(const unsigned char* data, size_t size);
    void readXm(const unsigned char* data, size_t size);
    void readIt(const unsigned char* data, size_t size);

    std::vector<uint8_t> sampleVolumes_; // MOD, S3M, IT: by sample number - 1
    std::vector<Instrument> instruments_; // XM, IT with instruments
    bool xm_ = false;
};

} // namespace dp::audio
