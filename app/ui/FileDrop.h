#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class QWidget;

// The file a drop brings when it brings exactly one local file (a file
// manager's drag), else "".
QString droppedLocalFile(const QList<QUrl> &urls);

// Lets a window take a video dropped onto it: the drag is accepted when it
// carries one local file, and the drop emits `fileDropped` with its path.
class FileDropTarget : public QObject {
    Q_OBJECT
public:
    explicit FileDropTarget(QWidget *window);

signals:
    void fileDropped(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_dragged; // the file the drag over the window brings
};
