/*
 * VectorN element access goes through data() and rangeOk. Out-of-range reads give 0 or leave the
 * output untouched, and out-of-range writes do nothing. push_back grows only owned storage, never
 * external storage. Files are read from a text resource as whitespace-separated floats into the
 * existing items and written back as "%.8f " text through the checked file writer.
 */
#include "scriptapi/vector_n.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/runtime.h"
#include "scriptapi/safe_file_write.h"
#include "scriptapi/text_resource.h"

namespace dp {

void VectorN::set(int32_t i, float v) {
    if (rangeOk(i, 1))
        data()[i] = v;
}

void VectorN::push_back(float v) {
    if (!external)
        items.push_back(v);
}

void VectorN::set3(int32_t i, float x, float y, float z) {
    // The index is widened to 64 bits before multiplying, so a large i cannot overflow. For
    // example i = 2 addresses floats 6 to 8.
    int64_t first = int64_t(i) * 3;
    if (!rangeOk(first, 3))
        return;
    float* d = data() + first;
    d[0] = x, d[1] = y, d[2] = z;
}

void VectorN::set4(int32_t i, float x, float y, float z, float w) {
    int64_t first = int64_t(i) * 4;
    if (!rangeOk(first, 4))
        return;
    float* d = data() + first;
    d[0] = x, d[1] = y, d[2] = z, d[3] = w;
}

float VectorN::get(int32_t i) const { return rangeOk(i, 1) ? data()[i] : 0.0f; }

void VectorN::getVector3(int32_t i, D3DXVECTOR3& out) const {
    int64_t first = int64_t(i) * 3;
    if (!rangeOk(first, 3))
        return;
    const float* d = data() + first;
    out = D3DXVECTOR3(d[0], d[1], d[2]);
}

void VectorN::copyN(int32_t from, int32_t to, int32_t n) {
    // Scripts are meant to keep from + n and to + n within size(); we make
    // sure of it so a careless one cannot write outside the floats.
    if (n <= 0 || !rangeOk(from, n) || !rangeOk(to, n))
        return;
    std::vector<float> temp(data() + from, data() + from + n); // overlapping ranges are safe
    std::memcpy(data() + to, temp.data(), temp.size() * sizeof(float));
}

void VectorN::readFromFile(Runtime& rt, const std::string& name) {
    std::string text;
    if (!dp::loadTextResource(rt, name, text))
        return;
    const char* p = text.c_str();
    // Only the existing items are filled, and the vector never grows. Parsing stops at the first
    // text that is not a number, so the remaining items keep their values.
    for (float& item : items) {
        char* end = nullptr;
        float v = std::strtof(p, &end);
        if (end == p)
            break;
        item = v;
        p = end;
    }
}

void VectorN::writeToFile(const std::string& name) const {
    std::string content;
    char buf[64];
    for (float v : items) {
        // Each value is followed by a space, for example 1.5 becomes "1.50000000 ". A negative
        // snprintf result appends nothing.
        int len = std::snprintf(buf, sizeof buf, "%.8f ", double(v));
        content.append(buf, static_cast<std::size_t>(len > 0 ? len : 0));
    }
    safeWriteTextFile(name, content, "vectorN::writeToFile");
}

} // namespace dp
