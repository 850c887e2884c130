// The title flies in from the front ("logo_zoom" curve), glows with a pulse
// whose speed is a scene parameter, and fades away ("logo_fade"). A chime
// rings as it arrives.

extern float pulse = 1.0f;

texture logo;

void init()
{
    logo = createTextureFromFile("logo.png");
}

void begin()
{
    logPrint1f("logo pulse", pulse);
    logPrint1f("logo zoom at begin", getCurveData("logo_zoom"));
    playSound("chime.wav");
}

void end()
{
    logPrint1f("logo ends, progress", getSceneProgress());
}

void render(float t)
{
    float zoom = getCurveData("logo_zoom");
    float alpha = getCurveData("logo_fade");
    float aspect = intToFloat(getScreenWidth()) / intToFloat(getScreenHeight());
    float width = 0.85f * zoom;
    float height = width * aspect / 4.0f;
    float glowPulse = 0.5f + 0.5f * sin(t * pulse * 6.2832f);

    setSamplerState(0, 1);
    blendOp_additiveBlendingFactor(alpha);
    logo.renderScaledOverlay(0.0f, -0.08f, width, height);
    blendOp_additiveBlendingFactor(alpha * 0.35f * glowPulse);
    logo.renderScaledOverlay(0.0f, -0.08f, width * 1.06f, height * 1.25f);
}
