/*
 * Resolves the state and value names written in an effect file's pass and sampler blocks into
 * Direct3D 9 state descriptions and numbers. Two tables map state names to a StateInfo holding a
 * kind, a Direct3D identifier, the type of value the state takes and a flag. One table per value
 * type maps value names to their constants. findState searches the general table, then the sampler
 * table; findSamplerState serves names inside a sampler block; findEnumValue turns a value name
 * into its number for a given value type. Every search is a linear scan that compares names
 * ignoring ASCII case and returns the first match.
 */
#include "platform/d3dx9/fx_states.h"

#include <cctype>
#include <string>

namespace dp::fx {
namespace {

// Compares byte by byte after lowering letters, so "zenable" matches "ZEnable". The cast to
// unsigned char keeps bytes above 127 in the range tolower accepts. Lengths must agree, so a
// prefix such as "ZEnab" never matches.
bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// One row of a state table: the name as effect files write it and what it resolves to.
struct NamedState {
    const char* name;
    StateInfo info;
};

using K = StateKind;
using V = ValueType;

// Render states carry their D3DRS_ value as identifier and have the last flag false; stage,
// texture, sampler, light and world and texture transform rows set it, and findSamplerState clears
// it. Each row's value type selects the table lookupGroup searches when that type is passed in;
// SrcBlend, for example, is Blend, so SRCALPHA resolves through kBlend.
const NamedState kStates[] = {
    // render states
    {"ZEnable", {K::Render, D3DRS_ZENABLE, V::ZBuffer, false}},
    {"FillMode", {K::Render, D3DRS_FILLMODE, V::Fill, false}},
    {"ShadeMode", {K::Render, D3DRS_SHADEMODE, V::Shade, false}},
    {"ZWriteEnable", {K::Render, D3DRS_ZWRITEENABLE, V::Bool, false}},
    {"AlphaTestEnable", {K::Render, D3DRS_ALPHATESTENABLE, V::Bool, false}},
    {"LastPixel", {K::Render, D3DRS_LASTPIXEL, V::Bool, false}},
    {"SrcBlend", {K::Render, D3DRS_SRCBLEND, V::Blend, false}},
    {"DestBlend", {K::Render, D3DRS_DESTBLEND, V::Blend, false}},
    {"CullMode", {K::Render, D3DRS_CULLMODE, V::Cull, false}},
    {"ZFunc", {K::Render, D3DRS_ZFUNC, V::Cmp, false}},
    {"AlphaRef", {K::Render, D3DRS_ALPHAREF, V::Dword, false}},
    {"AlphaFunc", {K::Render, D3DRS_ALPHAFUNC, V::Cmp, false}},
    {"DitherEnable", {K::Render, D3DRS_DITHERENABLE, V::Bool, false}},
    {"AlphaBlendEnable", {K::Render, D3DRS_ALPHABLENDENABLE, V::Bool, false}},
    {"FogEnable", {K::Render, D3DRS_FOGENABLE, V::Bool, false}},
    {"SpecularEnable", {K::Render, D3DRS_SPECULARENABLE, V::Bool, false}},
    {"FogColor", {K::Render, D3DRS_FOGCOLOR, V::Color, false}},
    {"FogTableMode", {K::Render, D3DRS_FOGTABLEMODE, V::Fog, false}},
    {"FogStart", {K::Render, D3DRS_FOGSTART, V::Float, false}},
    {"FogEnd", {K::Render, D3DRS_FOGEND, V::Float, false}},
    {"FogDensity", {K::Render, D3DRS_FOGDENSITY, V::Float, false}},
    {"RangeFogEnable", {K::Render, D3DRS_RANGEFOGENABLE, V::Bool, false}},
    {"StencilEnable", {K::Render, D3DRS_STENCILENABLE, V::Bool, false}},
    {"StencilFail", {K::Render, D3DRS_STENCILFAIL, V::StencilOp, false}},
    {"StencilZFail", {K::Render, D3DRS_STENCILZFAIL, V::StencilOp, false}},
    {"StencilPass", {K::Render, D3DRS_STENCILPASS, V::StencilOp, false}},
    {"StencilFunc", {K::Render, D3DRS_STENCILFUNC, V::Cmp, false}},
    {"StencilRef", {K::Render, D3DRS_STENCILREF, V::Dword, false}},
    {"StencilMask", {K::Render, D3DRS_STENCILMASK, V::Dword, false}},
    {"StencilWriteMask", {K::Render, D3DRS_STENCILWRITEMASK, V::Dword, false}},
    {"TextureFactor", {K::Render, D3DRS_TEXTUREFACTOR, V::Color, false}},
    {"Wrap0", {K::Render, D3DRS_WRAP0, V::Dword, false}},
    {"Wrap1", {K::Render, D3DRS_WRAP1, V::Dword, false}},
    {"Wrap2", {K::Render, D3DRS_WRAP2, V::Dword, false}},
    {"Wrap3", {K::Render, D3DRS_WRAP3, V::Dword, false}},
    {"Wrap4", {K::Render, D3DRS_WRAP4, V::Dword, false}},
    {"Wrap5", {K::Render, D3DRS_WRAP5, V::Dword, false}},
    {"Wrap6", {K::Render, D3DRS_WRAP6, V::Dword, false}},
    {"Wrap7", {K::Render, D3DRS_WRAP7, V::Dword, false}},
    {"Clipping", {K::Render, D3DRS_CLIPPING, V::Bool, false}},
    {"Lighting", {K::Render, D3DRS_LIGHTING, V::Bool, false}},
    {"Ambient", {K::Render, D3DRS_AMBIENT, V::Color, false}},
    {"FogVertexMode", {K::Render, D3DRS_FOGVERTEXMODE, V::Fog, false}},
    {"ColorVertex", {K::Render, D3DRS_COLORVERTEX, V::Bool, false}},
    {"LocalViewer", {K::Render, D3DRS_LOCALVIEWER, V::Bool, false}},
    {"NormalizeNormals", {K::Render, D3DRS_NORMALIZENORMALS, V::Bool, false}},
    {"DiffuseMaterialSource", {K::Render, D3DRS_DIFFUSEMATERIALSOURCE, V::MaterialSource, false}},
    {"SpecularMaterialSource", {K::Render, D3DRS_SPECULARMATERIALSOURCE, V::MaterialSource, false}},
    {"AmbientMaterialSource", {K::Render, D3DRS_AMBIENTMATERIALSOURCE, V::MaterialSource, false}},
    {"EmissiveMaterialSource", {K::Render, D3DRS_EMISSIVEMATERIALSOURCE, V::MaterialSource, false}},
    {"VertexBlend", {K::Render, D3DRS_VERTEXBLEND, V::Dword, false}},
    {"ClipPlaneEnable", {K::Render, D3DRS_CLIPPLANEENABLE, V::Dword, false}},
    {"PointSize", {K::Render, D3DRS_POINTSIZE, V::Float, false}},
    {"PointSize_Min", {K::Render, D3DRS_POINTSIZE_MIN, V::Float, false}},
    {"PointSpriteEnable", {K::Render, D3DRS_POINTSPRITEENABLE, V::Bool, false}},
    {"PointScaleEnable", {K::Render, D3DRS_POINTSCALEENABLE, V::Bool, false}},
    {"PointScale_A", {K::Render, D3DRS_POINTSCALE_A, V::Float, false}},
    {"PointScale_B", {K::Render, D3DRS_POINTSCALE_B, V::Float, false}},
    {"PointScale_C", {K::Render, D3DRS_POINTSCALE_C, V::Float, false}},
    {"MultiSampleAntialias", {K::Render, D3DRS_MULTISAMPLEANTIALIAS, V::Bool, false}},
    {"MultiSampleMask", {K::Render, D3DRS_MULTISAMPLEMASK, V::Dword, false}},
    {"PatchEdgeStyle", {K::Render, D3DRS_PATCHEDGESTYLE, V::Dword, false}},
    {"DebugMonitorToken", {K::Render, D3DRS_DEBUGMONITORTOKEN, V::Dword, false}},
    {"PointSize_Max", {K::Render, D3DRS_POINTSIZE_MAX, V::Float, false}},
    {"IndexedVertexBlendEnable", {K::Render, D3DRS_INDEXEDVERTEXBLENDENABLE, V::Bool, false}},
    {"ColorWriteEnable", {K::Render, D3DRS_COLORWRITEENABLE, V::Dword, false}},
    {"TweenFactor", {K::Render, D3DRS_TWEENFACTOR, V::Float, false}},
    {"BlendOp", {K::Render, D3DRS_BLENDOP, V::BlendOp, false}},
    {"PositionDegree", {K::Render, D3DRS_POSITIONDEGREE, V::Dword, false}},
    {"NormalDegree", {K::Render, D3DRS_NORMALDEGREE, V::Dword, false}},
    {"ScissorTestEnable", {K::Render, D3DRS_SCISSORTESTENABLE, V::Bool, false}},
    {"SlopeScaleDepthBias", {K::Render, D3DRS_SLOPESCALEDEPTHBIAS, V::Float, false}},
    {"AntialiasedLineEnable", {K::Render, D3DRS_ANTIALIASEDLINEENABLE, V::Bool, false}},
    {"MinTessellationLevel", {K::Render, D3DRS_MINTESSELLATIONLEVEL, V::Float, false}},
    {"MaxTessellationLevel", {K::Render, D3DRS_MAXTESSELLATIONLEVEL, V::Float, false}},
    {"AdaptiveTess_X", {K::Render, D3DRS_ADAPTIVETESS_X, V::Float, false}},
    {"AdaptiveTess_Y", {K::Render, D3DRS_ADAPTIVETESS_Y, V::Float, false}},
    {"AdaptiveTess_Z", {K::Render, D3DRS_ADAPTIVETESS_Z, V::Float, false}},
    {"AdaptiveTess_W", {K::Render, D3DRS_ADAPTIVETESS_W, V::Float, false}},
    {"EnableAdaptiveTessellation", {K::Render, D3DRS_ENABLEADAPTIVETESSELLATION, V::Bool, false}},
    {"TwoSidedStencilMode", {K::Render, D3DRS_TWOSIDEDSTENCILMODE, V::Bool, false}},
    {"CCW_StencilFail", {K::Render, D3DRS_CCW_STENCILFAIL, V::StencilOp, false}},
    {"CCW_StencilZFail", {K::Render, D3DRS_CCW_STENCILZFAIL, V::StencilOp, false}},
    {"CCW_StencilPass", {K::Render, D3DRS_CCW_STENCILPASS, V::StencilOp, false}},
    {"CCW_StencilFunc", {K::Render, D3DRS_CCW_STENCILFUNC, V::Cmp, false}},
    {"ColorWriteEnable1", {K::Render, D3DRS_COLORWRITEENABLE1, V::Dword, false}},
    {"ColorWriteEnable2", {K::Render, D3DRS_COLORWRITEENABLE2, V::Dword, false}},
    {"ColorWriteEnable3", {K::Render, D3DRS_COLORWRITEENABLE3, V::Dword, false}},
    {"BlendFactor", {K::Render, D3DRS_BLENDFACTOR, V::Color, false}},
    {"SRGBWriteEnable", {K::Render, D3DRS_SRGBWRITEENABLE, V::Bool, false}},
    {"DepthBias", {K::Render, D3DRS_DEPTHBIAS, V::Float, false}},
    {"SeparateAlphaBlendEnable", {K::Render, D3DRS_SEPARATEALPHABLENDENABLE, V::Bool, false}},
    {"SrcBlendAlpha", {K::Render, D3DRS_SRCBLENDALPHA, V::Blend, false}},
    {"DestBlendAlpha", {K::Render, D3DRS_DESTBLENDALPHA, V::Blend, false}},
    {"BlendOpAlpha", {K::Render, D3DRS_BLENDOPALPHA, V::BlendOp, false}},
    // texture stage states
    {"ColorOp", {K::Stage, D3DTSS_COLOROP, V::TextureOp, true}},
    {"ColorArg0", {K::Stage, D3DTSS_COLORARG0, V::TextureArg, true}},
    {"ColorArg1", {K::Stage, D3DTSS_COLORARG1, V::TextureArg, true}},
    {"ColorArg2", {K::Stage, D3DTSS_COLORARG2, V::TextureArg, true}},
    {"AlphaOp", {K::Stage, D3DTSS_ALPHAOP, V::TextureOp, true}},
    {"AlphaArg0", {K::Stage, D3DTSS_ALPHAARG0, V::TextureArg, true}},
    {"AlphaArg1", {K::Stage, D3DTSS_ALPHAARG1, V::TextureArg, true}},
    {"AlphaArg2", {K::Stage, D3DTSS_ALPHAARG2, V::TextureArg, true}},
    {"ResultArg", {K::Stage, D3DTSS_RESULTARG, V::TextureArg, true}},
    {"BumpEnvMat00", {K::Stage, D3DTSS_BUMPENVMAT00, V::Float, true}},
    {"BumpEnvMat01", {K::Stage, D3DTSS_BUMPENVMAT01, V::Float, true}},
    {"BumpEnvMat10", {K::Stage, D3DTSS_BUMPENVMAT10, V::Float, true}},
    {"BumpEnvMat11", {K::Stage, D3DTSS_BUMPENVMAT11, V::Float, true}},
    {"BumpEnvLScale", {K::Stage, D3DTSS_BUMPENVLSCALE, V::Float, true}},
    {"BumpEnvLOffset", {K::Stage, D3DTSS_BUMPENVLOFFSET, V::Float, true}},
    {"TexCoordIndex", {K::Stage, D3DTSS_TEXCOORDINDEX, V::TexCoordIndex, true}},
    {"TextureTransformFlags", {K::Stage, D3DTSS_TEXTURETRANSFORMFLAGS, V::TransformFlags, true}},
    {"Constant", {K::Stage, D3DTSS_CONSTANT, V::Color, true}},
    // textures, samplers, shaders
    {"Texture", {K::Texture, 0, V::Object, true}},
    {"Sampler", {K::SamplerBind, 0, V::Object, true}},
    {"VertexShader", {K::VertexShader, 0, V::Object, false}},
    {"PixelShader", {K::PixelShader, 0, V::Object, false}},
    // transforms
    {"WorldTransform", {K::Transform, D3DTS_WORLD, V::Matrix, true}},
    {"ViewTransform", {K::Transform, D3DTS_VIEW, V::Matrix, false}},
    {"ProjectionTransform", {K::Transform, D3DTS_PROJECTION, V::Matrix, false}},
    {"TextureTransform", {K::Transform, D3DTS_TEXTURE0, V::Matrix, true}},
    // lights and material
    {"LightEnable", {K::LightEnable, 0, V::Bool, true}},
    {"LightType", {K::Light, kLightType, V::LightType, true}},
    {"LightDiffuse", {K::Light, kLightDiffuse, V::Vector, true}},
    {"LightSpecular", {K::Light, kLightSpecular, V::Vector, true}},
    {"LightAmbient", {K::Light, kLightAmbient, V::Vector, true}},
    {"LightPosition", {K::Light, kLightPosition, V::Vector, true}},
    {"LightDirection", {K::Light, kLightDirection, V::Vector, true}},
    {"LightRange", {K::Light, kLightRange, V::Float, true}},
    {"LightFalloff", {K::Light, kLightFalloff, V::Float, true}},
    {"LightAttenuation0", {K::Light, kLightAttenuation0, V::Float, true}},
    {"LightAttenuation1", {K::Light, kLightAttenuation1, V::Float, true}},
    {"LightAttenuation2", {K::Light, kLightAttenuation2, V::Float, true}},
    {"LightTheta", {K::Light, kLightTheta, V::Float, true}},
    {"LightPhi", {K::Light, kLightPhi, V::Float, true}},
    {"MaterialDiffuse", {K::Material, kMaterialDiffuse, V::Vector, false}},
    {"MaterialAmbient", {K::Material, kMaterialAmbient, V::Vector, false}},
    {"MaterialSpecular", {K::Material, kMaterialSpecular, V::Vector, false}},
    {"MaterialEmissive", {K::Material, kMaterialEmissive, V::Vector, false}},
    {"MaterialPower", {K::Material, kMaterialPower, V::Float, false}},
};

// Kept apart so findSamplerState can search them alone. findState reaches them after kStates has
// no match, so a sampler state named outside a sampler block still resolves, with its flag set.
const NamedState kSamplerStates[] = {
    {"AddressU", {K::Sampler, D3DSAMP_ADDRESSU, V::TexAddress, true}},
    {"AddressV", {K::Sampler, D3DSAMP_ADDRESSV, V::TexAddress, true}},
    {"AddressW", {K::Sampler, D3DSAMP_ADDRESSW, V::TexAddress, true}},
    {"BorderColor", {K::Sampler, D3DSAMP_BORDERCOLOR, V::Color, true}},
    {"MagFilter", {K::Sampler, D3DSAMP_MAGFILTER, V::TexFilter, true}},
    {"MinFilter", {K::Sampler, D3DSAMP_MINFILTER, V::TexFilter, true}},
    {"MipFilter", {K::Sampler, D3DSAMP_MIPFILTER, V::TexFilter, true}},
    {"MipMapLodBias", {K::Sampler, D3DSAMP_MIPMAPLODBIAS, V::Float, true}},
    {"MaxMipLevel", {K::Sampler, D3DSAMP_MAXMIPLEVEL, V::Dword, true}},
    {"MaxAnisotropy", {K::Sampler, D3DSAMP_MAXANISOTROPY, V::Dword, true}},
    {"SRGBTexture", {K::Sampler, D3DSAMP_SRGBTEXTURE, V::Bool, true}},
    {"ElementIndex", {K::Sampler, D3DSAMP_ELEMENTINDEX, V::Dword, true}},
    {"DMapOffset", {K::Sampler, D3DSAMP_DMAPOFFSET, V::Dword, true}},
};

// One value name and the constant it stands for.
struct NamedValue {
    const char* name;
    DWORD value;
};

// Builds a row from the bare suffix and the pasted full name: E(D3DBLEND_, ZERO) becomes {"ZERO",
// static_cast<DWORD>(D3DBLEND_ZERO)}, so effect files may write the suffix alone. The cast brings
// enumerators of the different Direct3D enum types into one DWORD column.
#define E(prefix, n) {#n, static_cast<DWORD>(prefix##n)}
// Values for SrcBlend, DestBlend and their alpha counterparts.
const NamedValue kBlend[] = {E(D3DBLEND_, ZERO), E(D3DBLEND_, ONE), E(D3DBLEND_, SRCCOLOR), E(D3DBLEND_, INVSRCCOLOR),
                             E(D3DBLEND_, SRCALPHA), E(D3DBLEND_, INVSRCALPHA), E(D3DBLEND_, DESTALPHA),
                             E(D3DBLEND_, INVDESTALPHA), E(D3DBLEND_, DESTCOLOR), E(D3DBLEND_, INVDESTCOLOR),
                             E(D3DBLEND_, SRCALPHASAT), E(D3DBLEND_, BOTHSRCALPHA), E(D3DBLEND_, BOTHINVSRCALPHA),
                             E(D3DBLEND_, BLENDFACTOR), E(D3DBLEND_, INVBLENDFACTOR)};
// Values for BlendOp and BlendOpAlpha.
const NamedValue kBlendOp[] = {E(D3DBLENDOP_, ADD), E(D3DBLENDOP_, SUBTRACT), E(D3DBLENDOP_, REVSUBTRACT),
                               E(D3DBLENDOP_, MIN), E(D3DBLENDOP_, MAX)};
// Comparison functions shared by ZFunc, AlphaFunc, StencilFunc and CCW_StencilFunc.
const NamedValue kCmp[] = {E(D3DCMP_, NEVER),    E(D3DCMP_, LESS),     E(D3DCMP_, EQUAL),        E(D3DCMP_, LESSEQUAL),
                           E(D3DCMP_, GREATER), E(D3DCMP_, NOTEQUAL), E(D3DCMP_, GREATEREQUAL), E(D3DCMP_, ALWAYS)};
// Values of CullMode; the two rows below serve FillMode and ShadeMode.
const NamedValue kCull[] = {E(D3DCULL_, NONE), E(D3DCULL_, CW), E(D3DCULL_, CCW)};
const NamedValue kFill[] = {E(D3DFILL_, POINT), E(D3DFILL_, WIREFRAME), E(D3DFILL_, SOLID)};
const NamedValue kShade[] = {E(D3DSHADE_, FLAT), E(D3DSHADE_, GOURAUD), E(D3DSHADE_, PHONG)};
// Operations shared by the one-sided and CCW stencil fail, depth-fail and pass states.
const NamedValue kStencilOp[] = {E(D3DSTENCILOP_, KEEP),    E(D3DSTENCILOP_, ZERO),    E(D3DSTENCILOP_, REPLACE),
                                 E(D3DSTENCILOP_, INCRSAT), E(D3DSTENCILOP_, DECRSAT), E(D3DSTENCILOP_, INVERT),
                                 E(D3DSTENCILOP_, INCR),    E(D3DSTENCILOP_, DECR)};
// Shared by FogTableMode and FogVertexMode.
const NamedValue kFog[] = {E(D3DFOG_, NONE), E(D3DFOG_, EXP), E(D3DFOG_, EXP2), E(D3DFOG_, LINEAR)};
const NamedValue kZBuffer[] = {E(D3DZB_, TRUE), E(D3DZB_, FALSE), E(D3DZB_, USEW)};
// Values of the four material source states.
const NamedValue kMaterialSource[] = {E(D3DMCS_, MATERIAL), E(D3DMCS_, COLOR1), E(D3DMCS_, COLOR2)};
// Values for ColorOp and AlphaOp. Names with an inner underscore, such as MODULATEALPHA_ADDCOLOR,
// still resolve from their full D3DTOP_ spelling because findEnumValue cuts only at the first
// underscore.
const NamedValue kTextureOp[] = {
    E(D3DTOP_, DISABLE),          E(D3DTOP_, SELECTARG1),         E(D3DTOP_, SELECTARG2),
    E(D3DTOP_, MODULATE),         E(D3DTOP_, MODULATE2X),         E(D3DTOP_, MODULATE4X),
    E(D3DTOP_, ADD),              E(D3DTOP_, ADDSIGNED),          E(D3DTOP_, ADDSIGNED2X),
    E(D3DTOP_, SUBTRACT),         E(D3DTOP_, ADDSMOOTH),          E(D3DTOP_, BLENDDIFFUSEALPHA),
    E(D3DTOP_, BLENDTEXTUREALPHA), E(D3DTOP_, BLENDFACTORALPHA),  E(D3DTOP_, BLENDTEXTUREALPHAPM),
    E(D3DTOP_, BLENDCURRENTALPHA), E(D3DTOP_, PREMODULATE),       E(D3DTOP_, MODULATEALPHA_ADDCOLOR),
    E(D3DTOP_, MODULATECOLOR_ADDALPHA), E(D3DTOP_, MODULATEINVALPHA_ADDCOLOR),
    E(D3DTOP_, MODULATEINVCOLOR_ADDALPHA), E(D3DTOP_, BUMPENVMAP), E(D3DTOP_, BUMPENVMAPLUMINANCE),
    E(D3DTOP_, DOTPRODUCT3),      E(D3DTOP_, MULTIPLYADD),        E(D3DTOP_, LERP)};
// Names for the ColorArg, AlphaArg and ResultArg states. Each name gives its single constant; this
// lookup does not combine names.
const NamedValue kTextureArg[] = {E(D3DTA_, DIFFUSE),  E(D3DTA_, CURRENT), E(D3DTA_, TEXTURE),
                                  E(D3DTA_, TFACTOR),  E(D3DTA_, SPECULAR), E(D3DTA_, TEMP),
                                  E(D3DTA_, CONSTANT), E(D3DTA_, COMPLEMENT), E(D3DTA_, ALPHAREPLICATE)};
// Filter names for MagFilter, MinFilter and MipFilter.
const NamedValue kTexFilter[] = {E(D3DTEXF_, NONE), E(D3DTEXF_, POINT), E(D3DTEXF_, LINEAR),
                                 E(D3DTEXF_, ANISOTROPIC), E(D3DTEXF_, PYRAMIDALQUAD), E(D3DTEXF_, GAUSSIANQUAD)};
// Address modes for AddressU, AddressV and AddressW.
const NamedValue kTexAddress[] = {E(D3DTADDRESS_, WRAP), E(D3DTADDRESS_, MIRROR), E(D3DTADDRESS_, CLAMP),
                                  E(D3DTADDRESS_, BORDER), E(D3DTADDRESS_, MIRRORONCE)};
// Values of TextureTransformFlags; each name maps to one constant.
const NamedValue kTransformFlags[] = {E(D3DTTFF_, DISABLE), E(D3DTTFF_, COUNT1), E(D3DTTFF_, COUNT2),
                                      E(D3DTTFF_, COUNT3), E(D3DTTFF_, COUNT4), E(D3DTTFF_, PROJECTED)};
// Written out rather than built with E; the names are the parts after D3DTSS_TCI_.
const NamedValue kTexCoordIndex[] = {{"PASSTHRU", D3DTSS_TCI_PASSTHRU},
                                     {"CAMERASPACENORMAL", D3DTSS_TCI_CAMERASPACENORMAL},
                                     {"CAMERASPACEPOSITION", D3DTSS_TCI_CAMERASPACEPOSITION},
                                     {"CAMERASPACEREFLECTIONVECTOR", D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR},
                                     {"SPHEREMAP", D3DTSS_TCI_SPHEREMAP}};
// Values of the per-light LightType state.
const NamedValue kLightType[] = {E(D3DLIGHT_, POINT), E(D3DLIGHT_, SPOT), E(D3DLIGHT_, DIRECTIONAL)};
#undef E

// N is deduced from the array reference, so one template serves every table. Returns the first row
// whose name matches, or nullopt.
template <size_t N> std::optional<DWORD> lookup(const NamedValue (&table)[N], std::string_view name) {
    for (const NamedValue& v : table)
        if (sameText(v.name, name))
            return v.value;
    return std::nullopt;
}

// Maps a value type to the table holding its names.
std::optional<DWORD> lookupGroup(ValueType type, std::string_view name) {
    switch (type) {
    case V::Blend: return lookup(kBlend, name);
    case V::BlendOp: return lookup(kBlendOp, name);
    case V::Cmp: return lookup(kCmp, name);
    case V::Cull: return lookup(kCull, name);
    case V::Fill: return lookup(kFill, name);
    case V::Shade: return lookup(kShade, name);
    case V::StencilOp: return lookup(kStencilOp, name);
    case V::Fog: return lookup(kFog, name);
    case V::ZBuffer: return lookup(kZBuffer, name);
    case V::MaterialSource: return lookup(kMaterialSource, name);
    case V::TextureOp: return lookup(kTextureOp, name);
    case V::TextureArg: return lookup(kTextureArg, name);
    case V::TexFilter: return lookup(kTexFilter, name);
    case V::TexAddress: return lookup(kTexAddress, name);
    case V::TransformFlags: return lookup(kTransformFlags, name);
    case V::TexCoordIndex: return lookup(kTexCoordIndex, name);
    case V::LightType: return lookup(kLightType, name);
    // Types without named values, such as Bool, Dword, Float, Color, Object, Matrix and Vector,
    // have no table here. Their TRUE and FALSE are handled in findEnumValue before this call.
    default: return std::nullopt;
    }
}

// The same scan as lookup, over a state table; the result is a copy of the row's StateInfo.
template <size_t N> std::optional<StateInfo> findIn(const NamedState (&table)[N], std::string_view name) {
    for (const NamedState& s : table)
        if (sameText(s.name, name))
            return s.info;
    return std::nullopt;
}

} // namespace

// Returns nullopt only when neither table has the name, as for a misspelling such as "ZEnabled".
std::optional<StateInfo> findState(std::string_view name) {
    if (auto s = findIn(kStates, name))
        return s;
    return findIn(kSamplerStates, name);
}

// For names inside a sampler block. Texture is answered here with its flag false, since kStates is
// not searched; sampler states come back with the flag cleared; render state names such as ZEnable
// give nullopt.
std::optional<StateInfo> findSamplerState(std::string_view name) {
    if (sameText(name, "Texture"))
        return StateInfo{K::Texture, 0, V::Object, false};
    // The optional holds a copy of the row, so clearing the flag leaves kSamplerStates unchanged.
    auto s = findIn(kSamplerStates, name);
    if (s)
        s->indexed = false;
    return s;
}

// TRUE and FALSE are tried first so they work for every type, including Bool and Dword states that
// have no table; "true" on AlphaBlendEnable gives 1.
std::optional<DWORD> findEnumValue(ValueType type, std::string_view name) {
    if (sameText(name, "TRUE"))
        return 1u;
    if (sameText(name, "FALSE"))
        return 0u;
    if (auto v = lookupGroup(type, name))
        return v;
    // Files may spell the Direct3D name in full ("D3DBLEND_SRCALPHA").
    if (name.size() > 3 && sameText(name.substr(0, 3), "D3D")) {
        const size_t underscore = name.find('_');
        if (underscore != std::string_view::npos)
            return lookupGroup(type, name.substr(underscore + 1));
    }
    // Reached for unknown names and for D3D-prefixed names that contain no underscore.
    return std::nullopt;
}

} // namespace dp::fx
