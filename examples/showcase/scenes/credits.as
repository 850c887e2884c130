// A line of text that rises into view and fades with the scene.

texture credits;

void init()
{
    credits = createTextureFromFile("credits.png");
}

void render(float t)
{
    float p = getSceneProgress();
    float alpha = clamp(min(p * 5.0f, (1.0f - p) * 4.0f), 0.0f, 1.0f);
    float aspect = intToFloat(getScreenWidth()) / intToFloat(getScreenHeight());
    setSamplerState(0, 1);
    blendOp_additiveBlendingFactor(alpha);
    credits.renderScaledOverlay(0.0f, 0.36f - 0.04f * p, 0.6f, 0.6f * aspect / 4.0f);
}
