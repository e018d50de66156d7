// The claims processor's executable: the application object and its main
// window. Switches are case-sensitive texts found anywhere in the command
// line; EXIT makes the program quit by itself once its window is up.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <string>

namespace {

bool CommandLineHas(int argc, char** argv, const char* word) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line.find(word) != std::string::npos;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Corvix");

    QMainWindow window;
    window.setWindowTitle("Corvix");
    window.resize(640, 480);
    window.show();

    if (CommandLineHas(argc, argv, "EXIT")) QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
