#include "preview/VideoFiles.h"

#include <QCoreApplication>

const QStringList &acceptedVideoExtensions()
{
    static const QStringList list = {QStringLiteral("wmv"), QStringLiteral("mov"),    QStringLiteral("qt"),
                                     QStringLiteral("mpg"), QStringLiteral("mpeg"),   QStringLiteral("mpe"),
                                     QStringLiteral("avi"), QStringLiteral("asf"),    QStringLiteral("asx"),
                                     QStringLiteral("mp4"), QStringLiteral("mpeg-4"), QStringLiteral("flv"),
                                     QStringLiteral("3gp"), QStringLiteral("mjpg")};
    return list;
}

const QStringList &commonVideoExtensions()
{
    static const QStringList list = {QStringLiteral("mkv"), QStringLiteral("webm"), QStringLiteral("m4v"),
                                     QStringLiteral("mts"), QStringLiteral("m2ts"), QStringLiteral("ts"),
                                     QStringLiteral("ogv")};
    return list;
}

QStringList openPanelFilters()
{
    QStringList patterns;
    for (const QStringList *list : {&acceptedVideoExtensions(), &commonVideoExtensions()})
        for (const QString &ext : *list)
            patterns << QStringLiteral("*.") + ext.toLower();
    return {QCoreApplication::translate("opening", "Videos (%1)").arg(patterns.join(QLatin1Char(' '))),
            QCoreApplication::translate("opening", "All files (*)")};
}
