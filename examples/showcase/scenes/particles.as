// A sorted particle fountain on a 2 x 2 atlas of sparks, trails behind three
// points circling it, 3D-line beams from the fountain's foot to the points,
// and screen lines joining a few projected stars; all round `anchor`, ahead
// of the flight camera.

texture sparks;
vectorN fountain;
vectorN cells;
trails tails;
line beam;
int count = 240;
vectorN stars;
int starCount = 6;
vector3 anchor = vector3(2.0f, 0.0f, 38.0f);

void init()
{
    sparks = createTextureFromFile("sparks.png");
    fountain = vectorN(count * 3);
    cells = vectorN(count);
    stars = vectorN(starCount * 3);
    for (int j = 0; j < starCount; j++)
    {
        float a = intToFloat(j) * 1.0472f;
        stars.set3(j * 3, anchor.x + cos(a) * 7.0f, anchor.y + 4.0f + sin(a * 2.0f), anchor.z + sin(a) * 7.0f);
    }
}

void render(float t)
{
    float local = t - getSceneStart();
    for (int i = 0; i < count; i++)
    {
        float age = fract(local * 0.4f + intToFloat(i) / intToFloat(count)) * 2.5f;
        float angle = intToFloat(i) * 2.3999f;
        float speed = 0.8f + 0.4f * fract(intToFloat(i) * 0.618f);
        fountain.set3(i * 3, anchor.x + cos(angle) * speed * age, anchor.y - 3.0f + 5.0f * age - 1.9f * age * age,
                     anchor.z + sin(angle) * speed * age);
        cells.set(i, intToFloat(i % 4));
    }
    setSamplerState(0, 1);
    sparks.setCurrent(0);
    textureOp_null();
    blendOp_additiveBlending();
    drawOp_enableZwrite(0);
    drawBillboardsSubTex(fountain, 4, cells, 0.22f, 1);

    vector3 head;
    for (int k = 0; k < 3; k++)
    {
        float a = local * 1.5f + intToFloat(k) * 2.0944f;
        head = anchor + vector3(cos(a) * 4.0f, 1.0f + sin(local * 3.0f + intToFloat(k)), sin(a) * 4.0f);
        tails.registerTimePosition(k, local, head);
        draw3DLine(head, anchor + vector3(0.0f, -3.0f, 0.0f), 0.04f);
    }
    tails.draw(0.18f, local, 32, 1.2f);

    for (int j = 0; j < starCount; j++)
    {
        vector3 a;
        vector3 b;
        stars.getVector3(j * 3, a);
        stars.getVector3(((j + 1) % starCount) * 3, b);
        beam.draw(a, b, color(0.5f, 0.8f, 1.0f, 1.0f), 2);
    }
    drawOp_enableZwrite(1);
}
