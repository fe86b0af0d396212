// Preset files: writing, reading by attribute name, and the answers to files
// that are not presets.
#include "source/effect.h"
#include "source/factory_programs.h"
#include "source/import_export.h"
#include "support/file_calls.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <grp.h>
#include <memory>
#include <random>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::FileCall;

// The whole message that importPreset and SetXMLPreset print to standard error when they refuse
// input. Captured output is compared against it exactly, so the trailing line feed must match too.
constexpr const char* kInvalid =
    "Quorvalinde Tarvex:: Invalid XML. Should be a <TarvexPreset> object.\n";

// Records the order of setParameter calls that reach the effect.
class RecordingEffect : public Effect {
public:
    RecordingEffect() : Effect(nullptr) {}
    // Every setParameter call that reaches the effect through the virtual interface, including
    // each one an import makes, is logged by index before the base class applies the value.
    void setParameter(VstInt32 index, float value) override {
        calls.push_back(index);
        Effect::setParameter(index, value);
    }
    // Indices in the order the calls arrived. A test clears the vector before the calls it checks,
    // so anything logged earlier does not count.
    std::vector<int> calls;
};

// Test cases run as parallel processes: each names its files after itself.
std::string tempPath(const std::string& name) {
    // The process id keeps two test processes from sharing a file in the common temporary folder.
    // For example, pid 4242 with the name import.xml gives TempDir()/tarvex-4242-import.xml.
    return ::testing::TempDir() + "/tarvex-" + std::to_string(getpid()) + "-" + name;
}

void writeFile(const std::string& path, const std::string& content) {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the next line reads it. Write errors are not checked.
    std::ofstream(path, std::ios::binary) << content;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty string rather than an error.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder of its own, so that a test sees every file an export leaves.
std::string freshFolder(const std::string& name) {
    // mkdtemp overwrites the six X characters in place, which is why it gets a writable copy
    // through data().
    std::string folder = tempPath(name + "-XXXXXX");
    // Returns an empty string when mkdtemp fails.
    return ::mkdtemp(folder.data()) != nullptr ? folder : std::string();
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    // directory_iterator never yields "." or "..", so an empty folder gives an empty list.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorting makes the comparison with a literal list independent of the order the file system
    // returns entries.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<float> values(Effect& effect) {
    // A snapshot of all parameters. Comparing two snapshots whole with == shows whether anything
    // changed.
    std::vector<float> v(kNumParams);
    for (int i = 0; i < kNumParams; ++i)
        v[i] = effect.getParameter(i);
    return v;
}

// Imports `content` as a file and returns what went to standard error.
std::string importText(Effect& effect, const std::string& content) {
    const std::string path = tempPath("import.xml");
    writeFile(path, content);
    ::testing::internal::CaptureStderr();
    // Capture starts only after the file is written, so only the import's own messages are
    // returned. The file is removed before the capture ends.
    importPreset(path.c_str(), &effect);
    std::remove(path.c_str());
    return ::testing::internal::GetCapturedStderr();
}

TEST(PresetFileTest, ExportThenImportRestoresEveryValue) {
    auto source = std::make_unique<Effect>(nullptr);
    auto target = std::make_unique<Effect>(nullptr);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < kNumParams; ++i)
        source->setParameter(i, unit(random));
    // Exact binary fractions and the range ends are set last, so the final three checks can demand
    // equality. The random values get a relative tolerance instead.
    source->setParameter(0, 0.5f);
    source->setParameter(1, 0.25f);
    source->setParameter(2, 1.0f);
    const std::string path = tempPath("roundtrip.xml");
    exportPreset(path.c_str(), source.get());
    importPreset(path.c_str(), target.get());
    std::remove(path.c_str());
    // The tolerance scales with the value: 0.8 may come back off by up to 4e-6, and a value of
    // exactly 0 must return exactly.
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_NEAR(target->getParameter(i), source->getParameter(i),
                    5e-6f * std::abs(source->getParameter(i)))
            << i;
    EXPECT_EQ(target->getParameter(0), 0.5f);
    EXPECT_EQ(target->getParameter(1), 0.25f);
    EXPECT_EQ(target->getParameter(2), 1.0f);
}

TEST(PresetFileTest, ExportedFileHasTheDeclarationOneElementAndLineFeeds) {
    auto effect = std::make_unique<Effect>(nullptr);
    // A tiny value shows that the file keeps the exponent form instead of rounding the value to
    // zero.
    effect->setParameter(16, 1.11759e-08f);
    const std::string path = tempPath("layout.xml");
    exportPreset(path.c_str(), effect.get());
    const std::string text = readFile(path);
    std::remove(path.c_str());
    // rfind with position 0 only tests whether the text starts with this prefix: it returns 0 on a
    // match and npos otherwise.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" ?>\n<TarvexPreset mode=\"0\" invertB_enable=\"0\" "
                         "crossover_frequency=\"0.5\" ",
                         0),
              0u);
    EXPECT_NE(text.find(" compressorB_amount=\"1.11759e-08\" "), std::string::npos);
    EXPECT_NE(text.find(" reverb_damping=\"0\" eq_enable=\"0\" eq_band1=\"0.5\" "),
              std::string::npos);
    // The last 17 characters are the opening tag's ">", the end tag with nothing between them, and
    // one line feed.
    EXPECT_EQ(text.substr(text.size() - 17), "></TarvexPreset>\n");
}

TEST(PresetFileTest, MissingAttributesCountAsHalf) {
    auto effect = std::make_unique<Effect>(nullptr);
    // Empty error output shows that a file giving only mode is still accepted.
    EXPECT_EQ(importText(*effect, "<TarvexPreset mode=\"1\"/>"), "");
    EXPECT_EQ(effect->getParameter(0), 1.0f);
    for (int i = 1; i < kNumParams; ++i)
        EXPECT_EQ(effect->getParameter(i), 0.5f) << i;
    // The values went into the current program too.
    effect->setProgram(4);
    // Leaving for program 4 and returning to 2 reads the values back from program 2's slot. This
    // holds only because that was the current program when the import ran.
    effect->setProgram(2);
    EXPECT_EQ(effect->getParameter(0), 1.0f);
    EXPECT_EQ(effect->getParameter(30), 0.5f);
}

TEST(PresetFileTest, AttributesApplyInFileOrderWhateverTheirOrderInTheFile) {
    RecordingEffect effect;
    // Drops anything the constructor may have logged, so only the import's calls are compared.
    effect.calls.clear();
    EXPECT_EQ(importText(effect, "<?xml version=\"1.0\" ?>\n<TarvexPreset master_volume=\"0.25\" "
                                 "unknown=\"0.9\" eq_enable=\"1\" mode=\"0.75\" cabinet=\"0\">"
                                 "<child mode=\"0\"/>text</TarvexPreset>\n"),
              "");
    // File order is the parameters' own order, except that invertB_enable
    // comes before crossover_frequency and eq_enable before the twelve bands.
    std::vector<int> expected;
    // Builds the expected order in three steps: all indices except the two switches, then
    // invertB_enable inserted just before crossover_frequency, then eq_enable just before
    // eq_band1.
    for (int i = 0; i < kNumParams; ++i)
        if (i != Param::invertB_enable && i != Param::eq_enable) expected.push_back(i);
    expected.insert(std::find(expected.begin(), expected.end(), Param::crossover_frequency),
                    Param::invertB_enable);
    expected.insert(std::find(expected.begin(), expected.end(), Param::eq_band1), Param::eq_enable);
    // The order ignores how the attributes are ordered in the text. The unknown attribute adds no
    // call. The child's mode="0" has no effect, since mode ends at 0.75.
    EXPECT_EQ(effect.calls, expected);
    // These checks tie names to indices: master_volume is 52, eq_enable 48, mode 0 and cabinet 51.
    // Index 7 is absent from the file and falls back to 0.5.
    EXPECT_EQ(effect.getParameter(52), 0.25f);
    EXPECT_EQ(effect.getParameter(48), 1.0f);
    EXPECT_EQ(effect.getParameter(0), 0.75f);
    EXPECT_EQ(effect.getParameter(51), 0.0f);
    EXPECT_EQ(effect.getParameter(7), 0.5f);

    // An exported file lists its values in the same order: parameter i set
    // to (i + 1) / 64 tells its place.
    for (int i = 0; i < kNumParams; ++i)
        effect.setParameter(i, static_cast<float>(i + 1) / 64.0f);
    const std::string path = tempPath("order.xml");
    exportPreset(path.c_str(), &effect);
    const std::string text = readFile(path);
    std::remove(path.c_str());
    std::vector<int> written;
    // Scans every =" after the element start, which skips the declaration's version attribute.
    // Each number maps back to an index: 0.25 gives lround(16) - 1 = 15.
    for (size_t at = text.find("=\"", text.find("<TarvexPreset")); at != std::string::npos;
         at = text.find("=\"", at + 1))
        written.push_back(static_cast<int>(std::lround(std::stod(text.substr(at + 2)) * 64.0)) - 1);
    EXPECT_EQ(written, expected);
}

TEST(PresetFileTest, ValuesOutsideTheRangeApplyUnchangedAndNonNumbersCountAsHalf) {
    auto effect = std::make_unique<Effect>(nullptr);
    // Values beyond 0..1 such as 2.5 and -1 are applied as written. Text, nan, inf, and numbers
    // outside float's range such as 8e115 and -1e39 count as half. A leading space before 0.125 is
    // accepted.
    importText(*effect, "<TarvexPreset mode=\"2.5\" gainA=\"-1\" gainB=\"abc\" bassA=\"nan\" "
                        "bassB=\"inf\" midsA=\" 0.125\" midsB=\"8e115\" trebleA=\"-1e39\"/>");
    EXPECT_EQ(effect->getParameter(0), 2.5f);
    EXPECT_EQ(effect->getParameter(7), -1.0f);
    EXPECT_EQ(effect->getParameter(18), 0.5f);
    EXPECT_EQ(effect->getParameter(9), 0.5f);
    EXPECT_EQ(effect->getParameter(20), 0.5f);
    EXPECT_EQ(effect->getParameter(10), 0.125f);
    EXPECT_EQ(effect->getParameter(21), 0.5f);
    EXPECT_EQ(effect->getParameter(12), 0.5f);
}

TEST(PresetFileTest, FilesThatAreNotPresetsChangeNothing) {
    auto effect = std::make_unique<Effect>(nullptr);
    const std::vector<float> before = values(*effect);
    std::string binary(3000, '\0');
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 7919) % 256);
    const std::string valid =
        "<?xml version=\"1.0\" ?>\n<TarvexPreset mode=\"1\" gainA=\"0.1\"></TarvexPreset>\n";
    // The cases are: empty, the element name in the wrong case, another element, a declaration
    // alone, plain text, a file cut in half, an unclosed element, and binary bytes.
    for (const std::string& content : std::vector<std::string>{
             "",
             "<tarvexpreset mode=\"1\"/>",
             "<OtherPreset mode=\"1\"></OtherPreset>",
             "<?xml version=\"1.0\" ?>\n",
             "just text",
             valid.substr(0, valid.size() / 2), // truncated
             "<TarvexPreset mode=\"1\"><TarvexPreset>",
             binary,
         }) {
        // Each case is refused with the one message.
        EXPECT_EQ(importText(*effect, content), kInvalid) << content.substr(0, 40);
        // Compared with the snapshot taken before the loop, so no refused file leaves even a
        // partial change behind.
        EXPECT_EQ(values(*effect), before);
    }
}

TEST(PresetFileTest, HugeFilesAreRefusedWithoutReadingThemWhole) {
    auto effect = std::make_unique<Effect>(nullptr);
    const std::vector<float> before = values(*effect);
    std::string huge = "<TarvexPreset mode=\"1\" x=\"";
    // 3u << 20 is 3,145,728 letters inside one attribute. The text is otherwise well formed, so
    // the refusal comes from its size alone.
    huge.append(3u << 20, 'a');
    huge += "\"/>";
    EXPECT_EQ(importText(*effect, huge), kInvalid);
    EXPECT_EQ(values(*effect), before);
}

TEST(PresetFileTest, AFifoIsRefusedAtOnceInsteadOfWaitingForAWriter) {
    auto effect = std::make_unique<Effect>(nullptr);
    const std::vector<float> before = values(*effect);
    const std::string path = tempPath("preset.fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // A writer with a valid preset: a reader that waits for it would apply it.
    std::thread writer([&] {
        // The reader may have closed its end before the write: no SIGPIPE.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        // pthread_sigmask blocks SIGPIPE for this thread only. A write to a pipe with no reader
        // then fails with EPIPE instead of ending the process.
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        // Opening a FIFO for writing blocks until some reader opens it. The writer therefore waits
        // here while the import runs.
        const int fd = ::open(path.c_str(), O_WRONLY);
        if (fd < 0) return;
        const std::string preset = "<TarvexPreset mode=\"1\" gainA=\"0.1\"/>";
        [[maybe_unused]] const ssize_t written = ::write(fd, preset.data(), preset.size());
        ::close(fd);
    });
    ::testing::internal::CaptureStderr();
    // The import must return without waiting for the writer. If it waited, it would read a valid
    // preset and change gainA.
    importPreset(path.c_str(), effect.get());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), kInvalid);
    EXPECT_EQ(values(*effect), before);
    // Let the writer finish: a reader of our own opens the other end.
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (reader >= 0) ::close(reader);
    std::remove(path.c_str());
}

TEST(PresetFileTest, UnreadableAndUnwritablePathsAreIgnoredSilently) {
    auto effect = std::make_unique<Effect>(nullptr);
    const std::vector<float> before = values(*effect);
    ::testing::internal::CaptureStderr();
    // The folder in this path does not exist, so import cannot open the file and export cannot
    // create one.
    importPreset("/nonexistent/dir/preset.xml", effect.get());
    EXPECT_FALSE(exportPreset("/nonexistent/dir/preset.xml", effect.get()));
    // Unlike a refused file's contents, a path that cannot be opened prints nothing at all.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(values(*effect), before);
}

TEST(PresetExportTest, OnlyARegularFileIsReplacedAndAFifoDoesNotWait) {
    auto effect = std::make_unique<Effect>(nullptr);
    const std::string folder = freshFolder("kinds");
    const std::string mine = "<TarvexPreset mode=\"1\"></TarvexPreset>\n";
    writeFile(folder + "/real.xml", mine);
    ASSERT_EQ(::symlink("real.xml", (folder + "/link.xml").c_str()), 0);
    ASSERT_EQ(::mkdir((folder + "/bank").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((folder + "/pipe.xml").c_str(), 0600), 0);
    // None of the five targets is a regular file: the folder itself, a subfolder with and without
    // a trailing slash, a link to a regular file, and a FIFO.
    for (const std::string& path : {folder + "/", folder + "/bank", folder + "/bank/",
                                    folder + "/link.xml", folder + "/pipe.xml"}) {
        // Runs each export on its own thread, so an export that blocks shows up as a timeout
        // instead of hanging the test.
        auto exported = std::async(std::launch::async,
                                   [&] { return exportPreset(path.c_str(), effect.get()); });
        if (exported.wait_for(testing_support::kPatience) != std::future_status::ready) {
            ADD_FAILURE() << path << ": the export waits for a reader";
            // Opening the FIFO for reading releases a blocked export, so the test still ends.
            const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
            exported.wait();
            ::close(reader);
        }
        EXPECT_FALSE(exported.get()) << path;
    }
    // The link still exists and the file it points to keeps its text. No temporary file stayed in
    // the folder.
    EXPECT_EQ(readFile(folder + "/real.xml"), mine);
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/link.xml"));
    EXPECT_TRUE(std::filesystem::is_fifo(folder + "/pipe.xml"));
    EXPECT_TRUE(std::filesystem::is_empty(folder + "/bank"));
    EXPECT_EQ(namesIn(folder),
              (std::vector<std::string>{"bank", "link.xml", "pipe.xml", "real.xml"}));
    std::filesystem::remove_all(folder);
}

TEST(PresetExportTest, APresetIsReplacedWholeOrNotAtAllAndKeepsItsPermissions) {
    auto effect = std::make_unique<Effect>(nullptr);
    const std::string folder = freshFolder("replace");
    const std::string path = folder + "/good.xml";
    const std::string good = "<TarvexPreset mode=\"1\"></TarvexPreset>\n";
    writeFile(path, good);
    // An unusual mode, 0604, so it cannot be confused with a mode that the umask would produce.
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    // A file size limit cuts writes short past 100 bytes as a full disk does,
    // root included; ignored, SIGXFSZ turns into the write's error.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // The soft limit only. Once SIGXFSZ is ignored, a write past 100 bytes fails with EFBIG. The
    // preset text is longer than that.
    small.rlim_cur = 100;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_FALSE(exportPreset(path.c_str(), effect.get()));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    // A failed export leaves the old text and no temporary file.
    EXPECT_EQ(readFile(path), good);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"good.xml"});

    // Replaced, a preset keeps its permissions; a new one gets the umask's.
    const mode_t mask = ::umask(027);
    EXPECT_TRUE(exportPreset(path.c_str(), effect.get()));
    EXPECT_TRUE(exportPreset((folder + "/new.xml").c_str(), effect.get()));
    ::umask(mask);
    // The replaced file keeps 0604 instead of the 0640 the umask would give.
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0604));
    EXPECT_EQ(std::filesystem::status(folder + "/new.xml").permissions(),
              std::filesystem::perms(0640));
    EXPECT_EQ(readFile(path), readFile(folder + "/new.xml"));
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"good.xml", "new.xml"}));
    std::filesystem::remove_all(folder);
}

TEST(PresetExportTest, LongNamesAndPathsThatCanBeCreatedAreWritten) {
    auto effect = std::make_unique<Effect>(nullptr);
    const std::string folder = freshFolder("long");
    // The longest file name, and a 4,087-byte path through nested folders
    // whose file name is short: the new file's own name must fit beside both.
    std::string deep = folder;
    // Nine bytes are kept for "/bass.xml", and 201-byte components are added while more than 201
    // bytes remain. With a 40-byte folder, 20 components leave 18 bytes.
    while (4087 - 9 - deep.size() > 201) {
        deep += '/' + std::string(200, 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    }
    // Completes the folder path to exactly 4078 bytes. In the example above, that is a slash and
    // 17 letters.
    deep += '/' + std::string(4087 - 9 - deep.size() - 1, 'e');
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    // 255 bytes is NAME_MAX on common Linux file systems, the longest single name.
    for (const std::string& path : {folder + '/' + std::string(255, 'n'), deep + "/bass.xml"}) {
        ASSERT_TRUE(path.size() == 4087 || path.size() == folder.size() + 256);
        EXPECT_TRUE(exportPreset(path.c_str(), effect.get())) << path.size();
        EXPECT_TRUE(readFile(path).ends_with("></TarvexPreset>\n")) << path.size();
    }
    EXPECT_EQ(namesIn(deep), std::vector<std::string>{"bass.xml"});
    std::filesystem::remove_all(folder);
}

TEST(PresetExportTest, AFolderLinkThatFlipsMidExportLeavesNoFileBehind) {
    auto effect = std::make_unique<Effect>(nullptr);
    const std::string folder = freshFolder("flip");
    ASSERT_EQ(::mkdir((folder + "/a").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((folder + "/b").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("a", (folder + "/link").c_str()), 0);
    // The link turns between the two folders, each turn one atomic rename.
    std::jthread flipper([&](std::stop_token stop) {
        const std::string next = folder + "/next";
        for (bool toB = true; !stop.stop_requested(); toB = !toB) {
            // Makes a new link named next and renames it over link, which swaps the target in one
            // step. If either call fails, the leftover next is removed.
            if (::symlink(toB ? "b" : "a", next.c_str()) != 0 ||
                ::rename(next.c_str(), (folder + "/link").c_str()) != 0)
                ::unlink(next.c_str());
        }
    });
    int written = 0;
    for (int i = 0; i < 300; ++i) {
        // A different gainA each round makes successive exports differ in content.
        effect->setParameter(Param::gainA, static_cast<float>(i) / 300.0f);
        // The bool result adds 0 or 1.
        written += exportPreset((folder + "/link/bass.xml").c_str(), effect.get());
    }
    flipper.request_stop();
    flipper.join();
    EXPECT_GT(written, 0);
    // Each folder holds at most the preset, and that one whole.
    for (const char* side : {"/a", "/b"}) {
        const std::vector<std::string> names = namesIn(folder + side);
        // A folder may stay empty if no export ever landed there.
        if (names.empty()) continue;
        EXPECT_EQ(names, std::vector<std::string>{"bass.xml"}) << side;
        const std::string text = readFile(folder + side + "/bass.xml");
        EXPECT_TRUE(text.starts_with("<?xml ") && text.ends_with("></TarvexPreset>\n")) << side;
    }
    std::filesystem::remove_all(folder);
}

TEST(PresetExportTest, AReadOnlyPresetIsReplacedOnlyWhereTheProcessMayWriteIt) {
    auto effect = std::make_unique<Effect>(nullptr);
    const std::string folder = freshFolder("readonly");
    const std::string path = folder + "/mine.xml";
    const std::string mine = "<TarvexPreset mode=\"1\"></TarvexPreset>\n";
    writeFile(path, mine);
    ASSERT_EQ(::chmod(path.c_str(), 0400), 0);
    constexpr uid_t kUser = 65534;
    constexpr gid_t kGroup = 4321;
    const bool root = ::geteuid() == 0;
    // The unprivileged user owns both the folder and the file, and the file gets a separate group.
    // The root export can then be checked to keep both.
    if (root) {
        ASSERT_EQ(::chown(folder.c_str(), kUser, kUser), 0);
        ASSERT_EQ(::chown(path.c_str(), kUser, kGroup), 0);
    }
    // Its unprivileged owner, who may write the folder, is refused: asked in
    // a child process that gives up root.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Groups are dropped first, then the gid, then the uid; after the uid is dropped, the
        // groups and gid could no longer be changed. Exit code 77 means the case cannot be tried
        // here.
        if (root && (::setgroups(0, nullptr) != 0 || ::setresgid(kUser, kUser, kUser) != 0 ||
                     ::setresuid(kUser, kUser, kUser) != 0))
            ::_exit(77);
        // Without root, the child keeps the test's own identity. If it cannot write the folder, it
        // reports 77.
        if (::access(folder.c_str(), W_OK | X_OK) != 0) ::_exit(77);
        ::_exit(exportPreset(path.c_str(), effect.get()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 1 means the export answered true, which is what this check forbids.
    EXPECT_NE(WEXITSTATUS(status), 1) << "the read-only preset was replaced";
    EXPECT_EQ(readFile(path), mine);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"mine.xml"});
    if (root) {
        // Root may write any file; the replacement keeps the old one's
        // owner, group and permissions.
        EXPECT_TRUE(exportPreset(path.c_str(), effect.get()));
        struct stat replaced {};
        EXPECT_EQ(::stat(path.c_str(), &replaced), 0);
        EXPECT_EQ(replaced.st_uid, kUser);
        EXPECT_EQ(replaced.st_gid, kGroup);
        // The mask keeps permission and special bits and drops the file-type bits.
        EXPECT_EQ(replaced.st_mode & 07777, 0400u);
        EXPECT_TRUE(readFile(path).ends_with("></TarvexPreset>\n"));
    }
    std::filesystem::remove_all(folder);
    // The skip comes after cleanup, so the folder is removed in either case.
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "cannot export as user " << kUser << " with a folder of its own";
}

// A private preset's replacement is never open to others, from its creation
// to the rename: one who opened it early would read the text written later.
TEST(PresetExportTest, APrivatePresetsReplacementIsNeverOpenToOthers) {
    auto effect = std::make_unique<Effect>(nullptr);
    const std::string folder = freshFolder("private");
    const std::string path = folder + "/mine.xml";
    writeFile(path, "<TarvexPreset mode=\"1\"></TarvexPreset>\n");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    // A umask of 022 alone would give a new file 0644. The check therefore passes only if the
    // export sets the mode from the old file itself.
    const mode_t mask = ::umask(022);
    std::vector<FileCall> calls;
    {
        // Records the file calls made while the log exists. The block ends it before the umask is
        // restored.
        testing_support::FileCallLog log;
        EXPECT_TRUE(exportPreset(path.c_str(), effect.get()));
        calls = log.calls;
    }
    ::umask(mask);
    int files = 0;
    // Only calls before the first rename count, and only those on regular files. None of them may
    // show group or other permission bits.
    for (const FileCall& call : calls) {
        if (call.kind == FileCall::Kind::rename) break;
        if (!S_ISREG(call.file.st_mode)) continue;
        EXPECT_EQ(call.file.st_mode & 077, 0u) << files;
        ++files;
    }
    // The new file must show up at least twice before the rename.
    EXPECT_GE(files, 2); // created and flushed
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0600));
    std::filesystem::remove_all(folder);
}

// An export answers true only once its rename is on disk too: the folder is
// flushed after it, and a flush that fails is no success (where the file
// system can flush folders at all).
TEST(PresetExportTest, AnExportIsWrittenOnlyOnceTheFolderIsFlushedAfterTheRename) {
    auto effect = std::make_unique<Effect>(nullptr);
    const std::string folder = freshFolder("flush");
    const std::string path = folder + "/bass.xml";
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    // Matches by device and inode, so only a flush of this very folder counts, not a flush of the
    // file.
    const auto isFolder = [&](const struct stat& file) {
        return S_ISDIR(file.st_mode) && file.st_dev == status.st_dev &&
               file.st_ino == status.st_ino;
    };
    // Runs twice: the first export creates bass.xml and the second replaces it.
    for (const char* what : {"created", "replaced"}) {
        testing_support::FileCallLog log;
        EXPECT_TRUE(exportPreset(path.c_str(), effect.get())) << what;
        const auto renamed =
            std::find_if(log.calls.begin(), log.calls.end(),
                         [](const FileCall& c) { return c.kind == FileCall::Kind::rename; });
        // The search starts at the rename, so a folder flush made before it does not count.
        EXPECT_TRUE(std::any_of(renamed, log.calls.end(), [&](const FileCall& c) {
            return c.kind == FileCall::Kind::flush && isFolder(c.file);
        })) << what;
    }
    for (const int error : {EIO, EINVAL}) {
        testing_support::FileCallLog log;
        // Folder flushes fail with the given errno, while file flushes go through unchanged. EIO
        // must fail the export; EINVAL must not.
        log.failFlush = [&](const struct stat& file) { return isFolder(file) ? error : 0; };
        // A file system that cannot flush a folder at all is no failure of the export.
        EXPECT_EQ(exportPreset(path.c_str(), effect.get()), error == EINVAL) << error;
    }
    // Even the failed exports leave no temporary file beside the preset.
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"bass.xml"});
    std::filesystem::remove_all(folder);
}

TEST(PresetTextTest, LongTextsAreCutAt2047Characters) {
    auto effect = std::make_unique<Effect>(nullptr);
    // The element ends before the cut: the padding after it is dropped.
    std::string fits = "<TarvexPreset mode=\"1\"></TarvexPreset>";
    // 3000 bytes in total, padded with spaces after a 38-byte element that ends well before the
    // cut.
    fits.append(3000 - fits.size(), ' ');
    ::testing::internal::CaptureStderr();
    SetXMLPreset(fits.c_str(), effect.get());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(effect->getParameter(0), 1.0f);

    // The end tag lies beyond the cut: the text is incomplete and refused.
    std::string cut = "<TarvexPreset mode=\"0\" pad=\"";
    // Pads to 2045 bytes before the 17-byte tail, for a total of 2062. The cut at 2047 falls
    // inside the end tag.
    cut.append(2047 - cut.size() - 2, 'p');
    cut += "\"></TarvexPreset>";
    ASSERT_GT(cut.size(), 2047u);
    ::testing::internal::CaptureStderr();
    SetXMLPreset(cut.c_str(), effect.get());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), kInvalid);
    // mode stays 1 from the first text.
    EXPECT_EQ(effect->getParameter(0), 1.0f);

    // With the end tag just inside the limit it applies.
    std::string exact = "<TarvexPreset mode=\"0\" pad=\"";
    // Pads to 2030 bytes, so the 17-byte tail ends exactly at byte 2047.
    exact.append(2047 - exact.size() - 17, 'p');
    exact += "\"></TarvexPreset>";
    ASSERT_EQ(exact.size(), 2047u);
    SetXMLPreset(exact.c_str(), effect.get());
    EXPECT_EQ(effect->getParameter(0), 0.0f);
}

TEST(PresetTextTest, FactoryTextsAreCompleteAndBelowTheLimit) {
    for (int p = 0; p < kNumPrograms; ++p) {
        // Every factory program's text must fit well below the 2047-character cut.
        const std::string text = presetText(factoryPrograms[p].values, p == 0);
        EXPECT_GE(text.size(), 958u) << p;
        EXPECT_LE(text.size(), 1033u) << p;
    }
}

} // namespace
