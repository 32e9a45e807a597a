// zolt-gui: the desktop window for unpacking ZOLT archives.
#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "form3.h"
#include "frontend_ui.h"

namespace {

// Shows an exception that escapes an event handler instead of ending the program.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    // Events pass through here, so a throwing slot is caught before the exception can unwind
    // through Qt's event loop. The event then counts as not handled and the loop goes on.
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            QMessageBox::critical(activeWindow(), applicationDisplayName(), error.what());
        } catch (...) {
            QMessageBox::critical(activeWindow(), applicationDisplayName(), "Unbekannter Fehler");
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // Must exist before the path and argument queries below and before a widget is created.
    Application app(argc, argv);
    QApplication::setApplicationName("zolt-gui");
    QApplication::setApplicationDisplayName(QString::fromUtf8("ZOLT® Dekompression Version 4"));

    FrontendEnvironment environment;
    environment.programFile = QApplication::applicationFilePath();
    // Drops the program name; the window takes a single remaining argument as the archive name.
    environment.arguments = QApplication::arguments().mid(1);
    environment.engine = engine_api_linked();
    environment.ui = std::make_shared<FrontendUi>();

    // Declared after app, so it is destroyed first, while the application object still exists.
    TForm3 window(std::move(environment));
    window.show();
    return app.exec();
}
