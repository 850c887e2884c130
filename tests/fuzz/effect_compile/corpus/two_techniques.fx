
float4x4 WorldViewProjection : WORLDVIEWPROJECTION;
row_major float4x4 rowMatrix;
float4 tint = {1, 0.5, 0.25, 1};
float time;
int steps = 2;
texture tex;
sampler2D smp = sampler_state { Texture = <tex>; MinFilter = Point; AddressU = Clamp; };
struct VSOut { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VSOut vs(float4 p : POSITION, float4 c : COLOR0, float2 uv : TEXCOORD0) {
    VSOut o;
    o.pos = mul(mul(p, WorldViewProjection), rowMatrix);
    o.col = c * tint;
    o.uv = uv;
    return o;
}
float4 ps(float4 c : COLOR0, float2 uv : TEXCOORD0, uniform float k) : COLOR0 {
    return c * tex2D(smp, uv) * time * k * steps + noise(uv);
}
float4 unnamed(float4 : POSITION) : POSITION { return 0; }
technique main {
    pass p0 { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(2); CullMode = None; }
    pass p1 { AlphaBlendEnable = true; SrcBlend = One; DestBlend = One; PixelShader = compile ps_2_0 ps(1); }
}
technique other { pass { VertexShader = compile vs_2_0 unnamed(); ZEnable = false; } }
