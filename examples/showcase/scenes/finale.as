// Fades the picture to black, then ends the demo.

texture black;
extern float endAt = 26.0f;

void init()
{
    // A fill without a function writes all-zero texels: black.
    black = createTexture(4, 4);
    black.fill("", "");
}

void end()
{
    logPrint("finale end");
}

void render(float t)
{
    float alpha = clamp((t - getSceneStart()) / (endAt - getSceneStart()), 0.0f, 1.0f);
    blendOp_blend(alpha);
    textureOp_null();
    black.renderScaledOverlay(0.0f, 0.0f, 2.0f, 2.0f);
    if (t >= endAt)
    {
        logPrint1f("the end at", t);
        endDemo();
    }
}
