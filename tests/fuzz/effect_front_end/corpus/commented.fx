/* Comments everywhere: the front end reads this without the preprocessor. */
float4x4 WorldViewProjection : WORLDVIEWPROJECTION; // the product
float3 lightDirection <string UIName = "light // direction"; float UIMax = 1.5e+2f;> = {0.3, -0.8, .5};
float4 tint : register(c5) = {1, 0.5h, 2., 0x10};
string label = "a /* not a comment */ b";
texture diffuseMap;
sampler2D smp = sampler_state { Texture = <diffuseMap>; /* inside */ MinFilter = Linear; };
float4 ps(float2 uv : TEXCOORD0, uniform float k) : COLOR0 { return tex2D(smp, uv) * k * 1e-3; }
technique Lit < string Name = "lit"; > {
    pass Base { PixelShader = compile ps_2_0 ps(0.75 /* k */); // state comment
        FogColor = 0xFF0000FF; }
}
