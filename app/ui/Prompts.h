#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QWidget;

// Every modal question the application asks goes through this one seam, so
// tests can answer alerts and panels without a person.
class Prompts {
public:
    virtual ~Prompts() = default;

    // A modal alert with a message, an informative text and buttons, the
    // first button being the default. Returns the index of the chosen button.
    // `detail`, when given, is shown after the informative text, as a
    // paragraph of its own (the file a job wrote, say).
    virtual int alert(QWidget *parent, const QString &message, const QString &informative,
                      const QStringList &buttons, const QString &detail);
    int alert(QWidget *parent, const QString &message, const QString &informative, const QStringList &buttons)
    {
        return alert(parent, message, informative, buttons, QString());
    }

    // The open panel: one existing file, listed through one of the name
    // filters ("Videos (*.mov *.mp4)", "All files (*)"; the first is chosen at
    // the start, patterns match in any letter case), starting in
    // `startFolder` ("" for the panel's own choice). Empty when the user cancels.
    virtual QString chooseOpenFile(QWidget *parent, const QStringList &nameFilters,
                                   const QString &startFolder = QString());

    // The folder panel: one folder, starting in `startFolder`. Empty when the
    // user cancels.
    virtual QString chooseFolder(QWidget *parent, const QString &message, const QString &startFolder = QString());

    // Opens a web address or a local folder with the desktop's own handler;
    // false when there is none that could.
    virtual bool openUrl(const QUrl &url);
};

std::shared_ptr<Prompts> defaultPrompts();
