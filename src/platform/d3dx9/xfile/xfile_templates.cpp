/*
 * Sorts type spellings into primitive kinds and keeps the standard template declarations as text.
 * That text is parsed once into a shared static set, and every default-constructed TemplateSet
 * starts from a copy of that set. Declarations added later go into the copy's map, and the first
 * template stored under a name is the one that stays. find hands out pointers into the set's own
 * map; std::map nodes do not move on insert, so those pointers stay valid while the set lives.
 */
#include "platform/d3dx9/xfile/xfile_templates.h"

#include "platform/d3dx9/xfile/xfile_model.h"
#include "platform/d3dx9/xfile/xfile_reader.h"

#include <cstdlib>
#include <cstring>

namespace dp::xfile {

// The comparison is exact and case-sensitive, so "dword" or a template name such as "Vector" gives
// NotPrimitive, and callers then look the spelling up as a template.
PrimitiveKind primitiveKind(const std::string& type) {
    static const char* const integers[] = {"WORD", "DWORD", "CHAR", "UCHAR", "BYTE", "SWORD", "SDWORD", "ULONGLONG"};
    for (const char* t : integers)
        if (type == t)
            return PrimitiveKind::Integer;
    if (type == "FLOAT" || type == "DOUBLE")
        return PrimitiveKind::Float;
    if (type == "STRING" || type == "LPSTR" || type == "CSTRING" || type == "UNICODE")
        return PrimitiveKind::String;
    return PrimitiveKind::NotPrimitive;
}

// The text is a whole .x text file, starting with its "xof" header line, so standardSet can feed
// it to the same declaration reader that reads file bodies.
const char* standardTemplateText() {
    return R"(xof 0303txt 0032
template Header { WORD major; WORD minor; DWORD flags; }
template Vector { FLOAT x; FLOAT y; FLOAT z; }
template Coords2d { FLOAT u; FLOAT v; }
template Matrix4x4 { array FLOAT matrix[16]; }
template ColorRGBA { FLOAT red; FLOAT green; FLOAT blue; FLOAT alpha; }
template ColorRGB { FLOAT red; FLOAT green; FLOAT blue; }
template IndexedColor { DWORD index; ColorRGBA indexColor; }
template Boolean { DWORD truefalse; }
template Boolean2d { Boolean u; Boolean v; }
template MaterialWrap { Boolean u; Boolean v; }
template TextureFilename { STRING filename; }
template Material { ColorRGBA faceColor; FLOAT power; ColorRGB specularColor; ColorRGB emissiveColor; [...] }
template MeshFace { DWORD nFaceVertexIndices; array DWORD faceVertexIndices[nFaceVertexIndices]; }
template MeshFaceWraps { DWORD nFaceWrapValues; array Boolean2d faceWrapValues[nFaceWrapValues]; }
template MeshTextureCoords { DWORD nTextureCoords; array Coords2d textureCoords[nTextureCoords]; }
template MeshMaterialList { DWORD nMaterials; DWORD nFaceIndexes; array DWORD faceIndexes[nFaceIndexes]; [Material] }
template MeshNormals { DWORD nNormals; array Vector normals[nNormals]; DWORD nFaceNormals; array MeshFace faceNormals[nFaceNormals]; }
template MeshVertexColors { DWORD nVertexColors; array IndexedColor vertexColors[nVertexColors]; }
template Mesh { DWORD nVertices; array Vector vertices[nVertices]; DWORD nFaces; array MeshFace faces[nFaces]; [...] }
template FrameTransformMatrix { Matrix4x4 frameMatrix; }
template Frame { [...] }
template FloatKeys { DWORD nValues; array FLOAT values[nValues]; }
template TimedFloatKeys { DWORD time; FloatKeys tfkeys; }
template AnimationKey { DWORD keyType; DWORD nKeys; array TimedFloatKeys keys[nKeys]; }
template AnimationOptions { DWORD openclosed; DWORD positionquality; }
template Animation { [...] }
template AnimationSet { [Animation] }
template AnimTicksPerSecond { DWORD AnimTicksPerSecond; }
template XSkinMeshHeader { WORD nMaxSkinWeightsPerVertex; WORD nMaxSkinWeightsPerFace; WORD nBones; }
template VertexDuplicationIndices { DWORD nIndices; DWORD nOriginalVertices; array DWORD indices[nIndices]; }
template SkinWeights { STRING transformNodeName; DWORD nWeights; array DWORD vertexIndices[nWeights]; array FLOAT weights[nWeights]; Matrix4x4 matrixOffset; }
template VertexElement { DWORD Type; DWORD Method; DWORD Usage; DWORD UsageIndex; }
template DeclData { DWORD nElements; array VertexElement Elements[nElements]; DWORD nDWords; array DWORD data[nDWords]; }
template FVFData { DWORD dwFVF; DWORD nDWords; array DWORD data[nDWords]; }
template EffectInstance { STRING EffectFilename; [...] }
template EffectParamFloats { STRING ParamName; DWORD nFloats; array FLOAT Floats[nFloats]; }
template EffectParamString { STRING ParamName; STRING Value; }
template EffectParamDWord { STRING ParamName; DWORD Value; }
)";
}

namespace {

// A function-local static, so the lambda runs once on first use and later calls share the result.
const TemplateSet& standardSet() {
    // The built-in text is ours and parses.
    static const TemplateSet set = [] {
        // It starts from empty() rather than the default constructor, because the default
        // constructor copies standardSet() and would re-enter this initialization.
        TemplateSet s = TemplateSet::empty();
        const char* text = standardTemplateText();
        std::vector<Template> parsed;
        ReadError error;
        // A failed parse aborts the process rather than leaving a partial standard set behind.
        if (!readTemplateDeclarations(reinterpret_cast<const uint8_t*>(text), std::strlen(text), parsed, error))
            std::abort();
        // Templates are added in text order, so if a name were declared twice, the first
        // declaration would be kept.
        for (Template& t : parsed)
            s.add(std::move(t));
        return s;
    }();
    return set;
}

} // namespace

// Each set copies the map, so anything the reader later stores in the members' mutable fields
// belongs to this copy and not to the shared static set.
TemplateSet::TemplateSet() : templates_(standardSet().all()) {}

const Template* TemplateSet::find(const std::string& name) const {
    auto it = templates_.find(name);
    // Returns null for an unknown name. Otherwise it returns a pointer into this set's own map.
    return it == templates_.end() ? nullptr : &it->second;
}

// emplace inserts nothing when the key exists, so a built-in or earlier template is never
// replaced. The pair's key is copied from t.name before the template is moved into the second
// half.
void TemplateSet::add(Template t) { templates_.emplace(t.name, std::move(t)); }

} // namespace dp::xfile
