/*
 * Builds the About text from strings the caller has already gathered, so nothing here starts a
 * tool. The version line is cut from the tool's raw output first, and the paragraph on the media
 * tool then takes one of three wordings.
 */
#include "app/About.h"

#include <QCoreApplication>
#include <QRegularExpression>

QString ffmpegVersionLine(const QString &output)
{
    static const QRegularExpression line(QStringLiteral("^ffmpeg version \\S+"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(output);
    return m.hasMatch() ? m.captured(0) : QString();
}

QString aboutText(const QString &version, const QString &qtVersion, const QString &ffmpegPath,
                  const QString &ffmpegVersionOutput)
{
    QString tool;
    // An empty path decides alone, whatever the output holds; a path without a recognised version
    // line is still shown, just without brackets.
    if (ffmpegPath.isEmpty())
        tool = QCoreApplication::translate(
            "About", "No media tool (ffmpeg) was found: install the ffmpeg package to open and save videos.");
    else if (const QString line = ffmpegVersionLine(ffmpegVersionOutput); !line.isEmpty())
        tool = QCoreApplication::translate("About", "Media tool: %1 (%2).").arg(ffmpegPath, line);
    else
        tool = QCoreApplication::translate("About", "Media tool: %1.").arg(ffmpegPath);
    return QCoreApplication::translate("About", "Mirlonda %1 turns ordinary videos into cartoon-styled ones.")
               .arg(version)
           + QStringLiteral("\n\n") + tool + QStringLiteral("\n\n")
           + QCoreApplication::translate(
                 "About", "Licences: Mirlonda is proprietary software; see the licence it came with. It is built with "
                          "Qt %1, used under the GNU Lesser General Public License version 3. Videos are read and "
                          "written by ffmpeg, a separate program under the GNU Lesser General Public License version "
                          "2.1 or later (or the GNU General Public License version 2 or later, in builds that include "
                          "its GPL parts), which Mirlonda runs and does not contain.")
                 .arg(qtVersion);
}
