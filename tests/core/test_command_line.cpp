#include "app/CommandLine.h"
#include "job/RenderOptions.h"
#include "preview/VideoFiles.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(CommandLine, HelpAndVersionPrintAndEndWithoutAWindow)
{
    for (const char *option : {"--help", "-h"}) {
        const CommandLineRequest r = parseCommandLine({"/usr/bin/mirlonda", option}, "/tmp");
        EXPECT_FALSE(r.runWindow) << option;
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.output.startsWith("Usage: mirlonda [options] [FILE]\n")) << r.output.toStdString();
        EXPECT_TRUE(r.output.contains("--version")) << r.output.toStdString();
        // The toolkit's own options are let through but not advertised.
        EXPECT_FALSE(r.output.contains("platform")) << r.output.toStdString();
        EXPECT_TRUE(r.error.isEmpty());
    }
    for (const char *option : {"--version", "-V"}) {
        const CommandLineRequest r = parseCommandLine({"mirlonda", option}, "/tmp");
        EXPECT_FALSE(r.runWindow);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.output, QStringLiteral("Mirlonda %1\n").arg(MIRLONDA_VERSION));
    }
}

TEST(CommandLine, QuietAndVerboseAsEveryToolSpellsThem)
{
    struct Case {
        QStringList arguments;
        int verbosity;
        bool runs;
    } cases[] = {{{"mirlonda"}, 0, true},          {{"mirlonda", "-q"}, -1, true}, {{"mirlonda", "--quiet"}, -1, true},
                 {{"mirlonda", "-v"}, 1, true},    {{"mirlonda", "--verbose", "a.mp4"}, 1, true},
                 {{"mirlonda", "-q", "-v"}, 0, false}};
    for (const Case &c : cases) {
        const CommandLineRequest r = parseCommandLine(c.arguments, "/tmp");
        EXPECT_EQ(r.runWindow, c.runs) << c.arguments.join(' ').toStdString() << r.error.toStdString();
        if (c.runs) {
            EXPECT_EQ(r.verbosity, c.verbosity) << c.arguments.join(' ').toStdString();
        }
    }
}

// The manual pages list exactly the options --help shows: both come from
// the program's option table.
TEST(CommandLine, EachManualPageListsTheOptionsItsHelpShows)
{
    auto longOptions = [](const QString &text, const QRegularExpression &pattern) {
        QStringList names;
        for (auto it = pattern.globalMatch(text); it.hasNext();)
            names << it.next().captured(1);
        names.removeDuplicates();
        names.sort();
        return names;
    };
    const QRegularExpression inHelp(QStringLiteral("^\\s+(?:-\\w, )?--([a-z][a-z-]*)"), QRegularExpression::MultilineOption);
    const QRegularExpression inPage(QStringLiteral("^(?:\\\\fB\\\\-\\w\\\\fR, )?\\\\fB\\\\-\\\\-([a-z\\\\-]+)\\\\fR"),
                                    QRegularExpression::MultilineOption);
    struct Page {
        const char *name;
        QString help;
    } pages[] = {{"mirlonda-render", renderUsage()},
                 {"mirlonda", parseCommandLine({"mirlonda", "--help"}, "/tmp").output}};
    for (const Page &p : pages) {
        QFile page(QStringLiteral(MIRLONDA_BINARY_DIR "/man/%1.1").arg(QLatin1String(p.name)));
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << p.name;
        const QString text = QString::fromUtf8(page.readAll());
        QStringList inManual = longOptions(text, inPage);
        inManual.replaceInStrings(QStringLiteral("\\-"), QStringLiteral("-"));
        const QStringList shown = longOptions(p.help.left(p.help.indexOf(QStringLiteral("Settings for --set"))), inHelp);
        EXPECT_EQ(inManual, shown) << p.name;
        EXPECT_FALSE(inManual.isEmpty()) << p.name;
        EXPECT_FALSE(text.contains(QStringLiteral("@OPTIONS@"))) << p.name;
        // The date is an ISO one.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\.TH \\S+ 1 \"\\d{4}-\\d{2}-\\d{2}\"")).match(text).hasMatch()) << p.name;
    }
}

TEST(CommandLine, TheFileToOpenBecomesAnAbsoluteLocalPath)
{
    struct Case {
        QStringList arguments;
        QString path;
    } cases[] = {
        {{"mirlonda"}, ""},
        {{"mirlonda", "clip.mp4"}, "/home/me/videos/clip.mp4"},
        {{"mirlonda", "../Film Night/a b.MOV"}, "/home/me/Film Night/a b.MOV"},
        {{"mirlonda", "/data/x.mkv"}, "/data/x.mkv"},
        // A file manager may hand over a URL; percent escapes are undone.
        {{"mirlonda", "file:///data/Caf%C3%A9%20clip.webm"}, QStringLiteral("/data/Caf\u00e9 clip.webm")},
        // The toolkit's options and their values are not taken for the file.
        {{"mirlonda", "-platform", "offscreen", "clip.mp4"}, "/home/me/videos/clip.mp4"},
        {{"mirlonda", "clip.mp4", "-style", "fusion", "-reverse"}, "/home/me/videos/clip.mp4"},
        // After "--" a name that looks like an option is a file.
        {{"mirlonda", "--", "-odd.mp4"}, "/home/me/videos/-odd.mp4"},
    };
    for (const Case &c : cases) {
        const CommandLineRequest r = parseCommandLine(c.arguments, "/home/me/videos");
        EXPECT_TRUE(r.runWindow) << c.arguments.join(' ').toStdString() << ": " << r.error.toStdString();
        EXPECT_EQ(r.videoPath, c.path) << c.arguments.join(' ').toStdString();
    }
}

TEST(CommandLine, MistakesSayWhatWentWrongAndEndWithStatusTwo)
{
    struct Case {
        QStringList arguments;
        const char *says;
    } cases[] = {
        {{"mirlonda", "--bogus"}, "Unknown option 'bogus'"},
        {{"mirlonda", "a.mp4", "b.mp4"}, "at most one FILE"},
        {{"mirlonda", "file://server/share/clip.mp4"}, "is not a local file"},
    };
    for (const Case &c : cases) {
        const CommandLineRequest r = parseCommandLine(c.arguments, "/tmp");
        EXPECT_FALSE(r.runWindow);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.error.contains(QLatin1String(c.says))) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains("mirlonda --help")) << r.error.toStdString();
        EXPECT_TRUE(r.output.isEmpty());
    }
}

TEST(OpenPanel, OffersTheVideosReadablyAndAllFiles)
{
    EXPECT_EQ(openPanelFilters(),
              QStringList({"Videos (*.wmv *.mov *.qt *.mpg *.mpeg *.mpe *.avi *.asf *.asx *.mp4 *.mpeg-4 *.flv *.3gp "
                           "*.mjpg *.mkv *.webm *.m4v *.mts *.m2ts *.ts *.ogv)",
                           "All files (*)"}));
}
