#pragma once
// Tileable Perlin noise for the script texture method noise(period, octaves).

#include <cstddef>
#include <cstdint>

namespace dp {

// Ken Perlin's improved noise (the 2002 reference) at (x, y, z), in double
// precision. Range about [-1, 1].
double improvedNoise(double x, double y, double z);

// The octave count a caller's float becomes: values below 1 act as 1, the
// rest are truncated. Absurd counts are capped where extra octaves no longer
// change a single byte (their weight 1 / 2^k is far below 1/255).
int noiseOctaves(float octaves);

// Sum over the octaves of the four-sample blend that makes the noise tile
// with period `period * 2^k` across a width x height texture, at texel (x, y).
// x and y may lie outside the texture (x == width continues column 0).
double tileableNoise(double period, int octaves, uint32_t width, uint32_t height, double x, double y);

// The grey byte written for a noise value v: t = (v + 1) / 2 clamped to
// [0, 1], then |t * 255| truncated.
uint8_t noiseByte(double v);

// Fills a width x height image of 32-bit texels (rows `pitch` bytes apart)
// with the grey noise byte repeated in all four bytes of every texel.
void fillTileableNoise(uint8_t* texels, size_t pitch, uint32_t width, uint32_t height, float period,
                       float octaves);

} // namespace dp
