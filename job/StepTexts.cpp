/*
 * Turns a step number into the words shown for it, through one table indexed by step. The table
 * holds untranslated source texts, and the lookup of a translation happens on each call, so the
 * table can be a compile-time constant. Step 4 leaves the table when the caller supplies a frame
 * number or total to show.
 */
#include "job/StepTexts.h"

#include <QCoreApplication>

#include <array>

namespace conversion {

namespace {

struct StepWords {
    const char *work;      // lower case, within a sentence
    const char *title;     // at the start of a message
    const char *shortName; // for tool output, not translated
};

// Step 4 has its own frame-counting texts below.
constexpr std::array<StepWords, 8> kSteps = {{
    {QT_TRANSLATE_NOOP("conversion", "extracting the sound"), QT_TRANSLATE_NOOP("conversion", "Extracting the sound"),
     "extract sound"},
    {QT_TRANSLATE_NOOP("conversion", "extracting the frames"), QT_TRANSLATE_NOOP("conversion", "Extracting the frames"),
     "extract frames"},
    {QT_TRANSLATE_NOOP("conversion", "listing the frames"), QT_TRANSLATE_NOOP("conversion", "Listing the frames"),
     "list frames"},
    {QT_TRANSLATE_NOOP("conversion", "filtering the frames"), QT_TRANSLATE_NOOP("conversion", "Filtering the frames"),
     "filter frames"},
    {QT_TRANSLATE_NOOP("conversion", "encoding the filtered frames"),
     QT_TRANSLATE_NOOP("conversion", "Encoding the filtered frames"), "encode frames"},
    {QT_TRANSLATE_NOOP("conversion", "adding the sound"), QT_TRANSLATE_NOOP("conversion", "Adding the sound"),
     "add sound"},
    {QT_TRANSLATE_NOOP("conversion", "writing the MP4 video"), QT_TRANSLATE_NOOP("conversion", "Writing the MP4 video"),
     "encode mp4"},
    {QT_TRANSLATE_NOOP("conversion", "cutting the kept range"),
     QT_TRANSLATE_NOOP("conversion", "Cutting the kept range"), "cut kept range"},
}};

// Steps count from 1 and the table from 0: step 1 gives kSteps[0], step 8 gives kSteps[7]. Step 0,
// 9 or a negative one gives null, which callers must test.
const StepWords *wordsOf(int step) { return step >= 1 && step <= int(kSteps.size()) ? &kSteps[std::size_t(step - 1)] : nullptr; }

// The context must match the one in the table's QT_TRANSLATE_NOOP marks, or the translation isn't
// found and the source text is returned.
QString tr(const char *text) { return QCoreApplication::translate("conversion", text); }

} // namespace

QString stepWork(int step, qsizetype frame, qsizetype frames)
{
    if (step == 4 && frames > 0)
        return tr("filtering frame %1 of %2").arg(frame).arg(frames);
    const StepWords *words = wordsOf(step);
    return words ? tr(words->work) : QString();
}

QString stepTitle(int step, qsizetype frame)
{
    // No total is passed here, so the frame itself decides: 3 gives "Filtering frame 3", 0 falls
    // through to the table's title.
    if (step == 4 && frame > 0)
        return tr("Filtering frame %1").arg(frame);
    const StepWords *words = wordsOf(step);
    return words ? tr(words->title) : QString();
}

QString stepLine(int step, int stepCount, qsizetype frame, qsizetype frames)
{
    // An unknown step still gives a line, with nothing after the colon.
    return tr("Step %1 of %2: %3").arg(step).arg(stepCount).arg(stepWork(step, frame, frames));
}

const char *stepShortName(int step)
{
    const StepWords *words = wordsOf(step);
    return words ? words->shortName : "?";
}

} // namespace conversion
