// The program on a real X display: one window with the program's title at the client
// size asked for; a second start ends at once; closing the window ends the program. The
// sdl2 host's window keeps its X window while frames arrive, and shows them.
#include <gtest/gtest.h>

#include "platform/host/sdl2_host.h"
#include "tests/support/golden_picture.h"

// After the test framework: Xlib's macros (None, Success ...) would break its templates.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

// SDL's X11 driver opens the session bus, whose library keeps a buffer to the end; the
// window tests run SDL inside this program, unlike the program tests.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

const char kXvfb[] = "/usr/bin/Xvfb";

void PauseMilliseconds(long milliseconds) {
    timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&wait, nullptr);
}

timespec Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

double SecondsSince(const timespec& start) {
    const timespec now = Now();
    return double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) / 1e9;
}

// The exit status of a child once it ends within the time, else -1000.
int WaitForExit(pid_t pid, int milliseconds) {
    for (int waited = 0; waited <= milliseconds; waited += 50) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        }
        PauseMilliseconds(50);
    }
    return -1000;
}

void StopChild(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Ends the X server gracefully, so it removes its socket and lock for the next run.
void StopServer(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (WaitForExit(pid, 5000) == -1000) StopChild(pid);
}

std::string Utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

class ProgramWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kXvfb, X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
        char program[4096];
        ASSERT_NE(realpath("../game/brask", program), nullptr) << "the program is not built";
        program_ = program;
        char folder[] = "/tmp/brask_e2e_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        // A server that loses the race for its display number to another one starting at the
        // same moment cannot be reached: start another.
        for (int attempt = 0; attempt < 3 && !display_; ++attempt) {
            if (attempt > 0) {
                StopServer(xvfb_);
                xvfb_ = 0;
                displayName_.clear();
            }
            StartXvfb();
            ASSERT_FALSE(displayName_.empty()) << "Xvfb did not start";
            for (int waited = 0; !display_ && waited < 10000; waited += 50) {
                display_ = XOpenDisplay(displayName_.c_str());
                if (!display_) PauseMilliseconds(50);
            }
        }
        ASSERT_NE(display_, nullptr) << "cannot reach " << displayName_;
    }

    void TearDown() override {
        for (pid_t pid : programs_)
            StopChild(pid);
        if (display_) XCloseDisplay(display_);
        StopServer(xvfb_);
        if (!folder_.empty()) std::system(("rm -rf " + folder_).c_str());
    }

    void StartXvfb() {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        xvfb_ = fork();
        if (xvfb_ == 0) {
            close(pipeFds[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            std::string fd = std::to_string(pipeFds[1]);
            execl(kXvfb, kXvfb, "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                  "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        char number[32] = {};
        ssize_t got = read(pipeFds[0], number, sizeof number - 1);
        close(pipeFds[0]);
        if (got > 0) displayName_ = ":" + std::string(number, std::strcspn(number, "\n"));
    }

    // Starts the program in the test's folder; its error stream goes to errorFile when one
    // is named, else to the test's own.
    // The run folder reads the game's data set: without it the program shows only why it
    // cannot start, and ends with a failure status.
    void UseDataSet() const {
        std::filesystem::create_directory_symlink(BRASK_DATASET_DIR "/Data", folder_ + "/Data");
    }
    pid_t StartProgram(const std::string& errorFile = {}) {
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(folder_.c_str()) != 0) _exit(126);
            if (!errorFile.empty()) {
                int file = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (file < 0 || dup2(file, 2) < 0) _exit(125);
                close(file);
            }
            setenv("DISPLAY", displayName_.c_str(), 1);
            // Its own lock folder, so a copy started by another test run is not "a second copy".
            setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
            // The libraries under the window system keep a few allocations to the end.
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            execl(program_.c_str(), program_.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        programs_.push_back(pid);
        return pid;
    }

    void Forget(pid_t pid) {
        for (pid_t& known : programs_) {
            if (known == pid) known = 0;
        }
    }

    std::string WindowName(Window window) {
        Atom netName = XInternAtom(display_, "_NET_WM_NAME", False);
        Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::string name;
        if (XGetWindowProperty(display_, window, netName, 0, 1024, False, utf8, &type, &format,
                               &count, &after, &data) == Success &&
            data) {
            name.assign(reinterpret_cast<char*>(data), count);
        }
        if (data) XFree(data);
        return name;
    }

    std::vector<Window> WindowsNamed(const std::string& name) {
        Window root = DefaultRootWindow(display_);
        Window parent;
        Window* children = nullptr;
        unsigned count = 0;
        std::vector<Window> found;
        if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return found;
        for (unsigned i = 0; i < count; ++i) {
            if (WindowName(children[i]) == name) found.push_back(children[i]);
        }
        if (children) XFree(children);
        return found;
    }

    // Waits up to ninety seconds for windows of that name to be mapped: a loaded machine
    // starting a sanitizer build can take long.
    std::vector<Window> WaitForWindows(const std::string& name) {
        for (int waited = 0; waited < 90000; waited += 100) {
            std::vector<Window> windows = WindowsNamed(name);
            if (!windows.empty()) return windows;
            PauseMilliseconds(100);
        }
        return {};
    }

    void AskToClose(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    }

    std::string program_;
    std::string folder_;
    std::string displayName_;
    pid_t xvfb_ = 0;
    std::vector<pid_t> programs_;
    Display* display_ = nullptr;
};

TEST_F(ProgramWindowTest, OneWindowSecondStartEndsAndCloseEndsTheProgram) {
    UseDataSet();
    const std::string title = Utf8(u8"Brask ～braskwold～ Ver1.10");
    pid_t first = StartProgram();
    std::vector<Window> windows = WaitForWindows(title);
    ASSERT_EQ(windows.size(), 1u) << "no window titled as the program";
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, windows[0], &attributes);
    EXPECT_EQ(attributes.width, 640);
    EXPECT_EQ(attributes.height, 360);

    pid_t second = StartProgram();
    EXPECT_EQ(WaitForExit(second, 90000), 0);
    Forget(second);
    EXPECT_EQ(WaitForExit(first, 0), -1000) << "the first copy ended too";
    EXPECT_EQ(WindowsNamed(title).size(), 1u);

    AskToClose(windows[0]);
    EXPECT_EQ(WaitForExit(first, 90000), 0);
    Forget(first);
}

// Presenting must not make the window again under another X id: the window found by a window
// manager, by automation or by this test would be gone, with its close request and its focus.
TEST_F(ProgramWindowTest, HostWindowKeepsItsXWindowAndShowsTheFrameScaled) {
    const char* oldDisplay = std::getenv("DISPLAY");
    std::string savedDisplay = oldDisplay ? oldDisplay : "";
    setenv("DISPLAY", displayName_.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    {
        host::Sdl2Host sdl2;
        ASSERT_TRUE(sdl2.Started());
        const std::string title = "host window";
        ASSERT_TRUE(sdl2.OpenWindow({8, 4, 0, 0, title}));
        std::vector<Window> before = WaitForWindows(title);
        ASSERT_EQ(before.size(), 1u);
        // A 4 x 2 frame, red left half and blue right half, shown doubled in the 8 x 4 window.
        const std::uint32_t frame[8] = {0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF,
                                        0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF};
        for (int i = 0; i < 3; ++i)
            sdl2.PresentFrame(frame, 4, 2, 4);
        XSync(display_, False);
        // Reading a window that is gone would end this program through Xlib's error handler.
        ASSERT_EQ(WindowsNamed(title), before);
        XImage* image = XGetImage(display_, before[0], 0, 0, 8, 4, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        const struct {
            int x, y;
            unsigned long rgb;
        } kPixels[] = {{0, 0, 0xFF0000}, {3, 3, 0xFF0000}, {4, 0, 0x0000FF}, {7, 3, 0x0000FF}};
        for (const auto& pixel : kPixels) {
            EXPECT_EQ(XGetPixel(image, pixel.x, pixel.y) & 0xFFFFFF, pixel.rgb)
                << pixel.x << "," << pixel.y;
        }
        XDestroyImage(image);
        sdl2.CloseWindow();
    }
    if (oldDisplay) {
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

// A key held for a moment through the X test extension, as a person presses it; false when
// xdotool is missing or fails.
bool HoldKey(const std::string& display, Window window, const char* key) {
    std::string target = "DISPLAY=" + display + " xdotool ";
    std::string id = std::to_string(window);
    return std::system((target + "windowfocus --sync " + id + " keydown " + key).c_str()) == 0 &&
           (PauseMilliseconds(300), true) && std::system((target + "keyup " + key).c_str()) == 0;
}

TEST_F(ProgramWindowTest, EscapeEndsTheProgram) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
    UseDataSet();
    pid_t program = StartProgram();
    std::vector<Window> windows = WaitForWindows(Utf8(u8"Brask ～braskwold～ Ver1.10"));
    ASSERT_EQ(windows.size(), 1u);
    // The game reads the key's state once a frame: a press made while a loaded machine is
    // still starting it up is not seen, so press again, as a person would, until it ends.
    int status = -1000;
    const timespec start = Now();
    while (status == -1000 && SecondsSince(start) < 90) {
        bool held = HoldKey(displayName_, windows[0], "Escape");
        status = WaitForExit(program, 1500);
        // A press that failed because the window had just gone is no failure.
        ASSERT_TRUE(held || status != -1000) << "xdotool could not press the key";
    }
    EXPECT_EQ(status, 0);
    Forget(program);
}

std::string FileText(const std::string& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[256];
        while (std::size_t got = std::fread(buffer, 1, sizeof buffer, file))
            text.append(buffer, got);
        std::fclose(file);
    }
    return text;
}

// A normal run with the game's data set, on a machine whatever its sound devices (the test
// machines have no sound card), writes nothing on the error stream: it is kept for the
// program's own messages, and the libraries under the window and the sound must not fill it.
TEST_F(ProgramWindowTest, NormalRunWritesNothingOnTheErrorStream) {
    UseDataSet();
    const std::string errors = folder_ + "/stderr.txt";
    pid_t program = StartProgram(errors);
    std::vector<Window> windows = WaitForWindows(Utf8(u8"Brask ～braskwold～ Ver1.10"));
    ASSERT_EQ(windows.size(), 1u);
    // The close request is read by the first frame's message pass, after the whole start-up
    // (sound included) has run.
    AskToClose(windows[0]);
    EXPECT_EQ(WaitForExit(program, 90000), 0);
    Forget(program);
    EXPECT_EQ(FileText(errors), "");
}

// The window's picture as 0xRRGGBB pixels (empty when it cannot be read).
std::vector<unsigned long> WindowPicture(Display* display, Window window) {
    std::vector<unsigned long> pixels;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return pixels;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

// Writes what the window shows to `path` (a PNG), so that a failed walk can be looked at.
void SaveWindowPicture(Display* display, Window window, const std::string& path) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return;
    const std::vector<unsigned long> pixels = WindowPicture(display, window);
    if (pixels.size() !=
        static_cast<std::size_t>(attributes.width) * static_cast<std::size_t>(attributes.height))
        return;
    const std::vector<std::uint32_t> xrgb(pixels.begin(), pixels.end());
    WritePng(path, PictureFromXrgb(attributes.width, attributes.height, xrgb));
}

// The share of pixels that differ clearly (by more than 24 in a channel): the slow turn of
// the sky's colour does not count, a scrolling world does.
double ChangedShare(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
    if (a.size() != b.size() || a.empty()) return 1.0;
    std::size_t changed = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            const long ca = static_cast<long>((a[i] >> shift) & 0xFF);
            const long cb = static_cast<long>((b[i] >> shift) & 0xFF);
            if (std::labs(ca - cb) > 24) {
                ++changed;
                break;
            }
        }
    }
    return double(changed) / double(a.size());
}

// The share of pixels that are not black.
double LitShare(const std::vector<unsigned long>& pixels) {
    if (pixels.empty()) return 0.0;
    std::size_t lit = 0;
    for (unsigned long p : pixels)
        lit += (p & 0xF0F0F0) != 0;
    return double(lit) / double(pixels.size());
}

// The picture once two looks half a second apart agree (a fade or a walk is over), or
// nothing when it keeps changing or stays dark.
std::vector<unsigned long> StillPicture(Display* display, Window window) {
    for (const timespec since = Now(); SecondsSince(since) < 60;) {
        std::vector<unsigned long> before = WindowPicture(display, window);
        PauseMilliseconds(500);
        std::vector<unsigned long> after = WindowPicture(display, window);
        if (LitShare(after) > 0.5 && ChangedShare(before, after) < 0.05) return after;
    }
    return {};
}

// Whether the upper part of the 640-wide picture (above the hearts and the hotbar) shows
// `before` moved by some even number of pixels up to 96 against the step (stepX, stepY): the
// world scrolled as the player walked that way, which a window opening over it does not look
// like.
bool Scrolled(const std::vector<unsigned long>& before, const std::vector<unsigned long>& now,
              int stepX, int stepY) {
    constexpr int kWidth = 640;
    constexpr int kRows = 250;
    if (before.size() != now.size() || before.size() < std::size_t{kWidth} * kRows) return false;
    auto differ = [](unsigned long a, unsigned long b) {
        for (int shift : {0, 8, 16}) {
            if (std::labs(static_cast<long>((a >> shift) & 0xFF) -
                          static_cast<long>((b >> shift) & 0xFF)) > 24)
                return true;
        }
        return false;
    };
    auto at = [&](const std::vector<unsigned long>& picture, int x, int y) {
        return picture[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
    };
    auto share = [&](int d) {
        std::size_t changed = 0;
        std::size_t total = 0;
        for (int y = 0; y < kRows; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const int fromX = x + d * stepX;
                const int fromY = y + d * stepY;
                if (fromX < 0 || fromX >= kWidth || fromY < 0 || fromY >= kRows) continue;
                changed += differ(at(now, x, y), at(before, fromX, fromY));
                ++total;
            }
        }
        return double(changed) / double(total);
    };
    if (share(0) < 0.2) return false;
    for (int d = 2; d <= 96; d += 2)
        if (share(d) < 0.1) return true;
    return false;
}

// The numbers of a table's 'i' line.
std::vector<long> NumberLine(const std::string& line) {
    std::vector<long> values;
    std::size_t at = line.find(',');
    while (at != std::string::npos) {
        values.push_back(std::strtol(line.c_str() + at + 1, nullptr, 10));
        at = line.find(',', at + 1);
    }
    return values;
}

// A new game from the title: the world is made and written, the player walks in it, and
// Escape saves the world and the walked position before the program ends. Every wait is
// for something the program shows or writes, bounded only against a program that hangs.
TEST_F(ProgramWindowTest, NewGameWalksAndEscapeSavesTheWorld) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
    UseDataSet();
    std::filesystem::create_directory(folder_ + "/Save");
    const std::string world = folder_ + "/Save/world.txt";
    pid_t program = StartProgram();
    std::vector<Window> windows = WaitForWindows(Utf8(u8"Brask ～braskwold～ Ver1.10"));
    ASSERT_EQ(windows.size(), 1u);
    const Window window = windows[0];
    const std::string xdotool = "DISPLAY=" + displayName_ + " xdotool ";

    // Decide past the splash, on START and on its confirmation, until the new world is on
    // disk.
    const timespec start = Now();
    while (!std::filesystem::exists(world) && SecondsSince(start) < 300) {
        ASSERT_EQ(WaitForExit(program, 0), -1000) << "the program ended on the way in";
        HoldKey(displayName_, window, "z");
        PauseMilliseconds(700);
    }
    ASSERT_TRUE(std::filesystem::exists(world)) << "no new world was written";

    // Cancel closes the help pages that a new game's first morning opens (in the world it
    // is a jump); once the picture stands still, walk until the world has scrolled. The
    // world is new each run, so a tree or a rock may stand beside the start: each way is
    // tried in turn.
    struct Way {
        const char* key;
        int stepX;
        int stepY;
    };
    constexpr Way kWays[] = {{"Right", 1, 0}, {"Left", -1, 0}, {"Down", 0, 1}, {"Up", 0, -1}};
    const Way* walked = nullptr;
    for (const timespec since = Now(); !walked && SecondsSince(since) < 300;) {
        for (const Way& way : kWays) {
            ASSERT_EQ(WaitForExit(program, 0), -1000) << "the program ended in the world";
            HoldKey(displayName_, window, "x");
            std::vector<unsigned long> still = StillPicture(display_, window);
            if (still.empty()) continue;
            std::system(
                (xdotool + "windowfocus --sync " + std::to_string(window) + " keydown " + way.key)
                    .c_str());
            for (const timespec held = Now(); !walked && SecondsSince(held) < 6;) {
                PauseMilliseconds(200);
                if (Scrolled(still, WindowPicture(display_, window), way.stepX, way.stepY))
                    walked = &way;
            }
            std::system((xdotool + "keyup " + way.key).c_str());
            if (walked) break;
        }
    }
    if (!walked) SaveWindowPicture(display_, window, "never_scrolled_shown.png");
    ASSERT_TRUE(walked) << "the world never scrolled; the window's last picture is in "
                        << std::filesystem::current_path() / "never_scrolled_shown.png";

    int status = -1000;
    for (const timespec since = Now(); status == -1000 && SecondsSince(since) < 300;) {
        HoldKey(displayName_, window, "Escape");
        status = WaitForExit(program, 1500);
    }
    EXPECT_EQ(status, 0);
    Forget(program);

    // The position and the distance walked are saved, and the world file holds its two
    // layers of 9,000,000 three-digit ids and the door record.
    std::istringstream progress(FileText(folder_ + "/Save/progress.txt"));
    std::string line;
    std::getline(progress, line);
    std::getline(progress, line);
    const std::vector<long> values = NumberLine(line);
    ASSERT_GE(values.size(), 13u) << line;
    // The start is the world's middle; the save lies on the side the player walked to. A way
    // tried before the one seen to scroll may have moved the player too (a loaded machine
    // shows the picture late): then the save lies anywhere but the start.
    const long movedX = values[0] - 48000;
    const long movedY = values[1] - 48000;
    if (walked == &kWays[0])
        EXPECT_GT(movedX * walked->stepX + movedY * walked->stepY, 0) << "saved x and y";
    else
        EXPECT_TRUE(movedX != 0 || movedY != 0) << "saved x and y";
    EXPECT_GT(values[12], 0) << "distance walked";
    EXPECT_GE(std::filesystem::file_size(world), 2u * 27'000'000u);
}

// A player without a display is told so and the program ends with a failure status (it
// must not run on unseen, a core busy, without end). `timeout` only bounds a program that
// would not end.
TEST(ProgramWithoutDisplay, SaysSoAndFails) {
    char program[4096];
    ASSERT_NE(realpath("../game/brask", program), nullptr) << "the program is not built";
    std::string command = std::string(
                              "cd /tmp && env -u DISPLAY -u WAYLAND_DISPLAY -u "
                              "SDL_VIDEODRIVER ASAN_OPTIONS=detect_leaks=0 timeout 60 '") +
                          program + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, got);
    int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_NE(output.find("no display found"), std::string::npos) << output;
}

}  // namespace
