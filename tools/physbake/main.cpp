// physbake SCENE -o NAME.baked: simulates a text scene of rigid bodies and
// writes the recording a scriplet plays back with loadBakedPhysics().
#include "bake_recording.h"
#include "bake_scene.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

int main(int argc, char** argv) {
    CLI::App app{"physbake: bakes a scene of rigid bodies into a .baked recording"};
    std::string input, output;
    app.add_option("scene", input, "scene file (statements: gravity, ground, duration, rate and one body a line)")
        ->required();
    app.add_option("-o", output, "recording to write, named after the scene that plays it: NAME.baked")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help exits 0; every usage error exits 2.
        return app.exit(e) == 0 ? 0 : 2;
    }

    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "physbake: cannot read %s\n", input.c_str());
        return 1;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    dp::physbake::BakeScene scene;
    std::string error;
    if (!dp::physbake::parseBakeScene(text, scene, error)) {
        std::fprintf(stderr, "physbake: %s: %s\n", input.c_str(), error.c_str());
        return 1;
    }
    std::string recording;
    if (!dp::physbake::bakeRecording(scene, recording, error)) {
        std::fprintf(stderr, "physbake: %s: %s\n", input.c_str(), error.c_str());
        return 1;
    }
    // Written under a temporary name and renamed, so a build never sees half a file.
    const std::string partial = output + ".partial";
    {
        std::ofstream out(partial, std::ios::binary);
        out << recording;
        out.close();
        if (!out) {
            std::remove(partial.c_str());
            std::fprintf(stderr, "physbake: cannot write %s\n", output.c_str());
            return 1;
        }
    }
    if (std::rename(partial.c_str(), output.c_str()) != 0) {
        std::remove(partial.c_str());
        std::fprintf(stderr, "physbake: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("physbake: %s, %zu bodies, %.0f keyframes each\n", output.c_str(), scene.bodies.size(),
                std::floor(scene.duration * scene.rate + 0.5) + 1);
    return 0;
}
