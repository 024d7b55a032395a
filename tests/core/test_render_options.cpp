/*
 * Checks the command line's parser and the small functions around it, without rendering a file.
 * parseRenderOptions gives either a filled RenderOptions or an error text, and the tests compare
 * both with literal expectations. The settings inside are compared with records built by hand from
 * the presets. The help text is read back and fed to the parser, and the output names, the
 * progress line and the geometry of rotated pictures are checked by their results alone.
 */
#include "job/RenderCommand.h"
#include "job/RenderOptions.h"
#include "settings/Presets.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// For command lines that must be accepted. A refusal is recorded as a failure with the parser's
// message, and default options are returned so that the caller's checks can go on without reading
// an empty optional.
RenderOptions parsed(const QStringList &args)
{
    const RenderOptionsParse p = parseRenderOptions(args);
    EXPECT_TRUE(p.options.has_value()) << qPrintable(args.join(' ')) << ": " << qPrintable(p.error);
    return p.options.value_or(RenderOptions{});
}

} // namespace

TEST(RenderOptions, GnuSpellingsOfEveryOption)
{
    // Each row: the same meaning written as separate value, attached value
    // and short option.
    const QList<QStringList> spellings = {
        {"-o", "out.mp4", "--crf", "30", "--jobs", "3", "--trim", "10:90", "in.mov"},
        {"--output=out.mp4", "--crf=30", "--jobs=3", "--trim=10:90", "in.mov"},
        {"-oout.mp4", "-j3", "--crf", "30", "in.mov", "--trim", "10:90"},
    };
    for (const QStringList &args : spellings) {
        const RenderOptions o = parsed(args);
        EXPECT_EQ(o.inputs, QStringList{"in.mov"}) << qPrintable(args.join(' '));
        EXPECT_EQ(o.outputFile, "out.mp4");
        EXPECT_EQ(o.crf, 30);
        EXPECT_EQ(o.jobs, 3);
        EXPECT_DOUBLE_EQ(o.trimStart, 10.0);
        EXPECT_DOUBLE_EQ(o.trimEnd, 90.0);
        EXPECT_TRUE(o.trimmed());
    }
    // After "--" everything is an input, even "--quiet"; the quiet flag comes from the -q in
    // front.
    const RenderOptions flags = parsed({"-q", "--overwrite", "--out-dir", "d", "a.mov", "--", "-b.mov", "--quiet"});
    EXPECT_TRUE(flags.quiet);
    EXPECT_TRUE(flags.overwrite);
    // Short flags can share one dash, and the first option that takes a value ends the bundle: in
    // -qyj4, q and y are flags and 4 is the value of j. With nothing after it, as in -yo, the next
    // argument is the value.
    const RenderOptions bundled = parsed({"-qyj4", "a.mov"});
    EXPECT_TRUE(bundled.quiet && bundled.overwrite);
    EXPECT_EQ(bundled.jobs, 4);
    EXPECT_EQ(parsed({"-yo", "x.mp4", "a.mov"}).outputFile, "x.mp4");
    // An option that needs a value takes the next argument as it stands, even when it starts with
    // a dash.
    EXPECT_EQ(parsed({"-o", "-qy.mp4", "a.mov"}).outputFile, "-qy.mp4");
    EXPECT_EQ(flags.outDir, "d");
    EXPECT_EQ(flags.inputs, (QStringList{"a.mov", "-b.mov", "--quiet"}));
    const RenderOptions defaults = parsed({"a.mov"});
    EXPECT_FALSE(defaults.trimmed());
    // 0 stands for "not given": the parser refuses --jobs 0, so a user cannot enter it.
    EXPECT_EQ(defaults.jobs, 0);
    EXPECT_TRUE(defaults.settings.sameEffectSettings(NodeImageInformation()));
    // These three are accepted without an input, which any other command line needs.
    EXPECT_TRUE(parsed({"--help"}).help);
    EXPECT_TRUE(parsed({"--version"}).version);
    EXPECT_TRUE(parsed({"--list-presets"}).listPresets);
}

TEST(RenderOptions, PresetThenEffectThenSetsInTurn)
{
    RecordList presets;
    Fill_Presets(presets);
    // Preset 5 (index 4): cartoon with saturation 200 and a vignette of 20.
    const RenderOptions p = parsed({"--set", "f_Vignetting=30", "--preset", "5", "x.mov"});
    NodeImageInformation expected;
    expected.copyEffectSettingsFrom(*presets[4]);
    expected.setF_Vignetting(30.0f);
    EXPECT_TRUE(p.settings.sameEffectSettings(expected));

    // The effect replaces the type that preset 2 brings, although it is written first. Repeated
    // --set options apply from left to right, so 25 replaces 20.
    const RenderOptions e = parsed({"--effect", "sketch", "--preset", "2", "--set", "f_Brightness=20",
                                    "--set", "f_Brightness=25", "--set", "b_Light=1", "x.mov"});
    // The record is used again: copying a preset's effect settings also replaces the vignette of
    // 30 set above.
    expected.copyEffectSettingsFrom(*presets[1]);
    expected.setU_Type(EffectSketch);
    expected.setF_Brightness(25.0f);
    expected.setB_Light(1);
    EXPECT_TRUE(e.settings.sameEffectSettings(expected));
    EXPECT_EQ(parsed({"--effect=toon", "x"}).settings.u_Type(), std::uint64_t(EffectToon));
    EXPECT_EQ(parsed({"--preset=24", "x"}).settings.u_Type(), std::uint64_t(EffectSketch));
}

TEST(RenderOptions, WrongUsageIsRefusedWithAMessage)
{
    struct Case { QStringList args; const char *says; };
    // The numeric rows stand just outside the limits: presets 0 and 25 around 1 to 24, jobs 0 and
    // 65 around 1 to 64, crf 52 above 51. An equal start and end of --trim is refused like a
    // reversed one.
    const QList<Case> cases = {
        {{}, "no input"},
        {{"--preset", "25", "a"}, "--preset expects a number from 1 to 24"},
        {{"--preset", "0", "a"}, "--preset"},
        {{"--preset", "x", "a"}, "--preset"},
        {{"--effect", "oil", "a"}, "cartoon, toon or sketch"},
        {{"--set", "f_Nope=1", "a"}, "unknown setting \"f_Nope\""},
        {{"--set", "f_Brightness", "a"}, "FIELD=VALUE"},
        {{"--set", "=3", "a"}, "FIELD=VALUE"},
        {{"--set", "b_Gamma=on", "a"}, "0 (off) or 1 (on)"},
        {{"--trim", "50:50", "a"}, "START:END"},
        {{"--trim", "60:40", "a"}, "START:END"},
        {{"--trim", "-1:40", "a"}, "START:END"},
        {{"--trim", "0:101", "a"}, "START:END"},
        {{"--trim", "10", "a"}, "START:END"},
        {{"--crf", "52", "a"}, "--crf"},
        {{"--jobs", "0", "a"}, "--jobs"},
        {{"--jobs", "65", "a"}, "from 1 to 64"},
        {{"--jobs", "a"}, "--jobs"},              // the value is taken, no input is left
        {{"--crf"}, "needs a value"},
        {{"-o", "x.mp4", "a", "b"}, "-o names one output file"},
        {{"-o", "x.mp4", "--out-dir", "d", "a"}, "not both"},
        {{"--bogus", "a"}, "unknown option \"--bogus\""},
        {{"-z", "a"}, "unknown option \"-z\""},
        {{"-qz", "a"}, "unknown option \"-z\""},
        {{"--quiet=1", "a"}, "takes no value"},
    };
    for (const Case &c : cases) {
        const RenderOptionsParse p = parseRenderOptions(c.args);
        EXPECT_FALSE(p.options.has_value()) << qPrintable(c.args.join(' '));
        // Only a part of the message is compared, so its other wording can change freely.
        EXPECT_TRUE(p.error.contains(QString::fromUtf8(c.says))) << qPrintable(c.args.join(' ')) << ": " << qPrintable(p.error);
    }
}

TEST(RenderOptions, EncoderQualityAndPreset)
{
    const RenderOptions defaults = parsed({"a.mov"});
    EXPECT_EQ(defaults.crf, 23);
    EXPECT_EQ(defaults.encoderPreset, "fast");
    // 0 and, below, 51 are the two ends of the crf range and must be accepted.
    const RenderOptions o = parsed({"--crf=0", "--encoder-preset", "veryslow", "a.mov"});
    EXPECT_EQ(o.crf, 0);
    EXPECT_EQ(o.encoderPreset, "veryslow");
    EXPECT_EQ(parsed({"--encoder-preset=ultrafast", "--crf", "51", "a.mov"}).encoderPreset, "ultrafast");
    EXPECT_EQ(encoderPresetNames().first(), "ultrafast");
    EXPECT_EQ(encoderPresetNames().last(), "veryslow");
    struct Case {
        QStringList args;
        const char *says;
    };
    // In a bundle the error names the letter that failed, not the whole argument: -qzy reports
    // "-z".
    const QList<Case> cases = {
        {{"--encoder-preset", "placebo", "a"},
         "--encoder-preset expects ultrafast, superfast, veryfast, faster, fast, medium, slow, slower or veryslow, not "
         "\"placebo\""},
        {{"--encoder-preset", "Fast", "a"}, "not \"Fast\""},
        {{"--encoder-preset=", "a"}, "--encoder-preset expects"},
        {{"--crf", "-1", "a"}, "--crf expects a number from 0"}, // a value may start with "-"
        {{"-qo"}, "needs a value"},
        {{"--z", "a"}, "unknown option \"--z\""},
        {{"-qzy", "a"}, "unknown option \"-z\""},
        {{"a", "--overwrite=yes"}, "option \"--overwrite\" takes no value"},
        {{"-q=1", "a"}, "option \"-q\" takes no value"},
        {{"-jq4", "a"}, "--jobs expects a number of workers from 1 to 64, not \"q4\""}, // the rest is the value
    };
    for (const Case &c : cases) {
        const RenderOptionsParse p = parseRenderOptions(c.args);
        EXPECT_FALSE(p.options.has_value()) << qPrintable(c.args.join(' '));
        EXPECT_TRUE(p.error.contains(QString::fromUtf8(c.says)))
            << qPrintable(c.args.join(' ')) << ": " << qPrintable(p.error);
    }
    // Here "--" is the value of -o and does not end the options.
    EXPECT_EQ(parsed({"-o", "--", "a.mov"}).outputFile, "--");
}

// The help and the parser are made from the same declarations: every option
// the help shows is accepted, in every spelling it shows.
TEST(RenderOptions, TheHelpShowsEveryOptionTheParserTakes)
{
    const QString help = renderUsage();
    // The second block of the usage text, counted by blank lines, is the list of options.
    const QString options = help.section("\n\n", 1, 1);
    QStringList seen;
    for (const QString &line : options.split('\n')) {
        // Takes the short letter, the long name and the start of a value from a line: "  -o,
        // --output=FILE" gives "o", "output" and "=FILE". Lines that only continue a description
        // do not match and are skipped.
        const QRegularExpressionMatch m = QRegularExpression("^  (?:-(\\w), |    )--([a-z-]+)([= ]\\S+)?").match(line);
        if (!m.hasMatch())
            continue;
        const QString name = m.captured(2);
        seen << name;
        QStringList longForm{"--" + name}, shortForm;
        if (!m.captured(3).isEmpty())
            longForm << "x=1";
        // mid(1) drops the long name and keeps the value, if there is one, so the short form gets
        // the same argument.
        if (!m.captured(1).isEmpty())
            shortForm << "-" + m.captured(1) << longForm.mid(1);
        for (const QStringList &spelling : {longForm, shortForm}) {
            if (spelling.isEmpty())
                continue;
            const RenderOptionsParse p = parseRenderOptions(spelling + QStringList{"in.mov"});
            // A refusal of x=1 itself, such as a number being expected, is accepted. Only an
            // unknown option, or a disagreement over whether it takes a value, means that help and
            // parser differ.
            EXPECT_FALSE(p.error.contains("unknown option") || p.error.contains("value"))
                << qPrintable(line) << ": " << qPrintable(p.error);
        }
    }
    // Names and order are both fixed, so a new option has to be added here as well.
    EXPECT_EQ(
        seen.join(' '),
        "output out-dir format overwrite parents preset effect set trim crf encoder-preset jobs threads segment plan "
        "write-plan join progress list-presets quiet verbose help version");
    for (const QString &line : options.split('\n'))
        EXPECT_LE(line.size(), 79) << qPrintable(line);
}

TEST(RenderOptions, OutputNamesFollowTheInput)
{
    RenderOptions o;
    // Only the last extension is replaced.
    EXPECT_EQ(plannedOutputPath("/v/holiday.final.mov", o), "/v/holiday.final.mp4");
    EXPECT_EQ(plannedOutputPath("clip.avi", o), "./clip.mp4");
    EXPECT_EQ(plannedOutputPath("/v/.clip", o), "/v/.clip.mp4"); // the window's rule
    o.outDir = "/out";
    EXPECT_EQ(plannedOutputPath("/v/clip.avi", o), "/out/clip.mp4");
    // Cleared because the parser refuses an output file together with an output folder.
    o.outDir.clear();
    o.outputFile = "/x/y.mp4";
    EXPECT_EQ(plannedOutputPath("/v/clip.avi", o), "/x/y.mp4");
}

TEST(RenderOptions, ProgressBarShowsFramesSpeedAndTimeLeft)
{
    // 50 frames in 2 seconds are 25 frames/s; the 150 left take 150 / 25 = 6 seconds. The last
    // argument is the width that the line must fill exactly.
    const QString line = progressBarText("clip.mov", 50, 200, 2.0, 80);
    EXPECT_TRUE(line.startsWith("clip.mov ["));
    EXPECT_TRUE(line.contains(" 25% 50/200 frames 25.0 fps 0:06 left")) << qPrintable(line);
    EXPECT_EQ(line.size(), 80);
    const QString bar = line.section('[', 1).section(']', 0, 0);
    EXPECT_EQ(bar.count('#'), bar.size() / 4); // a quarter of the bar
    // No total known: frames and speed only; nothing divides by zero.
    EXPECT_EQ(progressBarText("a", 0, 0, 0.0, 60).right(17), QString(" 0 frames 0.0 fps"));
}

TEST(RenderOptions, FramesOfARotatedVideoAreDecodedTurnedWithTheirPixelShape)
{
    struct Case { int rotation, sarNum, sarDen; QSize size; int wantNum, wantDen; };
    // A quarter turn in either direction swaps width with height and 32:27 with 27:32, while a
    // half turn leaves both as they were. A pixel shape of 0:1 becomes 1:1, square pixels.
    const QList<Case> cases = {
        {0, 32, 27, {720, 480}, 32, 27},  {-90, 32, 27, {480, 720}, 27, 32}, {90, 32, 27, {480, 720}, 27, 32},
        {270, 32, 27, {480, 720}, 27, 32}, {-180, 32, 27, {720, 480}, 32, 27}, {0, 1, 1, {720, 480}, 1, 1},
        {0, 0, 1, {720, 480}, 1, 1},
    };
    for (const Case &c : cases) {
        MediaDescription d;
        d.width = 720;
        d.height = 480;
        d.rotationDegrees = c.rotation;
        d.sarNum = c.sarNum;
        d.sarDen = c.sarDen;
        const DecodedPicture p = decodedPicture(d);
        EXPECT_EQ(p.size, c.size) << c.rotation;
        EXPECT_EQ(QString("%1:%2").arg(p.sarNum).arg(p.sarDen), QString("%1:%2").arg(c.wantNum).arg(c.wantDen)) << c.rotation;
    }
}
