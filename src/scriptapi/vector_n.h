#pragma once
// vectorN: a variable-length float vector for scripts. It refers either to
// its own growable `items` or, when `external` is set, to floats owned by
// someone else (vertex and texture fill callbacks hand scripts such views;
// they are meant to guarantee the bounds). Indices outside the vector are
// ignored (reads give 0) for own items as scripts have always relied on,
// and for external views too, so a careless script cannot write outside the
// caller's floats.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx9/d3dx9math.h"

namespace dp {

class Runtime;

struct VectorN {
    std::vector<float> items;
    float* external = nullptr;
    int32_t externalCount = 0;

    VectorN() = default;
    explicit VectorN(int32_t n) : items(n > 0 ? static_cast<std::size_t>(n) : 0, 0.0f) {}
    // A view of floats owned by the caller.
    static VectorN view(float* floats, int32_t count) {
        VectorN v;
        v.external = floats;
        v.externalCount = count;
        return v;
    }

    int32_t size() const { return external ? externalCount : static_cast<int32_t>(items.size()); }
    void set(int32_t i, float v);
    void push_back(float v);
    void setVector3(int32_t i, const D3DXVECTOR3& v) { set3(i, v.x, v.y, v.z); }
    void set3(int32_t i, float x, float y, float z);
    void set4(int32_t i, float x, float y, float z, float w);
    float get(int32_t i) const;
    void getVector3(int32_t i, D3DXVECTOR3& out) const;
    void copyN(int32_t from, int32_t to, int32_t n);

    // Fills items[0 .. size-1] from the whitespace-separated floats of a text
    // resource read through the database; stops at the first value that
    // cannot be read. A missing resource changes nothing; never resizes.
    void readFromFile(Runtime& rt, const std::string& name);
    // Writes every item with "%.8f " to the plain file of that name below the
    // working directory. See safeWriteTextFile for the names it accepts.
    void writeToFile(const std::string& name) const;

private:
    // The floats in use and their count, own or external.
    float* data() { return external ? external : items.data(); }
    const float* data() const { return external ? external : items.data(); }
    // The index range [first, first + count) lies inside the floats in use.
    bool rangeOk(int64_t first, int64_t count) const { return first >= 0 && first + count <= size(); }
};

} // namespace dp
