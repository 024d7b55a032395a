#include "app/CommandLine.h"
#include "preview/VideoFiles.h"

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
    for (const char *option : {"--version", "-v"}) {
        const CommandLineRequest r = parseCommandLine({"mirlonda", option}, "/tmp");
        EXPECT_FALSE(r.runWindow);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.output, QStringLiteral("Mirlonda %1\n").arg(MIRLONDA_VERSION));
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
