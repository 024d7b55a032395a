#include "app/ui/FileDrop.h"

#include "media/SourceFile.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QWidget>

QString droppedLocalFile(const QList<QUrl> &urls)
{
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return {};
    const QString path = openableLocalFile(urls.first());
    return QFileInfo(path).isDir() ? QString() : path;
}

FileDropTarget::FileDropTarget(QWidget *window) : QObject(window)
{
    // Children that take no drops hand them up to the window.
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

bool FileDropTarget::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        m_dragged = drag->mimeData() ? droppedLocalFile(drag->mimeData()->urls()) : QString();
        if (!m_dragged.isEmpty())
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::DragLeave:
        m_dragged.clear();
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        QString path = drop->mimeData() ? droppedLocalFile(drop->mimeData()->urls()) : QString();
        // Some drag sources no longer hand their data over once the button is
        // released; the file they offered while dragging is the one dropped.
        if (path.isEmpty() && drop->mimeData() && drop->mimeData()->urls().isEmpty())
            path = m_dragged;
        m_dragged.clear();
        if (path.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        emit fileDropped(path);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
