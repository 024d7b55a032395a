#pragma once

#include <QString>

// The words for the eight steps of a conversion job, in one table: the
// engine's step reports and failure messages, the progress window's
// "Step N of M" line and the tools all take them from here.
namespace conversion {

// What step `step` (1..8) does, starting in lower case: "extracting the
// sound"; in step 4 the frame `frame` of `frames` (counted from 1) when
// `frames` is above 0, "filtering the frames" otherwise. Empty for no step.
QString stepWork(int step, qsizetype frame = 0, qsizetype frames = 0);
// The same as a title, for failure messages: "Extracting the sound", and in
// step 4 "Filtering frame 3" (the frame counted from 1) when `frame` is above 0.
QString stepTitle(int step, qsizetype frame = 0);
// "Step 4 of 8: filtering frame 3 of 50".
QString stepLine(int step, int stepCount, qsizetype frame = 0, qsizetype frames = 0);
// A short fixed name for tool output and logs, not translated: "extract sound".
const char *stepShortName(int step);

} // namespace conversion
