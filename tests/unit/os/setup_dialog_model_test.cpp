/*
 * Tests the setup dialog's state model with no window. It covers the default mode list and
 * options, and how key presses move focus and change choices until Start, Exit or NoMode ends the
 * dialog. It also covers how command identifiers toggle options, and how a preset picks an
 * existing mode or adds one. Each case builds a fresh model, so no state carries over.
 */
#include "platform/os/setup_dialog_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using dp::DialogKey;
using dp::DialogOutcome;
using K = DialogKey;

TEST(SetupDialogModel, OpensWithTheDefaultChoices) {
    dp::SetupDialogModel model;
    // Eleven modes run from 320x200 to 1680x1050, and index 3 (800x600) is the starting size the
    // key cases below expect.
    EXPECT_EQ(model.modes().size(), 11u);
    EXPECT_EQ(model.modes().front().text, "320x200");
    EXPECT_EQ(model.modes().back().text, "1680x1050");
    EXPECT_EQ(model.selection(), 3);
    EXPECT_EQ(model.modes()[3].text, "800x600");
    const dp::SetupOptions& o = model.options();
    EXPECT_EQ(o.bitsPerPixel, 32);
    EXPECT_TRUE(o.fullScreen);
    EXPECT_TRUE(o.vSync);
    EXPECT_TRUE(o.pixelShaders);
    EXPECT_TRUE(o.fullDetail);
    // Focus starts on the mode list, so Up, Down, Home and End change the mode without a Tab
    // first.
    EXPECT_EQ(model.focus(), dp::DialogControl::VideoMode);
}

// Keyboard-only use: each row is a key sequence and what it leads to.
TEST(SetupDialogModel, KeySequences) {
    // The cases imply a ring of seven focus stops: mode list, 16 Bit, 32 Bit, Windowed, VSync,
    // Start Demo, Exit. Tab goes forward, so three Tabs reach Windowed and seven come back to the
    // list. Shift+Tab goes back, so one reaches Exit and three reach VSync.
    struct Case {
        const char* what;
        std::vector<DialogKey> keys;
        DialogOutcome outcome;
        int width, height, bits;
        bool fullScreen, vSync;
    } cases[] = {
        {"Enter at once starts with the defaults", {K::Enter}, DialogOutcome::Start, 800, 600, 32, true, true},
        {"Escape exits", {K::Escape}, DialogOutcome::Exit, 800, 600, 32, true, true},
        {"closing the window exits", {K::Close}, DialogOutcome::Exit, 800, 600, 32, true, true},
        {"Down picks the next mode", {K::Down, K::Enter}, DialogOutcome::Start, 1024, 768, 32, true, true},
        {"Up twice picks 320x240", {K::Up, K::Up, K::Enter}, DialogOutcome::Start, 320, 240, 32, true, true},
        {"Home and End", {K::End, K::Enter}, DialogOutcome::Start, 1680, 1050, 32, true, true},
        {"Up stops at the first mode", {K::Home, K::Up, K::Up, K::Enter}, DialogOutcome::Start, 320, 200, 32,
         true, true},
        {"16 Bit by Tab and Space", {K::Tab, K::Space, K::Enter}, DialogOutcome::Start, 800, 600, 16, true, true},
        {"arrows move inside the colour depth group",
         {K::Tab, K::Tab, K::Left, K::Enter}, DialogOutcome::Start, 800, 600, 16, true, true},
        {"Windowed ticked", {K::Tab, K::Tab, K::Tab, K::Space, K::Enter}, DialogOutcome::Start, 800, 600, 32, false,
         true},
        {"VSync unticked (Shift+Tab backwards)", {K::ShiftTab, K::ShiftTab, K::ShiftTab, K::Space, K::Enter},
         DialogOutcome::Start, 800, 600, 32, true, false},
        {"Space twice toggles back", {K::ShiftTab, K::ShiftTab, K::ShiftTab, K::Space, K::Space, K::Enter},
         DialogOutcome::Start, 800, 600, 32, true, true},
        {"Enter on Exit presses Exit", {K::ShiftTab, K::Enter}, DialogOutcome::Exit, 800, 600, 32, true, true},
        {"Space on Start Demo starts", {K::ShiftTab, K::ShiftTab, K::Space}, DialogOutcome::Start, 800, 600, 32,
         true, true},
        {"an arrow on a button moves the focus on", {K::ShiftTab, K::ShiftTab, K::Down, K::Space},
         DialogOutcome::Exit, 800, 600, 32, true, true},
        {"Tab wraps round to the mode list", {K::Tab, K::Tab, K::Tab, K::Tab, K::Tab, K::Tab, K::Tab, K::Down,
                                              K::Enter},
         DialogOutcome::Start, 1024, 768, 32, true, true},
    };
    for (const Case& c : cases) {
        dp::SetupDialogModel model;
        DialogOutcome outcome = DialogOutcome::Running;
        for (DialogKey key : c.keys) {
            // A closed dialog takes no more keys, so a case listing keys after its outcome is a
            // broken case.
            ASSERT_EQ(outcome, DialogOutcome::Running) << c.what << ": keys after the dialog closed";
            outcome = model.press(key);
        }
        EXPECT_EQ(outcome, c.outcome) << c.what;
        // Size, depth and flags are checked whatever the outcome, so the Exit cases also show the
        // defaults left unchanged.
        EXPECT_EQ(model.options().width, c.width) << c.what;
        EXPECT_EQ(model.options().height, c.height) << c.what;
        EXPECT_EQ(model.options().bitsPerPixel, c.bits) << c.what;
        EXPECT_EQ(model.options().fullScreen, c.fullScreen) << c.what;
        EXPECT_EQ(model.options().vSync, c.vSync) << c.what;
    }
}

TEST(SetupDialogModel, CommandsToggleAndChoose) {
    dp::SetupDialogModel model;
    model.command(dp::dialog_id::FullDetail);
    model.command(dp::dialog_id::PixelShaders);
    model.command(dp::dialog_id::Bits16);
    model.command(dp::dialog_id::Windowed);
    EXPECT_FALSE(model.options().fullDetail);
    EXPECT_FALSE(model.options().pixelShaders);
    EXPECT_EQ(model.options().bitsPerPixel, 16);
    EXPECT_FALSE(model.options().fullScreen);
    // Bits16 and Bits32 choose a depth directly, while Windowed toggles, so its second use
    // restores full screen.
    model.command(dp::dialog_id::Bits32);
    model.command(dp::dialog_id::Windowed);
    EXPECT_EQ(model.options().bitsPerPixel, 32);
    EXPECT_TRUE(model.options().fullScreen);
    // Unknown identifiers change nothing.
    EXPECT_EQ(model.command(4242), DialogOutcome::Running);
}

TEST(SetupDialogModel, StartWithoutSelectionCannotTranslate) {
    dp::SetupDialogModel model;
    // A selection of -1 means no mode, and both Start routes (command and Enter) then return
    // NoMode instead of Start.
    model.select(-1);
    EXPECT_EQ(model.command(dp::dialog_id::StartDemo), DialogOutcome::NoMode);
    model.select(99);  // out of range selects nothing as well
    EXPECT_EQ(model.selection(), -1);
    EXPECT_EQ(model.press(DialogKey::Enter), DialogOutcome::NoMode);
    // An arrow key on an empty selection picks the first entry.
    model.press(DialogKey::Down);
    // Down from no selection lands on index 0 rather than index 1.
    EXPECT_EQ(model.selection(), 0);
}

TEST(SetupDialogModel, PresetFromTheCommandLine) {
    dp::SetupOptions options;
    options.width = 1280;
    options.height = 720;
    options.fullScreen = false;
    options.vSync = false;
    dp::SetupDialogModel model;
    // 1280x720 is already in the table, so preset selects index 5 and adds nothing. The flags are
    // copied from the options too.
    model.preset(options);
    EXPECT_EQ(model.selection(), 5);
    EXPECT_EQ(model.modes().size(), 11u);
    EXPECT_FALSE(model.options().fullScreen);

    // A size outside the table becomes an extra entry after it.
    options.width = 333;
    options.height = 222;
    model.preset(options);
    // The added entry goes at index 11, is selected, and Enter starts with its size.
    ASSERT_EQ(model.modes().size(), 12u);
    EXPECT_EQ(model.selection(), 11);
    EXPECT_EQ(model.modes()[11].text, "333x222");
    EXPECT_EQ(model.press(DialogKey::Enter), DialogOutcome::Start);
    EXPECT_EQ(model.options().width, 333);

    // Presetting again replaces the extra entry instead of adding another.
    options.width = 640;
    options.height = 480;
    // 640x480 is in the table at index 2, so the added entry is dropped and the count returns to
    // 11.
    model.preset(options);
    EXPECT_EQ(model.modes().size(), 11u);
    EXPECT_EQ(model.selection(), 2);
}

} // namespace
