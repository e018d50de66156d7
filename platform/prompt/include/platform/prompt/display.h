// Whether the programs' windows have somewhere to go. Without a display the
// window toolkit ends the process at its start; the programs ask first, so
// that a batch run without windows can run headless and a run that needs a
// window can say so in one line.
#pragma once

#include <string_view>

namespace platform::prompt {

enum class DisplayKind {
    Chosen,    // the window platform was named (QT_QPA_PLATFORM): taken as it stands
    Reachable, // an X server answers on DISPLAY, or a Wayland socket is there
    Missing,   // nowhere to show a window
};

// From the process's environment.
DisplayKind FindDisplay();

// From the given values: the named window platform, DISPLAY, WAYLAND_DISPLAY
// and XDG_RUNTIME_DIR (each empty when unset).
DisplayKind FindDisplay(std::string_view platform, std::string_view x11Display,
                        std::string_view waylandDisplay, std::string_view runtimeDir);

// Whether something accepts a connection where the X display name points:
// ":N" and "unix:N" the local socket of display N (the abstract one, then
// the one under /tmp/.X11-unix), "host:N" TCP port 6000 + N of the host.
// A connection is opened and closed again at once; a host that does not
// answer within a few seconds counts as no answer.
bool XServerAnswers(std::string_view display);

// The line a program that needs a window writes to standard error when
// there is none.
inline constexpr const char* kNeedsDisplayText =
    "needs a display to show its window: none was found (DISPLAY is unset or no X server "
    "answers there)";

} // namespace platform::prompt
