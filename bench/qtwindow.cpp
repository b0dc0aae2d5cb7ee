// bench_qtwindow: the floor of start-up for a Qt Widgets program. An empty window with a
// title starting "Zarnel Setting Tool", started as the tool starts (no OpenGL).

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Zarnel Setting Tool baseline (Qt)"));
    window.resize(640, 480);
    window.show();
    return app.exec();
}
