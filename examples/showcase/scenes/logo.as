// The title flies in from the front ("logo_zoom" curve), glows with a pulse
// whose speed is a scene parameter, and fades away ("logo_fade"). A chime
// rings as it arrives. The whole picture then gets a glow: it is blurred into
// two screen-sized targets from the pool and laid over itself additively.

extern float pulse = 1.0f;

texture logo;
postProcess glow;
texture glowFirst;
texture glowSecond;

void init()
{
    logo = createTextureFromFile("logo.png");
    glow = createBlur(getScreenWidth(), getScreenHeight(), 1.0);
    glowFirst = getCommonRenderTarget(11, 0, getScreenWidth(), getScreenHeight());
    glowSecond = getCommonRenderTarget(12, 0, getScreenWidth(), getScreenHeight());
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

    glow.executePostProcess(glowFirst, glowSecond, 1.0f);
    blendOp_additiveBlendingFactor(alpha * 0.7f);
    glowFirst.renderOverlay(0, 0);
}
