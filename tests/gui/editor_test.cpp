// The editor base, the file selector and frames that cannot open.
#include "gui_test_support.h"

#include "support/waiting.h"
#include "vst/audioeffectx.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace guitest;

namespace {

// Each call the effect makes to recordingHost is appended here as an (opcode, index) pair. Nothing
// clears it automatically, so tests clear it before the actions they check; otherwise calls from
// constructing the effect or from earlier tests would match.
std::vector<std::pair<VstInt32, VstInt32>> hostCalls; // opcode, index

// This is the host callback given to every TestEffect. It records each call and gives a non-zero
// answer only to opcode 1; every other opcode gets 0.
VstIntPtr recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float) {
    hostCalls.emplace_back(opcode, index);
    return opcode == 1 ? 2400 : 0; // the version query needs an answer
}

// A minimal effect with 1 program and 53 parameters, wired to recordingHost. processReplacing is
// empty because only the editor plumbing is exercised.
struct TestEffect : AudioEffectX {
    TestEffect() : AudioEffectX(recordingHost, 1, 53) {}
    void processReplacing(float**, float**, VstInt32) override {}
};

struct TestEditor : AEffGUIEditor {
    // ERect fields run top, left, bottom, right, so {0, 0, 336, 701} is 701 wide and 336 high.
    // That matches CRect(0, 0, 701, 336), which runs left, top, right, bottom.
    explicit TestEditor(AudioEffect* owner) : AEffGUIEditor(owner) { rect = {0, 0, 336, 701}; }
    // The base open runs first. The result is whether the new frame actually opened, so a frame
    // that fails to open is reported as a failed open.
    bool open(void* parent) override {
        AEffGUIEditor::open(parent);
        frame = new CFrame(CRect(0, 0, 701, 336), parent, this);
        return frame->isOpen();
    }
    // The frame is deleted before the base close and the pointer is nulled. Afterwards getFrame
    // returns nullptr, and a later idle has no frame to touch.
    void close() override {
        delete frame;
        frame = nullptr;
        AEffGUIEditor::close();
    }
};

// Linear scan for an exact (opcode, index) match among the recorded calls.
bool sawHostCall(VstInt32 opcode, VstInt32 index) {
    for (auto call : hostCalls)
        if (call == std::make_pair(opcode, index)) return true;
    return false;
}

} // namespace

// As a host sees it: the effect's record says it has a window once the editor
// is made, and the rectangle the host is handed to size that window is the
// size of the frame the editor then opens in it.
TEST(EditorBase, AttachesToItsEffectAndHandsOutItsRectangle) {
    TestEffect effect;
    AEffect* record = effect.getAeffect();
    // Before any editor is constructed, the effect's record does not advertise an editor.
    EXPECT_EQ(record->flags & effFlagsHasEditor, 0);
    // Constructing the editor is enough to register it with the effect; the test checks both
    // getEditor and the flag.
    auto* editor = new TestEditor(&effect); // the effect owns and deletes it
    EXPECT_EQ(effect.getEditor(), editor);
    EXPECT_NE(record->flags & effFlagsHasEditor, 0);
    ERect* rect = nullptr;
    // effEditGetRect stores a pointer to the editor's rectangle in rect and returns 1.
    ASSERT_EQ(record->dispatcher(record, effEditGetRect, 0, 0, &rect, 0.0f), 1);
    ASSERT_NE(rect, nullptr);
    ASSERT_EQ(record->dispatcher(record, effEditOpen, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(rect->right - rect->left, editor->getFrame()->getWidth());
    EXPECT_EQ(rect->bottom - rect->top, editor->getFrame()->getHeight());
    record->dispatcher(record, effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_FALSE(editor->getRect(nullptr));
}

TEST(EditorBase, ControlPressesReachTheHostAsEditGesturesWithTheControlsTag) {
    TestEffect effect;
    auto* editor = new TestEditor(&effect);
    ASSERT_TRUE(editor->open(nullptr));
    CFrame* frame = editor->getFrame();
    RecordingListener listener;
    // The knob with tag 7 covers (0,0)-(40,40). The kick button with tag 75 covers (50,0)-(90,20),
    // so the two never overlap.
    frame->addView(new CAnimKnob(CRect(0, 0, 40, 40), &listener, 7, 76, 40, nullptr));
    frame->addView(new CKickButton(CRect(50, 0, 90, 20), &listener, 75, 20, nullptr));
    hostCalls.clear();
    // A press at (20,20) lands on the knob. Opcode 43 marks the start of an edit and 44 its end,
    // each carrying the control's tag as index.
    frame->platformMouseDown(CPoint(20, 20), kLButton);
    EXPECT_TRUE(sawHostCall(43, 7));
    EXPECT_FALSE(sawHostCall(44, 7)) << "the edit lasts while the knob is dragged";
    frame->platformMouseUp(CPoint(20, 20), kLButton);
    EXPECT_TRUE(sawHostCall(44, 7));
    // (60,10) lies inside the button. click presses and releases, so both gestures appear. Tag 75
    // is beyond the effect's 53 parameters, yet it is still reported.
    click(frame, CPoint(60, 10));
    EXPECT_TRUE(sawHostCall(43, 75)) << "editor-only tags too";
    EXPECT_TRUE(sawHostCall(44, 75));

    hostCalls.clear();
    editor->doIdleStuff();
    EXPECT_TRUE(sawHostCall(3, 0)) << "the busy-idle hook asks the host for idle time";
    editor->close();
    EXPECT_EQ(editor->getFrame(), nullptr);
    // Runs after close has nulled the frame, so idle must cope without one.
    editor->idle(); // without a frame: nothing
}

// A host sets the knob mode through any instance, from any thread; it is one
// setting for the whole process, so every editor reads the last one set, and
// two threads setting it at once leave every editor on one of their values.
TEST(EditorBase, KnobModeIsOneSettingForTheWholeProcess) {
    TestEffect first, second;
    auto* a = new TestEditor(&first);
    auto* b = new TestEditor(&second);
    auto setThrough = [](TestEffect& effect, VstInt32 mode) {
        AEffect* record = effect.getAeffect();
        return record->dispatcher(record, effSetEditKnobMode, 0, mode, nullptr, 0.0f);
    };
    for (VstInt32 mode : {kLinearMode, kCircularMode, kLinearMode}) {
        // The mode is set through the second effect on another thread and joined before reading.
        // The editor of the first effect must still see the new value.
        std::jthread([&] { EXPECT_EQ(setThrough(second, mode), 1); }).join();
        EXPECT_EQ(a->getKnobMode(), mode);
        EXPECT_EQ(b->getKnobMode(), mode);
    }
    {
        // Two threads race 1000 writes each. Leaving the block destroys both jthreads, which joins
        // them, so the checks below run only after both finish.
        std::jthread linear([&] {
            for (int i = 0; i < 1000; ++i)
                setThrough(first, kLinearMode);
        });
        std::jthread circular([&] {
            for (int i = 0; i < 1000; ++i)
                setThrough(second, kCircularMode);
        });
    }
    EXPECT_EQ(a->getKnobMode(), b->getKnobMode());
    EXPECT_TRUE(a->getKnobMode() == kLinearMode || a->getKnobMode() == kCircularMode);
}

TEST(Frame, BadSizesAndParentsGiveAClosedFrameThatIgnoresEverything) {
    int notAWindow = 0;
    // Four cases: a negative width of -10; a width of 1L << 40, which is 1099511627776; an empty
    // 5,5,5,5 rectangle; and a parent that points at a plain int rather than a window.
    for (auto [rect, parent] :
         {std::pair{CRect(0, 0, -10, 40), static_cast<void*>(nullptr)},
          std::pair{CRect(0, 0, 1L << 40, 10), static_cast<void*>(nullptr)},
          std::pair{CRect(5, 5, 5, 5), static_cast<void*>(nullptr)},
          std::pair{CRect(0, 0, 100, 100), static_cast<void*>(&notAWindow)}}) {
        CFrame frame(rect, parent, nullptr);
        EXPECT_FALSE(frame.isOpen());
        RecordingListener listener;
        frame.addView(new COnOffButton(CRect(0, 0, 10, 10), &listener, 1, nullptr));
        // A click on the button inside the closed frame must deliver no value. idle and writePng
        // must also fail.
        click(&frame, CPoint(5, 5));
        EXPECT_TRUE(listener.values.empty());
        EXPECT_FALSE(frame.idle());
        EXPECT_FALSE(frame.writePng("/nonexistent/never.png"));
    }
}

TEST(Frame, WritesWhatItDrawsAsAPngFile) {
    // An offscreen frame of 30 by 20 with no parent window; the caller deletes it at the end.
    CFrame* frame = CFrame::createOffscreen(CRect(0, 0, 30, 20));
    frame->setBackgroundColor(kRedCColor);
    // The process id in the file name keeps concurrent test runs from writing the same file.
    const std::string path = ::testing::TempDir() + "frame_" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(frame->writePng(path.c_str()));
    // The PNG is read back with cairo to confirm that a valid image of the frame's exact size was
    // written.
    cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(read), 30);
    EXPECT_EQ(cairo_image_surface_get_height(read), 20);
    cairo_surface_destroy(read);
    std::remove(path.c_str());
    EXPECT_FALSE(frame->writePng("/nonexistent-folder/frame.png"));
    delete frame;
}

TEST(FileSelector, AsksTheDialogForOneFileAndReportsTheChoice) {
    CNewFileSelector::Request seen;
    // The dialog runner is replaced by a lambda that captures the request and returns two paths.
    CNewFileSelector::setDialogRunner([&](const CNewFileSelector::Request& request) {
        seen = request;
        return std::vector<std::string>{"/tmp/bass.preset", "/tmp/other.xml"};
    });
    CNewFileSelector* selector =
        CNewFileSelector::create(nullptr, CNewFileSelector::kSelectSaveFile);
    selector->setTitle("Export Preset");
    selector->setInitialDirectory("~/Desktop/");
    selector->setAllowMultiFileSelection(false);
    EXPECT_TRUE(selector->runModal());
    EXPECT_EQ(seen.style, CNewFileSelector::kSelectSaveFile);
    EXPECT_EQ(seen.title, "Export Preset");
    EXPECT_EQ(seen.initialDirectory, "~/Desktop/");
    // Multi-selection is off, so only the first of the two returned paths is kept.
    ASSERT_EQ(selector->getNumSelectedFiles(), 1) << "one file only";
    EXPECT_STREQ(selector->getSelectedFile(0), "/tmp/bass.preset");
    // Index 1 is past the single entry and -1 is negative; both give nullptr.
    EXPECT_EQ(selector->getSelectedFile(1), nullptr);
    EXPECT_EQ(selector->getSelectedFile(-1), nullptr);

    // An empty result stands for a cancelled dialog. runModal then returns false and the earlier
    // choice is dropped, leaving zero files.
    CNewFileSelector::setDialogRunner([](const CNewFileSelector::Request&) {
        return std::vector<std::string>{}; // cancelled
    });
    EXPECT_FALSE(selector->runModal());
    EXPECT_EQ(selector->getNumSelectedFiles(), 0);
    selector->forget();
    // The default runner is restored so this lambda does not affect the PATH-based tests below.
    CNewFileSelector::setDialogRunner(nullptr);
}

TEST(FileSelector, TheSaveDialogAsksBeforeReplacingAFile) {
    // A stand-in zenity that keeps its arguments and answers a path.
    const std::string folder = ::testing::TempDir() + "zenity-" + std::to_string(getpid());
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // The script writes each argument on its own line into an arguments file beside itself, then
    // prints one path as the choice.
    std::ofstream(folder + "/zenity")
        << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"${0%/*}/arguments\"\n"
           "echo /tmp/bass.xml\n";
    ASSERT_EQ(::chmod((folder + "/zenity").c_str(), 0700), 0);
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    // PATH is reduced to this folder alone, so the script is the only zenity that can be found.
    setenv("PATH", folder.c_str(), 1);
    CNewFileSelector* selector =
        CNewFileSelector::create(nullptr, CNewFileSelector::kSelectSaveFile);
    EXPECT_TRUE(selector->runModal());
    selector->forget();
    setenv("PATH", saved.c_str(), 1);
    std::ifstream in(folder + "/arguments");
    const std::string arguments(std::istreambuf_iterator<char>(in), {});
    // The two flags must appear adjacent and in this order in the recorded arguments.
    EXPECT_NE(arguments.find("--save\n--confirm-overwrite\n"), std::string::npos) << arguments;
    std::filesystem::remove_all(folder);
}

TEST(FileSelector, ADialogThatNeverStopsPrintingIsEndedAndChoosesNothing) {
    const std::string folder = ::testing::TempDir() + "endless-" + std::to_string(getpid());
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    std::ofstream(folder + "/zenity")
        << "#!/bin/sh\necho $$ > \"${0%/*}/pid\"\nexec /usr/bin/yes /tmp/bass.xml\n";
    ASSERT_EQ(::chmod((folder + "/zenity").c_str(), 0700), 0);
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    setenv("PATH", folder.c_str(), 1);
    CNewFileSelector* selector = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectFile);
    // runModal runs on another thread so the test can stop waiting after kPatience.
    auto chosen = std::async(std::launch::async, [&] { return selector->runModal(); });
    if (chosen.wait_for(testing_support::kPatience) != std::future_status::ready) {
        ADD_FAILURE() << "the modal call waits for the dialog's end";
        std::ifstream pid(folder + "/pid");
        pid_t dialog = 0;
        // If the call is still blocked, the recorded process is killed so chosen.get() can return.
        if (pid >> dialog && dialog > 0) ::kill(dialog, SIGKILL);
    }
    // Whether the selector ended the dialog itself or it was killed, nothing may be chosen.
    EXPECT_FALSE(chosen.get());
    EXPECT_EQ(selector->getNumSelectedFiles(), 0);
    selector->forget();
    setenv("PATH", saved.c_str(), 1);
    std::filesystem::remove_all(folder);
}

TEST(FileSelector, WithoutADialogProgramNothingIsChosen) {
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    // PATH points at a folder that holds no dialog program.
    setenv("PATH", ::testing::TempDir().c_str(), 1);
    CNewFileSelector* selector = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectFile);
    // A title full of shell metacharacters must change nothing: runModal simply returns false with
    // no selection.
    selector->setTitle("Import Preset; rm -rf ~ $(true) 'x'");
    EXPECT_FALSE(selector->runModal());
    EXPECT_EQ(selector->getNumSelectedFiles(), 0);
    selector->forget();
    setenv("PATH", saved.c_str(), 1);
}
