#pragma once
// The data handler that turns .x bytes from the resource database into a
// mesh, with the options of the script function that asked.

#include "platform/d3d9/d3d9.h"
#include "resources/rz_data_handler.h"

#include <string>

class RZDataHandler_Mesh : public RZDataHandler {
public:
    explicit RZDataHandler_Mesh(IDirect3DDevice9* device) : device(device) {}

    IDirect3DDevice9* device;
    bool editable = false;       // system memory (0x110) instead of the default pool
    bool computeNormals = false; // recompute normals after loading
    bool tangents = false;       // clone to the 44-byte tangent layout
    bool binormals = false;      // clone to the 56-byte binormal layout
    uint32_t materialCount = 0;  // set by load
    std::string lastError;       // why load failed, for the caller's warning

    bool load(const void* data, int32_t size, void*& object, std::string& error) override;
    bool save(void*, int32_t, void*&, int32_t&, void*) override { return true; }
};
