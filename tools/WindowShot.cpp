// Shows one of the client's windows with sample content, for a screenshot of how it looks in a language:
//   dv_window_shot NAME LANGUAGE      (./run shot NAME takes one picture per language)
// The window stays up until the program is ended. A new window gets a line in its subsystem's table
// (tools/*Shots.cpp); a new subsystem a table of its own, joined in Shots() below.
#include "tools/WindowShot.h"

#include "Client/session/TksDM.h"
#include "Platform/web/WebEngine.h"

#include <QApplication>

#include <cstdio>

namespace {

const std::vector<TShot> &Shots()
{
    static const std::vector<TShot> shots = [] {
        std::vector<TShot> all;
        for (const auto &table : {ShellShots, ActionShots, ControlShots, ScreenShots, TabShots, SessionShots, DocumentShots,
                                   BrowserShots, CommandShots, HtmlFieldShots, LayoutShots, FilterDialogShots,
                                   GridMenuShots, EditShots, ContentShots, GridViewShots, PrintShots, NewerGridShots,
                                   PdfViewerShots, EditPrintShots, ReportMenuShots}) {
            std::vector<TShot> part = table();
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }();
    return shots;
}

void Usage()
{
    std::fputs("usage: dv_window_shot NAME LANGUAGE   (LANGUAGE: SVN, USA, ...)\n  names:", stderr);
    for (const TShot &s : Shots())
        std::fprintf(stderr, " %s", s.Name);
    std::fputs("\n", stderr);
}

} // namespace

int main(int argc, char **argv)
{
    // Pictures of pages need the browser engine set up before the application object.
    PrepareWebEngine();
    QApplication app(argc, argv);
    if (argc != 3) {
        Usage();
        return 2;
    }
    const QString name = QString::fromLocal8Bit(argv[1]);
    const QString language = QString::fromLocal8Bit(argv[2]).toUpper();
    // The program's own texts before a session come in this language.
    FallbackLanguage = language;
    for (const TShot &s : Shots()) {
        if (name == QLatin1String(s.Name)) {
            if (s.Run)
                return s.Run(language);
            std::unique_ptr<QWidget> window = s.Make(language);
            window->show();
            return app.exec();
        }
    }
    Usage();
    return 2;
}
