// The tunnel's wall: a tileable violet marble with glowing veins, baked once
// at load time into a texture (a texture shader, run for every texel).
//
// This file ships loose beside the data set: texture shaders are read from
// the player's working directory, not from demo.dat.
//
// Colour: the marble. Alpha: how bright the veins are there, which the
// tunnel's second pass lights up.

// Noise that repeats every unit in x and y: four copies of the lattice, one
// per corner, blended by where in the tile the point lies.
float tileNoise(float2 p, float frequency, float layer)
{
    float2 q = p * frequency;
    float a = noise(float3(q, layer));
    float b = noise(float3(q - float2(frequency, 0), layer));
    float c = noise(float3(q - float2(0, frequency), layer));
    float d = noise(float3(q - float2(frequency, frequency), layer));
    return lerp(lerp(a, b, p.x), lerp(c, d, p.x), p.y);
}

// Four octaves, roughly -1 .. 1.
float turbulence(float2 p)
{
    return 0.55 * tileNoise(p, 4, 0.5) + 0.28 * tileNoise(p, 8, 3.5) + 0.14 * tileNoise(p, 16, 7.5) +
           0.07 * tileNoise(p, 32, 11.5);
}

float4 marble(float2 position : POSITION, float2 texelSize : PSIZE) : COLOR
{
    float n = turbulence(position);
    // Whole numbers of stripes across the tile, so it still repeats.
    float phase = 6.2831853 * (2 * position.x + position.y) + 7 * n;
    float vein = pow(1 - abs(sin(phase)), 10);
    float fine = pow(1 - abs(sin(3 * phase + 11 * n)), 24);

    const float3 violet = float3(0.06, 0.03, 0.22);
    const float3 magenta = float3(0.55, 0.12, 0.62);
    const float3 cyan = float3(0.25, 0.72, 1.00);
    float shade = saturate(0.5 + 1.4 * n);
    float3 colour = lerp(violet, magenta, smoothstep(0.2, 0.7, shade));
    colour = lerp(colour, cyan, smoothstep(0.6, 1.0, shade));
    colour += float3(0.85, 0.9, 1.0) * (0.75 * vein + 0.3 * fine);
    return float4(saturate(colour), saturate(vein + 0.5 * fine));
}
