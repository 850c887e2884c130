// The backdrop: a nebula that breathes slowly, and a veil of clouds drifting
// over it with additive light. Fades in and out with the "fade" curve. It
// also starts the music, so music and picture begin together.

texture nebula;
texture clouds;

void init()
{
    setClearColor(color(0.0f, 0.0f, 0.0f, 1.0f));
    nebula = createTextureFromFile("nebula.jpg");
    clouds = createTextureFromFile("clouds.jpg");
    setSamplerState(0, 1);
    startMusic("showcase.xm");
}

void begin()
{
    logPrint1f("sky begins at", getSceneStart());
}

void render(float t)
{
    float fade = getCurveData("fade");
    float breathe = 1.08f + 0.04f * sin(t * 0.25f);

    blendOp_blend(fade);
    nebula.renderScaledOverlay(0.02f * sin(t * 0.05f), 0.0f, breathe, breathe);

    blendOp_additiveBlendingFactor(0.30f * fade);
    clouds.renderScaledOverlay(0.15f * sin(t * 0.11f), 0.08f * cos(t * 0.07f), 2.4f, 2.4f);
    blendOp_additiveBlendingFactor(0.20f * fade);
    clouds.renderScaledOverlay(-0.12f * cos(t * 0.09f), -0.1f * sin(t * 0.13f), 3.1f, 3.1f);
}
