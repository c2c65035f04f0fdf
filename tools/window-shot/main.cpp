// window-shot OUT.png: shows the About box as the program shows it and writes its picture, for
// the README's screenshots (scripts/screenshots.sh runs it on its private X server, at each
// scale factor).
#include "app/CAboutDlg.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window-shot OUT.png\n");
        return 2;
    }
    ovento::CAboutDlg about(nullptr);
    about.show();
    // Once the box has been laid out and painted on screen.
    QTimer::singleShot(500, &about, [&] {
        const bool written = about.grab().save(QString::fromLocal8Bit(argv[1]));
        app.exit(written ? 0 : 1);
    });
    return app.exec();
}
