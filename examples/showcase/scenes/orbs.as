// Rings of light chasing each other along the "orbit" path, which holds
// screen positions (x, y) and sizes (z). They swell on every kick drum
// (instrument 1 of the music) and settle again.

texture ring;
texture glow;
int ringCount = 6;

void init()
{
    ring = createTextureFromFile("ring.png");
    glow = createTextureFromFile("glow.png");
}

void begin()
{
    logPrint1v("orbit starts at", getPathData("orbit"));
    musicSyncChannel(1);
}

// 0 .. 1: how hard and how recently the kick drum sounded.
float kick()
{
    float since;
    float note;
    float volume;
    if (musicChannelGetinfo(1, since, note, volume) == 0)
        return 0.0f;
    return volume / 64.0f * clamp(1.0f - since * 4.0f, 0.0f, 1.0f);
}

void render(float t)
{
    float aspect = intToFloat(getScreenWidth()) / intToFloat(getScreenHeight());
    float progress = getSceneProgress();
    float fade = clamp(min(progress * 6.0f, (1.0f - progress) * 6.0f), 0.0f, 1.0f);
    float swell = 1.0f + 0.35f * kick();
    setSamplerState(0, 1);
    for (int i = 0; i < ringCount; i++)
    {
        float u = fract(t * 0.07f + intToFloat(i) / intToFloat(ringCount));
        vector3 p = getPathDataValue("orbit", u);
        float spin = 0.04f * sin(t * 2.0f + intToFloat(i)) + p.z * (swell - 1.0f);
        blendOp_additiveBlendingFactor(0.8f * fade);
        ring.renderScaledOverlay(p.x, p.y, p.z + spin, (p.z + spin) * aspect);
        blendOp_additiveBlendingFactor(0.5f * fade);
        glow.renderScaledOverlay(p.x, p.y, p.z * 0.6f * swell, p.z * 0.6f * swell * aspect);
    }
}
