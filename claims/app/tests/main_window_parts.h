// The main window over the application object, wired as the program wires
// them: the window draws the application's frame, Process and Send go to
// recording drivers, and the dialogs are the given kind (recording
// stand-ins, or the Qt dialogs themselves). Nothing is started: a test calls
// InitInstance with the command line it wants.
#pragma once

#include "app_fakes.h"
#include "main_frame_view.h"
#include "tolvane_app.h"

namespace corvix::testing {

template <class Dialogs> struct MainWindowParts {
    MainWindowParts() { window.Bind(&app); }
    MainWindowParts(const MainWindowParts&) = delete;
    MainWindowParts& operator=(const MainWindowParts&) = delete;

    Dialogs dialogs;
    RecordingDrivers drivers;
    app::MainFrameView window{&dialogs};
    CTolvaneApp app{Parts()};

private:
    AppParts Parts() {
        AppParts parts;
        parts.window = &window;
        parts.drivers = &drivers;
        parts.dialogs = &dialogs;
        return parts;
    }
};

} // namespace corvix::testing
