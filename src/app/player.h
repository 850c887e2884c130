#pragma once
// The player: start-up (data source, splash, setup dialog, device, loading),
// the frame loop and the exit paths, with the exact messages and exit codes.
//
// The platform pieces come in through PlayerServices so that tests can run
// the whole program with a trace device, a scripted dialog and a fixed
// clock; playerServices() gives the real ones.

#include "app/frame_output.h"
#include "app/loading_screen.h"
#include "app/player_options.h"
#include "platform/os/rgba_image.h"
#include "platform/os/setup_dialog_model.h"

#include <functional>

namespace dp {
class Runtime;
}
class RZDatabase;

namespace dp {

class KeyState;
class ToolInput;
class ToolSession;

struct PlayerServices {
    // The Direct3D object for a run (headless or windowed); null when it
    // can't be made ("Failed to init Direct3D 9 device").
    std::function<IDirect3D9*(bool headless)> createDirect3D;
    // Runs the setup dialog on the model.
    std::function<DialogOutcome(SetupDialogModel&, const RgbaImage*)> runDialog;
    // Loads a loading-screen picture through the database.
    std::function<void(RZDatabase&, IDirect3DDevice9*, const std::string&, TextureHandle&)> loadTexture;
    // Reads the back buffer for screenshots and capture.
    BackBufferReader readBackBuffer;
    // The same read-back one frame behind, overlapping the next frame's
    // drawing; used for saved frames when set (else readBackBuffer).
    QueuedBackBufferReads queuedBackBufferReads;
    // Escape (null: the real keyboard, or none when headless).
    KeyState* keys = nullptr;
    // Called with the device once it exists (tests look at it).
    std::function<void(IDirect3DDevice9*)> deviceCreated;
    // Called after each frame is drawn (benchmarks time the frames).
    std::function<void(const FrameInfo&)> frameDrawn;
    // Maker mode's keys and pointer (null: SDL's window, or none when
    // headless); it also answers for Escape then.
    ToolInput* toolInput = nullptr;
    // Called once maker mode's session exists, before the first frame.
    std::function<void(ToolSession&)> toolStarted;
};

// The services of a real run: the OpenGL device, the ImGui dialog, the
// texture handler, SDL's keyboard.
PlayerServices playerServices();

// Plays the data set the options name and returns the exit code: 0 for a
// normal end or the dialog's "Exit", 1 after a start-up failure's message
// box, kPrebufferExitCode after a music that could not be pre-buffered.
// Every path goes through the same ordered teardown.
int runPlayer(const PlayerOptions& options, PlayerServices& services);

// --check: compiles every scriplet of the data set without a window and
// prints a report per scene; 1 when any fails (or the data set can't be
// read), else 0.
int checkDataSet(const PlayerOptions& options);

// The setup choices when the dialog is skipped: the defaults with the
// command line's overrides.
SetupOptions setupFromCommandLine(const PlayerOptions& options);

} // namespace dp
