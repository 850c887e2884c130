// The showcase's tunnel, drawn as two passes over one full-screen quad (a
// scene's renderOverlayForVertexShader, whose texture is the wall on stage 0):
// pass "wall" maps the wall texture onto a tunnel that winds towards the
// screen's centre; pass "rings" adds rings of light running down it that
// catch the wall's veins, and a glow at the far end.

float Time = 0;       // seconds since the scene began
float Fade = 1;       // 0 .. 1: the scene fading in
float Aspect = 1.333; // screen width / height
float Pulse = 0;      // 0 .. 1: the kick drum

sampler2D Wall : register(s0) = sampler_state
{
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Wrap;
    AddressV = Wrap;
};

struct Quad
{
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
};

// The quad is already in clip space.
Quad passThrough(float4 position : POSITION, float2 uv : TEXCOORD0)
{
    Quad o;
    o.position = position;
    o.uv = uv;
    return o;
}

// A screen point in tunnel terms: x around the wall (the texture repeats
// twice around), y along it, z the distance from the tunnel's axis on the
// screen (small = far away).
float3 tunnel(float2 uv)
{
    float2 p = (uv - 0.5) * float2(2 * Aspect, 2);
    p -= 0.22 * float2(sin(Time * 0.55), cos(Time * 0.4)); // the far end wanders
    float r = max(length(p), 0.001);
    float depth = 0.45 / r;
    float around = atan2(p.y, p.x) / 6.2831853 * 2;
    float twist = 0.08 * depth * sin(Time * 0.35);
    return float3(around + twist + Time * 0.03, depth + Time * 0.55, r);
}

float4 wall(float2 uv : TEXCOORD0) : COLOR
{
    float3 t = tunnel(uv);
    float3 colour = tex2D(Wall, t.xy).rgb;
    float light = saturate(t.z * 1.3);
    colour *= 0.8 * light * light;
    colour += float3(0.10, 0.02, 0.16) * (1 - light); // violet haze far away
    return float4(colour, Fade);
}

float4 rings(float2 uv : TEXCOORD0) : COLOR
{
    float3 t = tunnel(uv);
    float ring = pow(saturate(cos(6.2831853 * (0.45 / t.z + Time * 0.9) * 1.5)), 60);
    float veins = tex2D(Wall, t.xy).a;
    float near = saturate(t.z * 1.2);
    float3 colour = float3(0.4, 0.85, 1.0) * ring * (1.0 + 2.0 * veins) * near * (0.7 + 0.6 * Pulse);
    colour += float3(0.75, 0.45, 1.0) * exp(-t.z * 5) * (0.9 + 0.3 * Pulse);
    return float4(colour * Fade, 1);
}

technique tunnel
{
    pass wall
    {
        VertexShader = compile vs_3_0 passThrough();
        PixelShader = compile ps_3_0 wall();
        ZEnable = false;
        ZWriteEnable = false;
        CullMode = None;
        AlphaTestEnable = false;
        FogEnable = false;
        StencilEnable = false;
        AlphaBlendEnable = true;
        BlendOp = Add;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
    }
    pass rings
    {
        VertexShader = compile vs_3_0 passThrough();
        PixelShader = compile ps_3_0 rings();
        SrcBlend = One;
        DestBlend = One;
    }
}
