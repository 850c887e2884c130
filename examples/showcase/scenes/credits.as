// A line of text that rises into view and fades with the scene, and the same
// words turning on a ring twenty units ahead of the camera, drawn with the
// block-letter font the picture maker bakes.

texture credits;
font letters;

void init()
{
    credits = createTextureFromFile("credits.png");
    letters = createFontFromFile("credits_font");
}

void render(float t)
{
    float p = getSceneProgress();
    float alpha = clamp(min(p * 5.0f, (1.0f - p) * 4.0f), 0.0f, 1.0f);
    float aspect = intToFloat(getScreenWidth()) / intToFloat(getScreenHeight());
    setSamplerState(0, 1);
    blendOp_additiveBlendingFactor(alpha);
    credits.renderScaledOverlay(0.0f, 0.36f - 0.04f * p, 0.6f, 0.6f * aspect / 4.0f);

    textureOp_null();
    blendOp_additiveBlendingFactor(alpha * 0.8f);
    drawOp_enableZ(0);
    drawOp_noCull();
    vector3 ahead = getCameraTarget() - getCameraPos();
    ahead.normalize();
    letters.drawStringCircle(getCameraPos() + ahead * 20.0f, 0.8f, 6.5f, -t * 0.4f,
                             "made with our own tools * made with our own tools * ");
}
