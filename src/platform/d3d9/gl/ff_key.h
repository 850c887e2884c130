#pragma once
// The state key of the fixed-function pipeline: everything that changes the
// generated GLSL and nothing that is only a uniform value. One program exists
// per distinct key. All fields are bytes so that the key has no padding and
// can be hashed and compared as memory.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

namespace dp::gl {

constexpr int kMaxStages = 8;
constexpr int kMaxLights = 8;

// Texture coordinate generation (the high word of D3DTSS_TEXCOORDINDEX).
enum class TexGen : uint8_t { None = 0, CameraSpaceNormal, CameraSpacePosition, CameraSpaceReflection, SphereMap };
enum class TexType : uint8_t { None = 0, Tex2D, Cube, Volume };
enum class LightKind : uint8_t { Off = 0, Point, Spot, Directional };
// How the fog factor is found.
enum class FogKind : uint8_t {
    None = 0,
    Vertex,          // computed per vertex from camera-space depth (or range) and interpolated
    FromSpecular,    // the vertex's specular alpha, as given (pre-transformed or fog modes NONE)
    Table,           // computed per pixel
};

struct FfStageKey {
    uint8_t colorOp, colorArg0, colorArg1, colorArg2;
    uint8_t alphaOp, alphaArg0, alphaArg1, alphaArg2;
    uint8_t resultTemp;   // D3DTSS_RESULTARG is D3DTA_TEMP
    uint8_t texType;      // TexType of the bound texture (None: samples white)
    uint8_t texSet;       // vertex texture coordinate set (0..7), 0xFF none in the vertex
    uint8_t texGen;       // TexGen
    uint8_t texCount;     // D3DTTFF_COUNTn (0 = transform disabled)
    uint8_t projected;    // D3DTTFF_PROJECTED
    uint8_t texSetSize;   // components of that set in the vertex (1..4)
    uint8_t pad;
};

struct FfKey {
    // Vertex input.
    uint8_t pretransformed;  // D3DFVF_XYZRHW
    uint8_t hasNormal, hasDiffuse, hasSpecular;
    uint8_t blendWeights;    // floats of blend weight in the vertex (after any index beta)
    uint8_t blendIndexed;    // D3DRS_INDEXEDVERTEXBLENDENABLE with UBYTE4 indices
    uint8_t blendMatrices;   // world matrices blended (1 = no blending)
    // Lighting.
    uint8_t lighting;
    uint8_t lightKinds[kMaxLights];
    uint8_t localViewer, normalizeNormals, colorVertex, specularEnable;
    uint8_t diffuseSource, ambientSource, specularSource, emissiveSource;
    // Fog.
    uint8_t fogKind;       // FogKind
    uint8_t fogMode;       // D3DFOG_LINEAR / EXP / EXP2 of the vertex or table mode
    uint8_t rangeFog;
    uint8_t tableFogZ;     // table fog by depth-buffer z (orthographic projection) rather than eye w
    // Rest of the pipeline.
    uint8_t clipPlane0;
    uint8_t alphaFunc;     // D3DCMP_*; 0 when alpha test is off
    uint8_t flatShade;
    uint8_t stageCount;    // stages up to the first disabled COLOROP
    uint8_t pointSprite;   // a point list under D3DRS_POINTSPRITEENABLE: every stage reads the point's coordinates
    uint8_t pointSizeIn;   // a point list whose vertices carry their size (D3DFVF_PSIZE)
    uint8_t pointScale;    // a point list of untransformed vertices under D3DRS_POINTSCALEENABLE
    FfStageKey stages[kMaxStages];

    bool operator==(const FfKey& o) const { return std::memcmp(this, &o, sizeof(FfKey)) == 0; }
};

static_assert(sizeof(FfStageKey) == 16, "stage key must be padding-free");

inline void clearKey(FfKey& key) { std::memset(&key, 0, sizeof key); }

struct FfKeyHash {
    size_t operator()(const FfKey& k) const {
        // Eight bytes at a time (the key is looked up at every state change
        // that touches it, a thousand times a frame in busy scenes).
        const auto* p = reinterpret_cast<const uint8_t*>(&k);
        uint64_t h = 1469598103934665603ull;
        size_t i = 0;
        for (; i + 8 <= sizeof k; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            h = (h ^ w) * 0x9E3779B97F4A7C15ull;
            h ^= h >> 29;
        }
        for (; i < sizeof k; ++i) h = (h ^ p[i]) * 1099511628211ull;
        return static_cast<size_t>(h);
    }
};

}  // namespace dp::gl
